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
  // The document whose scripts this host runs (null: none).
  void SetDocument(ScriptDocument* document) { m_document = document; }
  ScriptDocument* GetDocument() const { return m_document; }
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

  ScriptDocument* m_document = nullptr;
  bool m_indicatorSwitch = true;
  std::string m_savedFolder;  // the current folder when the run was prepared
  std::map<int, std::unique_ptr<script::xml::kwxXML>> m_xmlDocuments;
  int m_lastXmlHandle = 0;  // handles are never reused
};
