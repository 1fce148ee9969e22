#pragma once
// ApplicationProc: the most derived class of the interpreter chain, the
// workbench's own built-ins. Its name table is fixed in full (ids 0x103400 +
// position + 1 stay stable); only the names whose built-ins exist are entered
// into the name map. So far those are the "xml" built-ins, which read XML
// documents held under handles of this interpreter.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "bridge/kwx_com_auto.h"
#include "bridge/script_document.h"
#include "script/xml/kwx_xml.h"

struct GraphDict_t;

class ApplicationProc : public kwxComAuto {
 public:
  static constexpr std::int32_t kApplicationBase = 0x103400;

  // All names of the table, in table order.
  static std::span<const char* const> BuiltinNames();
  // True for the names whose built-ins this build offers.
  static bool Implemented(int position);

  ApplicationProc();

  int ResolveUnknownName(std::string_view name) override;
  int CallBuiltin(int id) override;
  void RegisterBuiltins() override;

  // --- The document and the run ----------------------------------------------
  // Messages of the engine and of "puts*1" go to the document's console and
  // log; without a document nowhere.
  void WriteMessage(std::string_view text) override;
  // Remembers the process's current folder for the end of the run.
  void PrepareRun() override;
  // The chain's reset, then the remembered folder is made current again.
  void ResetRunState() override;
  // The indicator switch: while off, the progress built-ins do nothing.
  void SetIndicatorSwitch(bool on) { m_indicatorSwitch = on; }
  bool IndicatorSwitch() const { return m_indicatorSwitch; }
  // A new interpreter of this class bound to the document.
  std::unique_ptr<CtxProc> NewInterpreter(ScriptDocument* document) override;

  // --- Progress indicator ---------------------------------------------------------
  // Through the tool library's progress hooks (the status bar of the window).
  void StartIndicator(std::string_view caption, int total);
  void SetIndicator(int position);
  void StepIndicator();
  void FinishIndicator();

  // --- Conversions ------------------------------------------------------------------
  // "LoadOSM*9": the dataset handle of the new chart, or 0.
  std::uint32_t LoadOSM(const ScriptDocument::OsmRequest& request);
  // "chSavePolishAsQNM*8": the export's result; 0 for a handle that names no
  // chart of the document.
  int SavePolishAsQNM(std::uint32_t dataset, ScriptDocument::ExportRequest request);
  // "MakeOutline*3": the document's outline conversion of the features of
  // the array (feature handles) with the flags; 0 for a handle that names no
  // chart, an array that is empty or no array.
  int MakeOutline(std::uint32_t dataset, std::int32_t array, std::uint32_t flags);
  // "LookUp2D*2": the script generated from a rule table into the variable
  // as text, 1; 0 after a failure of the table, which is reported through
  // the error mode with its table line.
  int GenerateRuleScript(std::string_view table, kwxVariant& script);

  // --- Graphic libraries ----------------------------------------------------------
  // The operation of "chSetGraphLibrary*2": the dataset's graphic library and
  // its drawing script are dropped; with a file name the library is opened
  // ("x" means "x.shm" with the script "x.d"; a name without folder is looked
  // up in the program folder, then the data folder), attached to the dataset,
  // and the document loads its script. The library, or null (a library that
  // does not open is shown and reported).
  GraphDict_t* SetGraphicLibrary(std::uint32_t dataset, const std::string& file);

  // --- XML documents ----------------------------------------------------------
  // A handle of a new document read from a file, 0 when it cannot be read.
  int XmlOpen(std::string_view path);
  // 1 when the handle was open; the document is gone.
  int XmlClose(int handle);
  // The document of a handle, null for anything but an open one.
  script::xml::kwxXML* XmlDocument(int handle);

 protected:
  // A failure of this layer, reported by the error mode with this table.
  void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  int RunOwn(int position);
  int RunXml(int position);
  int RunIndicator(int position);
  int RunConversion(int position);

  bool m_indicatorSwitch = true;
  bool m_indicatorRunning = false;
  std::string m_savedFolder;  // the current folder when the run was prepared
  std::map<int, std::unique_ptr<script::xml::kwxXML>> m_xmlDocuments;
  int m_lastXmlHandle = 0;  // handles are never reused
};
