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
#include "script/xml/kwx_xml.h"

class ApplicationProc : public kwxComAuto {
 public:
  static constexpr std::int32_t kApplicationBase = 0x103400;

  // All names of the table, in table order.
  static std::span<const char* const> BuiltinNames();
  // True for the names whose built-ins this build offers.
  static bool Implemented(int position);

  int ResolveUnknownName(std::string_view name) override;
  int CallBuiltin(int id) override;
  void RegisterBuiltins() override;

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

  std::map<int, std::unique_ptr<script::xml::kwxXML>> m_xmlDocuments;
  int m_lastXmlHandle = 0;  // handles are never reused
};
