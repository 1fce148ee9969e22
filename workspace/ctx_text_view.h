#pragma once
// CtxTextView: the message view the inspection document shows its message
// lists in. One message becomes one line (the element's description, the
// code prefix, the text); the view remembers each line's element. The
// document only adds and clears; the window that implements the view (the
// workbench's console pane) draws the lines.

#include <string>

class CtxTextView {
 public:
  virtual ~CtxTextView() = default;
  // Empties the text and the lines' elements.
  virtual void Clear() = 0;
  // Appends one message line about the element (kind, index, extra).
  virtual void AddMessage(int code, const std::string& text, int kind, int index, int extra) = 0;
  // Writes the whole text and one zero byte into the file (replaced); a
  // failure is reported to the user. True when written.
  virtual bool SaveToFile(const std::string& path) = 0;
  // Hidden while a long list is added, shown again afterwards.
  virtual void SetShown(bool shown) { (void)shown; }
};
