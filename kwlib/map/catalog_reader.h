#pragma once
// The reader of a packaged map's "Catalog" text that both programs use: the
// key lines into the value table, the extent line, and the layer blocks with
// their cells (kwlib/map/map_tables.h). The text is the same for both; the
// programs keep different value tables (slot numbers and which keys they
// take), store angles in different units and differ in how forgiving they
// are. Those differences are a program's form of the reader: the data in a
// CatalogForm and the few steps a derived reader supplies (the defaults after
// the keys, the conversion of names to UTF-16, the angle unit).

#include <cstdint>
#include <span>
#include <string_view>

#include "kwlib/map/catalog_text.h"
#include "kwlib/map/map_records.h"
#include "kwlib/map/map_tables.h"

namespace kwlib::catalog {

// What the value of a key line becomes.
enum class KeyValue {
  kText,      // a text offset in the slot
  kWide,      // a UTF-16 text offset in the slot (through the form's code page)
  kNumber,    // the number in the slot
  kFontList,  // a text offset appended to the fonts
  kStarList,  // ... to the star lines
  kMapList,   // ... to the list of maps
};

struct CatalogKey {
  const char* key;  // the line's beginning, "#title:"
  KeyValue kind;
  std::uint32_t slot;  // unused by the lists
};

// A "#name on" / "#name off" line of a layer block and the cell flag it sets.
struct LayerSwitch {
  const char* name;
  std::uint32_t flag;
};

// How a key's number is read.
enum class NumberSyntax {
  kDigits,         // blanks, an optional "-" and digits; no digits: the slot stays unset
  kLeadingNumber,  // any value on the line, read as far as it is a number (none: 0)
};

// The value-table slots the reader fills itself.
struct CatalogSlots {
  std::uint32_t north, west, south, east, centreLatitude, centreLongitude;
  std::uint32_t scale, scaleKey, codePage, router;
  InfRouterSlots infRouter;
};

struct CatalogForm {
  // In the order the keys are tried.
  std::span<const CatalogKey> keys;
  std::span<const LayerSwitch> switches;
  CatalogSlots slots;
  NumberSyntax numbers = NumberSyntax::kDigits;
  // A key whose slot holds a value already: passed over, so that a repeated
  // key reaches a later row of the same key (true), or the line is ignored
  // (false).
  bool repeatedKeyReachesNextRow = false;
  // List entries are the whole text value without trailing blanks (true) or
  // the first token as it stands (false).
  bool listsTakeTextValue = false;
  // A cell line cut before its four angles, scales and priority stops the
  // read (true: a cut catalogue would give a map short of the cut cells), or
  // a line without a name or with an angle lacking digits is passed over.
  bool strictCellLines = false;
  // The text may end right after a "#layer" line (true), or that fails.
  bool layerLineMayEndText = false;
  // Cells whose second scale (read unsigned) is at most this get the flag;
  // a flag of 0 marks none.
  std::uint32_t detailedScaleLimit = 0;
  std::uint32_t detailedCellFlag = 0;
};

inline constexpr std::int32_t kDefaultCatalogScale = 50000;

class CatalogReader {
 public:
  CatalogReader(MapTables& tables, const char* text, const CatalogForm& form)
      : m_t(tables), m_form(form), m_in(text), m_cells(tables) {}
  virtual ~CatalogReader() = default;
  CatalogReader(const CatalogReader&) = delete;
  CatalogReader& operator=(const CatalogReader&) = delete;

  // Reads the whole text; the extent (optional) receives the map's box.
  // False when the text is no catalogue, is cut or a table cannot grow.
  bool read(Box* extent);

 protected:
  // The program's defaults and derived values once the key lines are read.
  virtual bool applyDefaults() = 0;
  // A single-byte text of the catalogue added to the wide pool, converted
  // with the catalogue's code page; its offset or kNoText.
  virtual std::uint32_t addWide(std::string_view text) = 0;
  // One angle of the extent or a cell line at the cursor, in the program's
  // unit; digits (lenient cell lines only) tells whether it had any.
  virtual std::int32_t readAngle(CatalogCursor& in, bool* digits) = 0;
  // A layer switch seen on or off.
  virtual void onSwitch(std::uint32_t, bool) {}

  MapTables& tables() { return m_t; }
  void setDefault(std::uint32_t slot, std::int32_t value) {
    if (!hasValue(m_t, slot)) setValue(m_t, slot, value);
  }

 private:
  bool readKeys();
  bool readKeyLine();
  bool takeKeyValue(const CatalogKey& key, CatalogCursor& value);
  bool readNumber(CatalogCursor& value, std::int32_t* number) const;
  bool readExtent();
  bool readLayers();
  bool beginNamedLayer();
  bool readBlock();
  void applySwitch(std::uint32_t* switches);
  bool fieldFollows();
  bool readCellLine(std::int32_t areaHeight, std::uint32_t switches);
  bool readCellAngles(Box* box);
  bool finish(Box* extent);

  MapTables& m_t;
  const CatalogForm& m_form;
  CatalogCursor m_in;
  CellSectionBuilder m_cells;
};

}  // namespace kwlib::catalog
