// National-text edit boxes: texts put in and read back, line breaks, the
// wide form, empty boxes and an output buffer too small for the text.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <memory>
#include <string>

#include "support/tool/national_text.h"
#include "support/tool/tool_heap.h"
#include "tests/common/widget_app.h"
#include "workspace/widgets/nat_edit.h"

namespace {

void ensureApplication() {
  kwtest::ensureWidgetApplication("nat-edit-test");
}

class NatEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    m_parent = std::make_unique<QWidget>();
    m_parent->resize(300, 200);
  }
  QWidget* box(const char* text, std::uint32_t style = kNatEditMultiline) {
    return NatEdit_Create(m_parent.get(), 10, 20, 210, 80, nullptr, text, style, 0, 4711);
  }
  static std::string read(QWidget* edit) {
    char output[256] = "unset";
    EXPECT_EQ(NatEdit_GetText(edit, output, sizeof output), 0);
    return std::string(output, Tool_NationalTextLength(output));
  }
  std::unique_ptr<QWidget> m_parent;
};

TEST_F(NatEditTest, CreatesAnEditHoldingTheText) {
  QWidget* edit = box("first|second");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->geometry(), QRect(10, 20, 200, 60));
  EXPECT_EQ(edit->objectName(), "4711");
  auto* lines = qobject_cast<QPlainTextEdit*>(edit);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->toPlainText(), "first\nsecond");
  EXPECT_TRUE(lines->textCursor().hasSelection());
  EXPECT_EQ(read(edit), "first|second");
  QWidget* single = NatEdit_Create(m_parent.get(), 0, 0, 100, 20, nullptr, "one", 0, 0);
  ASSERT_NE(qobject_cast<QLineEdit*>(single), nullptr);
  EXPECT_EQ(qobject_cast<QLineEdit*>(single)->selectedText(), "one");
  EXPECT_EQ(NatEdit_Destroy(single), 0);
}

TEST_F(NatEditTest, LineBreaksBecomeBarsWhateverTheirForm) {
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"a\nb", "a|b"}, {"a\r\nb", "a|b"}, {"a\n\rb", "a|b"}, {"a\rb", "a|b"}, {"a\n\nb", "a||b"}, {"ab", "ab"},
  };
  // A single-line box holds line ends as they are.
  QWidget* line = box("", 0);
  for (const auto& c : cases) {
    qobject_cast<QLineEdit*>(line)->setText(QString::fromLatin1(c.typed));
    EXPECT_EQ(read(line), c.stored) << c.typed;
  }
  QWidget* edit = box("");
  qobject_cast<QPlainTextEdit*>(edit)->setPlainText(QStringLiteral("a\nb\n\nc"));
  EXPECT_EQ(read(edit), "a|b||c");
  // Lone carriage returns and line feeds in a stored text are one line break each.
  ASSERT_EQ(NatEdit_SetText(edit, "x\ry\nz"), 0);
  EXPECT_EQ(qobject_cast<QPlainTextEdit*>(edit)->toPlainText(), "x\ny\nz");
  EXPECT_EQ(read(edit), "x|y|z");
}

TEST_F(NatEditTest, WideTextsComeBackInTheirShortestForm) {
  const char wide[] = "\x1b\x02" "\x3b\x04" "|\0" "x\0" "\0";  // Cyrillic el, bar, x
  QWidget* edit = box(wide);
  EXPECT_EQ(qobject_cast<QPlainTextEdit*>(edit)->toPlainText(), QString::fromUtf16(u"\u043B\nx"));
  const std::string stored = read(edit);
  char16_t* back = Tool_NationalToWide(stored.c_str(), nullptr, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::u16string(back), u"\u043B|x");
  Tool_HeapFree(Tool_ProcessHeap(), back);
  EXPECT_LT(stored.size(), sizeof wide - 1);  // a byte form, shorter than UTF-16

  char* allocated = NatEdit_GetTextAlloc(edit);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::string(allocated, 10), std::string("\x1b\x02" "\x3b\x04" "\n\0" "x\0" "\0\0", 10));
  Tool_HeapFree(Tool_ProcessHeap(), allocated);
}

TEST_F(NatEditTest, EmptyBoxesMissingTextsAndSmallBuffers) {
  QWidget* edit = box("");
  char output[8] = "unset";
  EXPECT_EQ(NatEdit_GetText(edit, output, sizeof output), 0);
  EXPECT_STREQ(output, "");
  EXPECT_EQ(NatEdit_GetTextAlloc(edit), nullptr);
  EXPECT_EQ(NatEdit_SetText(static_cast<const char*>(nullptr), edit), 1);

  // A text longer than the buffer fails with an empty output instead of
  // writing past it.
  ASSERT_EQ(NatEdit_SetText(edit, "longer than eight"), 0);
  char small[8] = "unset";
  EXPECT_EQ(NatEdit_GetText(edit, small, sizeof small), 1);
  EXPECT_STREQ(small, "");
  char exact[18];
  EXPECT_EQ(NatEdit_GetText(edit, exact, sizeof exact), 0);
  EXPECT_STREQ(exact, "longer than eight");
}

}  // namespace
