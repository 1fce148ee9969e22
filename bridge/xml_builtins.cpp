// The "xml" built-ins of ApplicationProc: XML documents read whole and walked
// element by element. No built-in reports an error: failures are results
// (0 or an empty text), an invalid handle included.

#include "bridge/application_proc.h"
#include "script/core/disk_path.h"

namespace {

enum XmlBuiltin {
  kOpen, kClose, kNavigate, kGetAttrib, kGetChildAttrib, kFindElem, kFindChildElem, kGetData, kIntoElem, kOutOfElem,
};

}  // namespace

// Handles come from a counter that is raised before use and never lowered here, so closing a
// document does not free its number for the next one. 0 stays the failure result.
int ApplicationProc::XmlOpen(std::string_view path) {
  std::unique_ptr<script::xml::kwxXML> document = script::xml::kwxXML::Open(script::detail::diskPath(path));
  if (!document) return 0;
  const int handle = ++m_lastXmlHandle;
  m_xmlDocuments.emplace(handle, std::move(document));
  return handle;
}

// Erasing the entry destroys the document, so pointers XmlDocument gave out for it dangle. A
// second close of the same handle finds nothing and gives 0.
int ApplicationProc::XmlClose(int handle) { return m_xmlDocuments.erase(handle) == 1 ? 1 : 0; }

// The map keeps ownership; the pointer is borrowed and must not be deleted.
script::xml::kwxXML* ApplicationProc::XmlDocument(int handle) {
  const auto it = m_xmlDocuments.find(handle);
  return it == m_xmlDocuments.end() ? nullptr : it->second.get();
}

// Each path pops its own arguments and pushes exactly one result, even for an unknown handle, so
// the script's stack stays balanced.
int ApplicationProc::RunXml(int which) {
  switch (which) {
    case kOpen:
      PushInt(XmlOpen(PopText()));
      return 0;
    case kClose:
      PushInt(XmlClose(PopInt()));
      return 0;
    case kGetData: case kIntoElem: case kOutOfElem: {
      script::xml::kwxXML* document = XmlDocument(PopInt());
      if (which == kGetData) PushValueOf(document ? document->GetData(document->MainPosition()) : std::u16string());
      else if (which == kIntoElem) PushInt(document && document->IntoElem() ? 1 : 0);
      else PushInt(document && document->OutOfElem() ? 1 : 0);
      return 0;
    }
    default: {
      // The name lies above the handle, so it comes off first; it is copied so that it does not
      // depend on the view during the next pop.
      const std::u16string name(PopStringView());
      script::xml::kwxXML* document = XmlDocument(PopInt());
      switch (which) {
        case kNavigate: PushInt(document && document->Navigate(name) ? 1 : 0); break;
        case kGetAttrib:
          PushValueOf(document ? document->GetAttrib(document->MainPosition(), name) : std::u16string());
          break;
        case kGetChildAttrib:
          PushValueOf(document ? document->GetAttrib(document->ChildPosition(), name) : std::u16string());
          break;
        case kFindElem: PushInt(document && document->FindElem(name) ? 1 : 0); break;
        default: PushInt(document && document->FindChildElem(name) ? 1 : 0); break;
      }
      return 0;
    }
  }
}
