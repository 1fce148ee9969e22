// The trees' item model: texts split at the marker, item extras, the marker
// change, and copying and moving items and subtrees with the owner's consent.

#include "platform/ui/uni_tree_model.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace uni_tree_model_test {

using namespace platform::ui;

// A tree with an owner that records its notifications and answers as told.
class TreeModel : public ::testing::Test {
 protected:
  TreeModel() {
    // The lambda captures this and reads answer and refusedText only when the model calls it, so a
    // test can change either between two calls and the next notification sees the new value.
    model.SetOwner([this](int code, const QModelIndex& item, std::int64_t, const QModelIndex& newItem) {
      notices.push_back(code);
      // Refusal goes by the item's text, so a test can have one item deep in a subtree refused
      // while the others still get answer.
      if (code == UTN_ITEMCOPIED && refusedText == model.ItemText(item)) return 0;
      (void)newItem;
      return answer;
    });
  }

  QModelIndex add(const std::u16string& text, const QModelIndex& parent = QModelIndex(), std::uint32_t data = 0) {
    UniTreeItem item;
    item.mask = TVIF_TEXT | TVIF_PARAM;
    item.text = text;
    item.data = data;
    return model.InsertItem(parent, QModelIndex(), item);
  }

  std::u16string text(const QModelIndex& item) const { return model.ItemText(item); }

  // Texts of the subtree under parent, "a(b,c)" style.
  std::u16string shape(const QModelIndex& parent = QModelIndex()) const {
    // Depth first: a child's text comes before its own children in brackets, and a childless item
    // gets no brackets. With d under b, and b and c under a, the result is "a(b(d),c)".
    std::u16string out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
      const QModelIndex child = model.index(row, 0, parent);
      if (row) out += u",";
      out += text(child);
      if (model.rowCount(child)) out += u"(" + shape(child) + u")";
    }
    return out;
  }

  UniTreeModel model;
  std::vector<int> notices;
  std::int32_t answer = 1;
  // No item in these tests carries this text, so by default the owner refuses nothing by name and
  // answer alone decides.
  std::u16string refusedText = u"\x1";
};

TEST_F(TreeModel, ExtendedSetBuildsTheTextFromItsParts) {
  struct Case {
    const char* what;
    std::u16string before;
    std::uint32_t mask;
    std::u16string text;
    std::u16string suffix;
    std::u16string after;
  };
  // The mask alone decides which fields of the request count. The part whose bit is missing is
  // taken from the item's present text, so "Buoy -- red" with only the suffix "green" becomes
  // "Buoy -- green".
  const Case cases[] = {
      {"text and suffix", u"old -- tail", TVIF_TEXT | UTIF_SUFFIX, u"Buoy", u"red", u"Buoy -- red"},
      {"suffix alone keeps the main part", u"Buoy -- red", UTIF_SUFFIX, u"", u"green", u"Buoy -- green"},
      {"suffix alone on a text without marker", u"Buoy", UTIF_SUFFIX, u"", u"green", u"Buoy -- green"},
      {"text alone keeps the suffix", u"Buoy -- red", TVIF_TEXT, u"Beacon", u"", u"Beacon -- red"},
      {"text alone without marker", u"Buoy", TVIF_TEXT, u"Beacon", u"", u"Beacon"},
      {"neither", u"Buoy -- red", TVIF_PARAM, u"", u"", u"Buoy -- red"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QModelIndex item = add(c.before);
    UniTreeItem request;
    request.mask = c.mask;
    request.item = item;
    request.text = c.text;
    request.suffix = c.suffix;
    EXPECT_TRUE(model.SetItemEx(request));
    EXPECT_EQ(text(item), c.after);
  }
  // A request without an item must be refused, not applied to the root.
  UniTreeItem none;
  none.mask = TVIF_TEXT;
  EXPECT_FALSE(model.SetItemEx(none));
}

TEST_F(TreeModel, ExtendedGetSplitsAtTheMarker) {
  const QModelIndex item = add(u"Buoy, lateral -- red", QModelIndex(), 77);
  UniTreeItem get;
  get.item = item;
  get.mask = TVIF_TEXT | UTIF_SUFFIX | TVIF_PARAM;
  ASSERT_EQ(model.GetItemEx(get), 1);
  EXPECT_EQ(get.textSize, 14);  // "Buoy, lateral" + 1
  // Three characters of "red" and the terminator. The call reports the size each part needs, and
  // the next call with the same record uses those sizes as limits.
  EXPECT_EQ(get.suffixSize, 4);
  EXPECT_EQ(get.data, 77u);
  // A size counts the terminator too: 5 leaves room for the four characters "Buoy" and cuts the
  // rest, while 100 is more than "red" needs and returns it whole.
  get.textSize = 5;
  get.suffixSize = 100;
  ASSERT_EQ(model.GetItemEx(get), 1);
  EXPECT_EQ(get.text, u"Buoy");
  EXPECT_EQ(get.suffix, u"red");

  // Text alone with a size from a first call: the main part exactly.
  UniTreeItem text;
  text.item = item;
  text.mask = TVIF_TEXT;
  ASSERT_EQ(model.GetItemEx(text), 1);
  EXPECT_EQ(text.textSize, 14);
  ASSERT_EQ(model.GetItemEx(text), 1);
  EXPECT_EQ(text.text, u"Buoy, lateral");

  // Without marker the suffix is empty.
  UniTreeItem plain;
  plain.item = add(u"Beacon");
  plain.mask = UTIF_SUFFIX;
  ASSERT_EQ(model.GetItemEx(plain), 1);
  EXPECT_EQ(plain.suffixSize, 1);

  // Without an extra: no colours, value 0, no faces.
  UniTreeItem colours;
  colours.item = item;
  colours.mask = UTIF_MAINCOLOR | TVIF_STATE;
  colours.stateMask = ~0u;
  // Set to something else first, so that kNoTreeColor afterwards proves that the call wrote the
  // field.
  colours.mainColor = 5;
  ASSERT_EQ(model.GetItemEx(colours), 1);
  EXPECT_EQ(colours.mainColor, kNoTreeColor);
  EXPECT_EQ(colours.suffixColor, kNoTreeColor);
  EXPECT_EQ(colours.state & UTIS_FACES, 0u);
  UniTreeItem none;
  EXPECT_EQ(model.GetItemEx(none), 0);
}

TEST_F(TreeModel, ExtrasTakeColoursValueAndFaces) {
  const QModelIndex item = add(u"Light -- Fl(2) 10s");
  UniTreeItem set;
  set.item = item;
  set.mask = UTIF_MAINCOLOR | UTIF_SUFFIXCOLOR | UTIF_VALUE | TVIF_STATE;
  set.mainColor = 0x0000FF;
  set.suffixColor = 0x00FF00;
  set.value = 9;
  set.state = UTIS_ITALIC | UTIS_SUFFIXBOLD;
  // TVIS_BOLD is in the mask but not in the state, which asks for the main bold to be off. That is
  // why the faces below hold only the main italic and the suffix bold.
  set.stateMask = TVIS_BOLD | UTIS_ITALIC | UTIS_SUFFIXBOLD;
  ASSERT_TRUE(model.SetItemEx(set));
  const UniTreeExtra extra = model.Extra(item);
  EXPECT_EQ(extra.mainColor, 0x0000FF);
  EXPECT_EQ(extra.suffixColor, 0x00FF00);
  EXPECT_EQ(extra.value, 9u);
  EXPECT_EQ(extra.faces, UTIS_ITALIC | UTIS_SUFFIXBOLD);
  // The suffix bold reaches the plain state as its bold bit; the main faces do not.
  EXPECT_EQ(item.data(UniTreeModel::StateRole).toUInt() & (TVIS_BOLD | UTIS_ITALIC), TVIS_BOLD);

  UniTreeItem get;
  get.item = item;
  get.mask = UTIF_VALUE | TVIF_STATE;
  get.stateMask = ~0u;
  ASSERT_EQ(model.GetItemEx(get), 1);
  EXPECT_EQ(get.value, 9u);
  // The colour comes back although the mask asks only for the value and the state.
  EXPECT_EQ(get.mainColor, 0x0000FF);
  EXPECT_EQ(get.state & UTIS_FACES, UTIS_ITALIC | UTIS_SUFFIXBOLD);

  // A plain bold or italic state sets both faces of that kind.
  struct Case {
    std::uint32_t state;
    std::uint32_t stateMask;
    std::uint32_t faces;
  };
  // Only bits inside stateMask count. The fourth row names bold in the mask with a state of 0 and
  // gets no face; the last sets bold in the state but masks only italic, so its bold is ignored.
  const Case cases[] = {
      {TVIS_BOLD, TVIS_BOLD, TVIS_BOLD | UTIS_SUFFIXBOLD},
      {UTIS_ITALIC, UTIS_ITALIC, UTIS_ITALIC | UTIS_SUFFIXITALIC},
      {TVIS_BOLD | UTIS_ITALIC, TVIS_BOLD | UTIS_ITALIC, UTIS_FACES},
      {0, TVIS_BOLD, 0},
      {TVIS_BOLD, UTIS_ITALIC, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    UniTreeItem plain;
    plain.mask = TVIF_STATE;
    plain.item = add(u"Plain");
    plain.state = c.state;
    plain.stateMask = c.stateMask;
    ASSERT_TRUE(model.SetItem(plain));
    EXPECT_EQ(model.Extra(plain.item).faces, c.faces);
    // The same record goes through an insertion as well, because setting and inserting must arrive
    // at the same faces.
    const QModelIndex inserted = model.InsertItem(QModelIndex(), QModelIndex(), plain);
    EXPECT_EQ(model.Extra(inserted).faces, c.faces);
  }
}

TEST_F(TreeModel, ExtendedInsertMakesAnExtraOnlyWhenAsked) {
  UniTreeItem plain;
  plain.mask = TVIF_TEXT | UTIF_SUFFIX;
  plain.text = u"Wreck";
  plain.suffix = u"dangerous";
  const QModelIndex first = model.InsertItemEx(QModelIndex(), QModelIndex(), plain);
  EXPECT_EQ(text(first), u"Wreck -- dangerous");
  EXPECT_TRUE(model.HasExtra(first));  // any extended bit makes one
  EXPECT_EQ(model.Extra(first).suffixColor, kNoTreeColor);
  UniTreeItem textOnly = plain;
  // The suffix field is still filled from the copy, but without its mask bit it must not count,
  // and text alone makes no extra.
  textOnly.mask = TVIF_TEXT;
  EXPECT_FALSE(model.HasExtra(model.InsertItemEx(QModelIndex(), QModelIndex(), textOnly)));

  UniTreeItem bold = plain;
  bold.mask = TVIF_TEXT | TVIF_STATE;
  bold.state = bold.stateMask = TVIS_BOLD;
  const QModelIndex second = model.InsertItemEx(QModelIndex(), first, bold);
  EXPECT_TRUE(model.HasExtra(second));
  // The extended call sets just the main face. The plain InsertItem with the same state would set
  // the suffix bold too, as ExtrasTakeColoursValueAndFaces expects.
  EXPECT_EQ(model.Extra(second).faces, TVIS_BOLD);
  EXPECT_EQ(second.row(), 1);  // after the first

  UniTreeItem coloured = plain;
  // Adding to the mask keeps the text and suffix bits of the copied record, so the item gets its
  // text, its suffix and the colour together.
  coloured.mask |= UTIF_SUFFIXCOLOR;
  coloured.suffixColor = 0xFF;
  const QModelIndex third = model.InsertItemEx(QModelIndex(), QModelIndex(), coloured);
  EXPECT_EQ(model.Extra(third).suffixColor, 0xFF);
  EXPECT_EQ(model.Extra(third).mainColor, kNoTreeColor);
}

TEST_F(TreeModel, MarkerChange) {
  const QModelIndex a = add(u"a -- 1 -- 2");
  const QModelIndex b = add(u"b", a);
  const QModelIndex c = add(u"c -- x", b);
  // The length 2 takes only " |" from the string. The old marker " -- " is replaced as a whole,
  // and as the new one has no trailing space, "c -- x" becomes "c |x".
  EXPECT_EQ(model.SetMarker(u" | extra", 2), 1);
  EXPECT_EQ(text(a), u"a |1 -- 2");  // only the first old marker
  EXPECT_EQ(text(b), u"b");
  EXPECT_EQ(text(c), u"c |x");
  EXPECT_EQ(model.Marker(), u" |");
  // With no buffer, a size of 0 or less asks for the space needed: two characters and the
  // terminator, 3. A positive size without a buffer gives 0.
  EXPECT_EQ(model.GetMarker(nullptr, 0), 3);
  EXPECT_EQ(model.GetMarker(nullptr, -4), 3);
  EXPECT_EQ(model.GetMarker(nullptr, 5), 0);
  // The question marks show whether the terminator is written: with size 2 the buffer must read as
  // one space, not as a space followed by leftover marks.
  char16_t buffer[8] = {u'?', u'?', u'?', u'?'};
  EXPECT_EQ(model.GetMarker(buffer, 2), 2);
  EXPECT_EQ(std::u16string(buffer), u" ");
  // The answer is the size passed in, not the length of the marker, which would need only 3.
  EXPECT_EQ(model.GetMarker(buffer, 8), 8);
  EXPECT_EQ(std::u16string(buffer), u" |");
  // The split follows the new marker.
  EXPECT_EQ(model.SuffixPart(text(c)), u"x");
  // A length of -1 takes the whole string. The " -- " left over in a is ordinary text by now, so
  // it stays when " |" turns into "::".
  EXPECT_EQ(model.SetMarker(u"::", -1), 1);
  EXPECT_EQ(text(a), u"a::1 -- 2");
}

TEST_F(TreeModel, DeletingTheRootDropsEverything) {
  const QModelIndex a = add(u"a");
  add(u"b", a);
  UniTreeItem bold;
  bold.mask = TVIF_STATE;
  bold.item = a;
  bold.state = bold.stateMask = TVIS_BOLD;
  model.SetItem(bold);
  ASSERT_TRUE(model.HasExtra(a));
  // An invalid index stands for the root here. The index a is stale after this call and must not
  // be used again.
  EXPECT_TRUE(model.DeleteItem(QModelIndex()));
  EXPECT_EQ(model.rowCount(), 0);
  // The new item has the text of the deleted bold one and must not inherit its extra.
  const QModelIndex again = add(u"a");
  EXPECT_FALSE(model.HasExtra(again));
}

TEST_F(TreeModel, ChildrenCountShowsTheExpandMark) {
  UniTreeItem item;
  item.mask = TVIF_TEXT | TVIF_CHILDREN;
  item.text = u"Feature objects";
  // The count is a promise and adds no rows: hasChildren answers true while rowCount stays 0, so
  // the owner can add the children when the item is expanded.
  item.children = 1;
  const QModelIndex parent = model.InsertItem(QModelIndex(), QModelIndex(), item);
  EXPECT_TRUE(model.hasChildren(parent));
  EXPECT_EQ(model.rowCount(parent), 0);
  EXPECT_FALSE(model.hasChildren(add(u"leaf")));
}

TEST_F(TreeModel, CopiesNeedTheOwnersConsent) {
  const QModelIndex a = add(u"a -- s", QModelIndex(), 11);
  const QModelIndex target = add(u"target");
  UniTreeItem coloured;
  coloured.mask = UTIF_SUFFIXCOLOR;
  coloured.item = a;
  coloured.suffixColor = 0x123456;
  model.SetItemEx(coloured);

  const QModelIndex copy = model.CopyItem(a, target, QModelIndex());
  ASSERT_TRUE(copy.isValid());
  EXPECT_EQ(text(copy), u"a -- s");
  EXPECT_EQ(copy.data(UniTreeModel::DataWordRole).toUInt(), 11u);
  EXPECT_EQ(model.Extra(copy).suffixColor, 0x123456);
  // One item copied means exactly one notification.
  EXPECT_EQ(notices, std::vector<int>{UTN_ITEMCOPIED});

  answer = 0;
  EXPECT_FALSE(model.CopyItem(a, target, QModelIndex()).isValid());
  EXPECT_EQ(model.rowCount(target), 1);  // the refused copy is gone again

  // Without an owner the answer is 0: nothing is copied.
  UniTreeModel lonely;
  UniTreeItem item;
  item.mask = TVIF_TEXT;
  item.text = u"x";
  const QModelIndex x = lonely.InsertItem(QModelIndex(), QModelIndex(), item);
  EXPECT_FALSE(lonely.CopyItem(x, QModelIndex(), QModelIndex()).isValid());
  EXPECT_EQ(lonely.rowCount(), 1);
  // The answer of 0 without an owner holds for other notification codes too.
  EXPECT_EQ(lonely.Notify(UTN_EXPAND, x, 0), 0);
}

TEST_F(TreeModel, SubtreesAndMoves) {
  struct Case {
    const char* what;
    std::u16string refused;  // the item whose copy the owner refuses
    bool move;
    bool subtree;
    std::u16string shape;
    bool made;
  };
  // Every case starts from "a(b(d),c),t(x)". The copy lands after x because x is already there.
  // Where d or c is refused, a and b have been copied by then, so the expected "t(x)" shows that
  // the partial copy is removed as a whole.
  const Case cases[] = {
      {"subtree copy: first child, then its siblings, appended last", u"", false, true,
       u"a(b(d),c),t(x,a(b(d),c))", true},
      {"a failing child deletes what was copied", u"d", false, true, u"a(b(d),c),t(x)", false},
      {"item copy takes the item alone", u"", false, false, u"a(b(d),c),t(x,a)", true},
      {"subtree move deletes the source after the copy", u"", true, true, u"t(x,a(b(d),c))", true},
      {"a refused move keeps the source", u"c", true, true, u"a(b(d),c),t(x)", false},
      {"item move", u"", true, false, u"t(x,a)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the items of the case before, as all cases share one model and shape() reads the
    // whole tree.
    model.DeleteItem(QModelIndex());
    const QModelIndex a = add(u"a");
    const QModelIndex b = add(u"b", a);
    add(u"c", a);
    add(u"d", b);
    const QModelIndex t = add(u"t");
    add(u"x", t);
    refusedText = c.refused;
    QModelIndex made;
    if (c.move) made = c.subtree ? model.MoveSubtree(a, t, QModelIndex()) : model.MoveItem(a, t, QModelIndex());
    else made = c.subtree ? model.CopySubtree(a, t, QModelIndex()) : model.CopyItem(a, t, QModelIndex());
    EXPECT_EQ(made.isValid(), c.made);
    EXPECT_EQ(shape(), c.shape);
  }
}

TEST_F(TreeModel, CopiesIntoTheirOwnSubtreeEnd) {
  const QModelIndex a = add(u"a");
  const QModelIndex b = add(u"b", a);
  add(u"c", b);
  // The target lies inside the source, so the new copy becomes part of the subtree being copied.
  // The copy must hold only what was there before, a(b(c)); following its own new items would
  // never end.
  ASSERT_TRUE(model.CopySubtree(a, b, QModelIndex()).isValid());
  EXPECT_EQ(shape(), u"a(b(c,a(b(c))))");
  // A move into its own subtree would delete its copy with it: refused.
  EXPECT_FALSE(model.MoveSubtree(a, b, QModelIndex()).isValid());
  // An item cannot become its own parent either, even when it is moved alone.
  EXPECT_FALSE(model.MoveItem(a, a, QModelIndex()).isValid());
  EXPECT_EQ(shape(), u"a(b(c,a(b(c))))");
}

}  // namespace uni_tree_model_test
