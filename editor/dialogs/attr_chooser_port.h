#pragma once
// The value choosers the object attribute sheet opens, as the sheet sees
// them: each opens at a screen point (its top-left corner) with a width and
// returns a number, or the chosen list; mapping numbers to values stays in
// the sheet. The workbench gives the sheet its popups; tests answer.

#include <QPoint>

#include <cstdint>
#include <string>
#include <vector>

#include "presentation/graphdict/graph_dict.h"

namespace editor {

class AttrRow;

class AttrChooserPort {
 public:
  virtual ~AttrChooserPort() = default;
  // A list of "|"-separated entries: the entry chosen, from 1; 0 dismissed.
  virtual int SimpleList(const std::string& entries, const QPoint& at, int width) = 0;
  // The value names, each followed by "|", and "[ no value ]": as SimpleList.
  virtual int Enumeration(const std::string& entries, const QPoint& at, int width) = 0;
  // The check list of a list attribute: true on OK with the values chosen.
  virtual bool ListEditor(const AttrRow& row, const QPoint& at, int width, std::vector<std::uint16_t>& chosen) = 0;
  // The library's colours: colour i from 1, 0 "no color", -1 dismissed.
  virtual int Colour(GraphDict_t* library, const std::string& current, const QPoint& at, int width) = 0;
  // Kind 1 symbols, 2 line styles, 3 area styles: entry i from 1, 0 dismissed.
  virtual int GraphicPrimitive(int kind, GraphDict_t* library, const std::string& current, const QPoint& at,
                               int width) = 0;
  // The modeless text popup of a row; it writes its text back when it closes.
  virtual void TextPopup(int row, const QPoint& at, int width) = 0;
};

}  // namespace editor
