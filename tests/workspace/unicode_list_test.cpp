// The report list that draws national texts: the texts its cells show, the
// "..." of cut texts, the highlight that follows the focus, and the grabbed
// picture of a list with a Cyrillic text, a cut text and a selected row.

#include "tests/common/test_paths.h"
#include "tests/common/widget_app.h"
#include "workspace/widgets/unicode_list.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>

namespace {

void ensureApplication() {
  kwtest::ensureWidgetApplication("unicode-list-test");
}

struct Application {
  Application() { ensureApplication(); }
};

// The wide national form: escape, code 2, UTF-16LE units; without its zero
// unit, which the list adds itself.
std::string wideNational(const std::u16string& text) {
  std::string bytes = {'\x1b', '\x02'};
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

QString q(const std::u16string& text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

const std::u16string kCyrillic = u"\u041C\u0430\u044F\u043A";  // "Mayak"

class UnicodeList : public ::testing::Test {
 protected:
  UnicodeList() : list(&host), other(&host) {
    host.resize(320, 160);
    list.setGeometry(0, 0, 320, 130);
    other.setGeometry(0, 135, 100, 20);
    QFont font("DejaVu Sans");
    font.setPixelSize(13);
    list.setFont(font);
    list.InsertColumn(0, "Attribute", 90);
    list.InsertColumn(1, "Value", 200);
    host.show();
    QApplication::setActiveWindow(&host);
    QCoreApplication::processEvents();
  }

  QModelIndex cell(int row, int column) const { return list.model()->index(row, column); }
  QImage grab() { return list.viewport()->grab().toImage(); }

  Application application;
  QWidget host;
  CUnicodeListCtrl list;
  QLineEdit other;
};

int countColour(const QImage& image, const QRect& rect, const QColor& colour) {
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.pixelColor(x, y) == colour) ++n;
  return n;
}

// The rightmost column of rect that holds a pixel differing from background, or -1.
int rightmostInk(const QImage& image, const QRect& rect, const QColor& background) {
  for (int x = rect.right(); x >= rect.left(); --x)
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      if (image.pixelColor(x, y) != background) return x;
  return -1;
}

TEST(ShortenToWidth, CutsFromTheEndAndKeepsAtLeastOneCharacter) {
  ensureApplication();
  QFont font("DejaVu Sans");
  font.setPixelSize(13);
  const QFontMetrics metrics(font);
  const QString text = "Lighthouse on the pier";
  EXPECT_EQ(ShortenToWidth(text, metrics, metrics.horizontalAdvance(text)), text);
  const QString cut = ShortenToWidth(text, metrics, 60);
  EXPECT_TRUE(cut.endsWith("..."));
  EXPECT_LE(metrics.horizontalAdvance(cut), 60);
  // One more character would not have fitted.
  const QString longer = text.left(cut.size() - 2) + "...";
  EXPECT_GT(metrics.horizontalAdvance(longer), 60);
  EXPECT_EQ(ShortenToWidth(text, metrics, 3), "L...");
}

TEST_F(UnicodeList, CellsShowTheirTextsAndNationalTextsFromTheDataRole) {
  const std::string tooLong = std::string(32765, 'a');
  const std::string longest = std::string(32764, 'a');
  struct Case {
    const char* what;
    int column;
    std::string narrow;
    std::string national;  // empty: none
    QString shown;
  };
  const Case cases[] = {
      {"plain text", 1, "DEPARE", "", "DEPARE"},
      {"looks like an address: drawn as text", 1, "0x0040A1F0", "", "0x0040A1F0"},
      {"short hexadecimal", 1, "0x1234", "", "0x1234"},
      {"Windows-1252 byte", 0, "Caf\xE9", "", QString::fromUtf8("Caf\xC3\xA9")},
      {"national text decoded in a value column", 1, "", wideNational(kCyrillic), q(kCyrillic)},
      {"national text byte by byte in the first column", 0, "", "\x1b" "uAB", QString("\x1b" "uAB")},
      {"plain national text", 1, "ignored", "plain", "plain"},
      {"national text of 32765 bytes", 1, "", tooLong, CUnicodeListCtrl::kTooLongText},
      {"national text of 32764 bytes", 1, "", longest, QString::fromStdString(longest)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list.DeleteAllItems();
    list.InsertItem(0, "row");
    ASSERT_TRUE(list.SetItemText(0, c.column, c.narrow));
    if (!c.national.empty()) {
      ASSERT_TRUE(list.SetItemNationalText(0, c.column, c.national));
    }
    EXPECT_EQ(list.CellText(cell(0, c.column)), c.shown);
    EXPECT_EQ(list.GetItemText(0, c.column), c.narrow);
  }
  EXPECT_FALSE(list.SetItemText(5, 0, "beyond the rows"));
}

TEST_F(UnicodeList, TheSelectionShowsOnlyWithTheFocusUnlessAlwaysShown) {
  list.InsertItem(0, "first");
  list.InsertItem(1, "second");
  list.selectionModel()->select(cell(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  other.setFocus();
  QCoreApplication::processEvents();
  EXPECT_FALSE(list.IsHighlighted(cell(1, 0)));

  const int before = list.FocusRedraws();
  list.setFocus();
  QCoreApplication::processEvents();
  ASSERT_TRUE(list.hasFocus());
  EXPECT_GT(list.FocusRedraws(), before);
  EXPECT_TRUE(list.IsHighlighted(cell(1, 0)));
  EXPECT_FALSE(list.IsHighlighted(cell(0, 0)));
  const QColor highlight = list.palette().color(QPalette::Highlight);
  const QRect selectedLabel = list.visualRect(cell(1, 0));
  EXPECT_GT(countColour(grab(), selectedLabel, highlight), selectedLabel.width() * selectedLabel.height() / 2);

  other.setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(countColour(grab(), selectedLabel, highlight), 0);  // repainted without the highlight
  list.SetShowSelectionAlways(true);
  EXPECT_TRUE(list.IsHighlighted(cell(1, 0)));
}

TEST_F(UnicodeList, AGrabbedListShowsTheCyrillicTextTheCutAndTheSelectedRow) {
  list.InsertItem(0, "OBJNAM");
  list.SetItemNationalText(0, 1, wideNational(kCyrillic));
  list.InsertItem(1, "INFORM: a remark far too long for its column");
  list.SetItemText(1, 1, "short");
  list.InsertItem(2, "SCAMIN");
  list.SetItemText(2, 1, "22000");
  list.selectionModel()->select(cell(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list.setFocus();
  QCoreApplication::processEvents();
  const QImage image = grab();
  image.save(QString::fromStdString((kwtest::grabFolder("workspace") / "unicode_list.png").string()));
  const QColor base = list.palette().color(QPalette::Base);
  const QColor highlight = list.palette().color(QPalette::Highlight);

  // The Cyrillic value is drawn, in the value column only.
  const QRect value = list.visualRect(cell(0, 1));
  EXPECT_GE(rightmostInk(image, value, base), value.left());
  // The cut text's "..." ends right at the column's edge, 2 pixels inside it.
  const QRect cut = list.visualRect(cell(1, 0));
  const int ink = rightmostInk(image, cut, base);
  EXPECT_LE(ink, cut.right() - 2);
  EXPECT_GE(ink, cut.right() - 20);
  // Only the selected row's label takes the selection colour.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 2; ++column) {
      const QRect rect = list.visualRect(cell(row, column));
      const int highlighted = countColour(image, rect, highlight);
      if (row == 2 && column == 0) EXPECT_GT(highlighted, rect.width() * rect.height() / 2);
      else EXPECT_EQ(highlighted, 0) << row << "," << column;
    }
}

TEST(UnicodeListView, TheViewOwnsAListThatFillsIt) {
  ensureApplication();
  CUnicodeListView view;
  view.resize(200, 100);
  view.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(view.GetListCtrl().OwnerView(), &view);
  EXPECT_EQ(view.GetListCtrl().geometry(), QRect(0, 0, 200, 100));
  EXPECT_EQ(view.GetClientRect().width(), 200);
}

}  // namespace
