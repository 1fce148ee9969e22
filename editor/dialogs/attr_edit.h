#pragma once
// TVAttrEdit: the in-place edit window of an attribute row. A national-text
// editor (type 8 values) gives and takes NationalText bytes, a plain one
// ANSI text; both hold Unicode, as every toolkit edit does.


#include "editor/attr_row.h"
#include "platform/ui/tab_view_editors.h"
#include "workspace/widgets/nat_edit.h"

class TVAttrEdit : public platform::ui::TabViewEdit, public editor::AttrRowEditor {
 public:
  explicit TVAttrEdit(bool national, QWidget* parent = nullptr);

  bool IsNational() const override { return m_national; }
  bool IsModified() const override { return isModified(); }
  std::string Text() const override;
  std::string NationalBytes() const override;
  void SetText(const std::string& text) override;
  void SetNationalBytes(const std::string& bytes) override;

 private:
  bool m_national;
};

// ANSI text as Unicode.
QString AnsiToQString(const std::string& text);
