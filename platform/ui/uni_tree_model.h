#pragma once
// UniTreeModel: the item model of the workbench's trees. Besides what a plain
// tree item holds (UTF-16 text, images, a 32-bit data word, a state word and
// a children count that shows the expand mark before children exist), an
// item text may carry a suffix after a marker (" -- " at first) that is drawn
// in a colour and face of its own, and an item may have an extra: main and
// suffix colours, bold and italic faces for either part and a free value.
// Item handles are persistent indexes. The owner hears of clicks, drags and
// copies through notifications; a tree without an owner sends none and takes
// every answer as 0.

#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QStandardItemModel>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

// Notifications to the owner: code, item, extra value.
inline constexpr int UTN_EXPAND = 101;       // non-zero answer: the click is swallowed
inline constexpr int UTN_ICONCLICK = 102;
inline constexpr int UTN_SELCHANGED = 103;   // item 0 when the selection was cleared
inline constexpr int UTN_DBLCLK = 104;       // non-zero answer: the double click is swallowed
inline constexpr int UTN_BEGINDRAG = 105;    // non-zero answer: the drag starts
inline constexpr int UTN_DROP = 106;         // extra: release position, x low and y high 16 bits
inline constexpr int UTN_DRAGOVER = 107;     // non-zero answer: the item is shown as drop target
inline constexpr int UTN_CONTEXTMENU = 108;  // extra: screen position; non-zero answer: handled
inline constexpr int UTN_ITEMCOPIED = 109;   // with the new item; zero answer: the copy is deleted

// Item mask bits.
inline constexpr std::uint32_t TVIF_TEXT = 0x1;
inline constexpr std::uint32_t TVIF_IMAGE = 0x2;
inline constexpr std::uint32_t TVIF_PARAM = 0x4;
inline constexpr std::uint32_t TVIF_STATE = 0x8;
inline constexpr std::uint32_t TVIF_SELECTEDIMAGE = 0x20;
inline constexpr std::uint32_t TVIF_CHILDREN = 0x40;
inline constexpr std::uint32_t UTIF_MAINCOLOR = 0x10000;
inline constexpr std::uint32_t UTIF_SUFFIXCOLOR = 0x20000;
inline constexpr std::uint32_t UTIF_SUFFIX = 0x40000;
inline constexpr std::uint32_t UTIF_VALUE = 0x80000;
inline constexpr std::uint32_t UTIF_EXTENDED = UTIF_MAINCOLOR | UTIF_SUFFIXCOLOR | UTIF_SUFFIX | UTIF_VALUE;

// Item state bits.
inline constexpr std::uint32_t TVIS_SELECTED = 0x2;
inline constexpr std::uint32_t TVIS_CUT = 0x4;
inline constexpr std::uint32_t TVIS_DROPHILITED = 0x8;
inline constexpr std::uint32_t TVIS_BOLD = 0x10;
inline constexpr std::uint32_t TVIS_EXPANDED = 0x20;
inline constexpr std::uint32_t UTIS_ITALIC = 0x1000;  // the main text's italic face
inline constexpr std::uint32_t UTIS_SUFFIXBOLD = 0x10000;
inline constexpr std::uint32_t UTIS_SUFFIXITALIC = 0x20000;
inline constexpr std::uint32_t UTIS_FACES = TVIS_BOLD | UTIS_ITALIC | UTIS_SUFFIXBOLD | UTIS_SUFFIXITALIC;

// A colour as 0x00BBGGRR; -1: none of its own.
using TreeColor = std::int32_t;
inline constexpr TreeColor kNoTreeColor = -1;

// An item's extra (the face flags use the state bits above).
struct UniTreeExtra {
  std::uint32_t faces = 0;
  TreeColor mainColor = kNoTreeColor;
  TreeColor suffixColor = kNoTreeColor;
  std::uint32_t value = 0;
};

// An item as set, got and inserted. For a get, a text size of 0 asks for the
// length + 1 of the part (stored back into the size); otherwise at most size
// - 1 characters are returned.
struct UniTreeItem {
  std::uint32_t mask = 0;
  QPersistentModelIndex item;
  std::uint32_t state = 0;
  std::uint32_t stateMask = 0;
  std::u16string text;
  int textSize = 0;
  int image = 0;
  int selectedImage = 0;
  int children = 0;
  std::uint32_t data = 0;
  TreeColor mainColor = kNoTreeColor;
  TreeColor suffixColor = kNoTreeColor;
  std::uint32_t value = 0;
  std::u16string suffix;
  int suffixSize = 0;
};

class UniTreeModel : public QStandardItemModel {
 public:
  // Roles of the item data (the text is the display role).
  enum Role {
    DataWordRole = Qt::UserRole + 1,
    ImageRole,
    SelectedImageRole,
    ChildrenRole,
    StateRole,
    HasExtraRole,
    FacesRole,
    MainColorRole,
    SuffixColorRole,
    ValueRole,
  };

  // The owner's answer to a notification (newItem: the copy of UTN_ITEMCOPIED).
  using Owner = std::function<std::int32_t(int code, const QModelIndex& item, std::int64_t extra,
                                           const QModelIndex& newItem)>;

  explicit UniTreeModel(QObject* parent = nullptr);

  void SetOwner(Owner owner) { m_owner = std::move(owner); }
  bool HasOwner() const { return static_cast<bool>(m_owner); }
  // The owner's answer; 0 without an owner.
  std::int32_t Notify(int code, const QModelIndex& item, std::int64_t extra,
                      const QModelIndex& newItem = QModelIndex()) const;

  // True for items with children and for items whose children count says
  // they will have some (the expand mark before they exist).
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  // The decoration is the picture of the item's image number in the image list.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  void SetImageList(QList<QIcon> images) { m_images = std::move(images); }

  // ---- Plain items ----
  // Inserts under parent after the sibling after (invalid: last); the new
  // item, invalid on failure. The bold and 0x1000 state bits the state mask
  // names set both faces of the item's extra.
  QModelIndex InsertItem(const QModelIndex& parent, const QModelIndex& after, const UniTreeItem& item);
  // The same at a row of the parent (beyond the last row: last).
  QModelIndex InsertItemAt(const QModelIndex& parent, int row, const UniTreeItem& item);
  bool SetItem(const UniTreeItem& item);
  // The whole text and what the mask asks; false for an invalid item.
  bool GetItem(UniTreeItem& item) const;
  std::u16string ItemText(const QModelIndex& item) const;
  // Deletes the item with its descendants and their extras; an invalid item
  // deletes everything. True.
  bool DeleteItem(const QModelIndex& item);

  // ---- Extended items ----
  bool SetItemEx(const UniTreeItem& item);
  // 1, or 0 for an invalid item.
  int GetItemEx(UniTreeItem& item) const;
  QModelIndex InsertItemEx(const QModelIndex& parent, const QModelIndex& after, const UniTreeItem& item);

  bool HasExtra(const QModelIndex& item) const;
  UniTreeExtra Extra(const QModelIndex& item) const;

  // Returns the previous colour / value.
  TreeColor SetSuffixColor(TreeColor color);
  TreeColor GetSuffixColor() const { return m_suffixColor; }
  std::uint32_t SetOwnerValue(std::uint32_t value);
  std::uint32_t GetOwnerValue() const { return m_ownerValue; }

  // The first length characters of text (negative: all) replace the first
  // old marker in every item. 1.
  int SetMarker(const char16_t* text, int length);
  // Size below 1: the marker's length + 1; null buffer: 0; else at most size
  // - 1 characters and a terminator, and size is returned.
  int GetMarker(char16_t* buffer, int size) const;
  const std::u16string& Marker() const { return m_marker; }

  // ---- Copying and moving ----
  // The new item (the owner may refuse it: then it is deleted and the result
  // is invalid).
  QModelIndex CopyItem(const QModelIndex& item, const QModelIndex& parent, const QModelIndex& after);
  // The source is deleted only after a successful copy. An item is never
  // moved into its own subtree.
  QModelIndex MoveItem(const QModelIndex& item, const QModelIndex& parent, const QModelIndex& after);
  QModelIndex CopySubtree(const QModelIndex& item, const QModelIndex& parent, const QModelIndex& after);
  QModelIndex MoveSubtree(const QModelIndex& item, const QModelIndex& parent, const QModelIndex& after);

  // Split of an item text at the marker: main part and suffix (empty without marker).
  std::u16string MainPart(const std::u16string& text) const;
  std::u16string SuffixPart(const std::u16string& text) const;

 private:
  QStandardItem* ItemAt(const QModelIndex& index) const;
  void StoreItem(QStandardItem* target, const UniTreeItem& item);
  void SetFacesFromState(QStandardItem* target, std::uint32_t state, std::uint32_t stateMask);
  void StoreExtra(QStandardItem* target, const UniTreeExtra& extra);
  UniTreeItem ExtendedToPlain(const UniTreeItem& item, const std::u16string& currentText) const;
  void TakeExtendedParts(QStandardItem* target, const UniTreeItem& item);
  bool IsInSubtree(const QModelIndex& index, const QModelIndex& root) const;
  struct SubtreeShape {
    QPersistentModelIndex item;
    std::vector<SubtreeShape> children;
  };
  SubtreeShape ShapeOf(const QModelIndex& item) const;
  QModelIndex CopyShape(const SubtreeShape& shape, const QModelIndex& parent, const QModelIndex& after);

  Owner m_owner;
  std::u16string m_marker = u" -- ";
  TreeColor m_suffixColor = 0;
  std::uint32_t m_ownerValue = 0;
  QList<QIcon> m_images;
};

}  // namespace platform::ui
