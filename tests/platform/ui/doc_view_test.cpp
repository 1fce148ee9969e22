/*
 * Checks how documents, views and command targets work together: an update goes from a document to
 * its attached views, and a command goes from view to document to frame to application until a
 * handler takes it. Views write what they are told into a log, and command handlers write a name
 * into a string. Both belong to the test and are held by raw pointer, so they are declared before
 * the objects that use them. The application target is shared by the whole process, so the case
 * that sets it must also clear it.
 */
#include "platform/ui/doc_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::ui::CommandState;
using platform::ui::CommandTarget;
using platform::ui::Document;
using platform::ui::Rect;
using platform::ui::View;

// One received update. The name is a copy, so an entry stays readable after its view is gone; the
// pointers are only compared.
struct Heard {
  std::string view;
  View* sender;
  std::int64_t hint;
  void* object;
};

class TestView : public View {
 public:
  TestView(std::string name, std::vector<Heard>* log) : m_name(std::move(name)), m_log(log) {}
  Rect GetClientRect() const override { return {0, 0, 10, 10}; }
  void OnUpdate(View* sender, std::int64_t hint, void* object) override {
    m_log->push_back({m_name, sender, hint, object});
    // Runs after the entry is logged, so a hook that detaches views cannot lose this view's own
    // record.
    if (onUpdate) onUpdate();
  }
  // Empty unless a test sets it; OnUpdate tests it first because calling an empty std::function
  // throws.
  std::function<void()> onUpdate;
  // Lets a test give the view its own command handlers.
  void Handle(int command, std::string* ran) {
    AddCommand(command, [ran, this](int) { *ran = m_name; });
  }

 private:
  std::string m_name;
  std::vector<Heard>* m_log;
};

TEST(DocumentViews, UpdateAllViewsReachesEveryViewAtOnceTheSenderIncluded) {
  std::vector<Heard> log;
  Document document;
  TestView first("first", &log);
  TestView second("second", &log);
  first.SetDocument(&document);
  second.SetDocument(&document);
  int object = 0;

  // The hint needs more than 16 bits: cut to 16, 0x20001 would arrive as 1 and fail the check
  // below.
  document.UpdateAllViews(&second, 0x20001, &object);

  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].view, "first");
  EXPECT_EQ(log[1].view, "second");
  for (const Heard& heard : log) {
    EXPECT_EQ(heard.sender, &second);
    EXPECT_EQ(heard.hint, 0x20001);
    EXPECT_EQ(heard.object, &object);
  }
}

TEST(DocumentViews, ViewsJoinAndLeaveTheirDocument) {
  std::vector<Heard> log;
  // Held by pointer so that the test can destroy the document while a view is still attached.
  auto document = std::make_unique<Document>();
  TestView kept("kept", &log);
  kept.SetDocument(document.get());
  {
    // Never detached by hand: its destructor at the closing brace must bring the count from 2 down
    // to 1.
    TestView gone("gone", &log);
    gone.SetDocument(document.get());
    EXPECT_EQ(document->Views().size(), 2u);
  }
  ASSERT_EQ(document->Views().size(), 1u);
  EXPECT_EQ(document->Views()[0], &kept);

  // Moving a view to another document takes it out of the first.
  Document other;
  kept.SetDocument(&other);
  EXPECT_TRUE(document->Views().empty());
  EXPECT_EQ(other.Views().size(), 1u);

  // A document that goes first leaves its views without a document.
  kept.SetDocument(document.get());
  document.reset();
  EXPECT_EQ(kept.GetDocument(), nullptr);
}

TEST(DocumentViews, AViewThatLeavesDuringAnUpdateIsNotToldAfterwards) {
  std::vector<Heard> log;
  Document document;
  TestView first("first", &log);
  TestView second("second", &log);
  first.SetDocument(&document);
  second.SetDocument(&document);
  // The first view is told first and detaches the second in the middle of the same update, so the
  // log must end with one entry, not two.
  first.onUpdate = [&] { second.SetDocument(nullptr); };

  document.UpdateAllViews(nullptr, 1, nullptr);

  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].view, "first");
}

// A document with a base command set, and a derived one that replaces one
// handler, as a derived workbench document does.
class BaseDocument : public Document {
 public:
  explicit BaseDocument(std::string* ran) : m_ran(ran) {
    // One handler serves the whole range and tells the commands apart by its argument.
    AddCommandRange(
        100, 109, [this](int command) { *m_ran = "base " + std::to_string(command); },
        [](int command, CommandState& state) {
          state.enabled = command != 105;
          state.checked = command == 104;
        });
  }

 protected:
  std::string* m_ran;
};

class DerivedDocument : public BaseDocument {
 public:
  explicit DerivedDocument(std::string* ran) : BaseDocument(ran) {
    // Registered after the base constructor has run, so this entry takes 102 out of the base range
    // while 100 still answers "base 100".
    AddCommand(102, [this](int) { *m_ran = "derived 102"; }, [](int, CommandState& state) { state.checked = true; });
  }
};

class Target : public CommandTarget {
 public:
  Target(std::string name, std::string* ran, std::vector<int> commands) {
    for (int command : commands) AddCommand(command, [ran, name](int) { *ran = name; });
  }
};

TEST(CommandRouting, CommandsGoViewDocumentFrameApplicationAndTheFirstHandlerWins) {
  std::string ran;
  std::vector<Heard> log;
  DerivedDocument document(&ran);
  TestView view("view", &log);
  view.SetDocument(&document);
  view.Handle(101, &ran);  // the view also handles a document command
  view.Handle(200, &ran);
  Target frame("frame", &ran, {101, 300, 400});
  Target application("application", &ran, {300, 400, 500});
  // Points at a local object, so it must be cleared before this test returns.
  platform::ui::setApplicationCommandTarget(&application);

  // Commands overlap on purpose: 101 is known to view, document and frame, and 300 and 400 to
  // frame and application, so the name left in the string shows who came first.
  const struct {
    int command;
    const char* handler;
  } cases[] = {
      {200, "view"},          {101, "view"},          {100, "base 100"}, {102, "derived 102"},
      {300, "frame"},         {400, "frame"},         {500, "application"},
  };
  for (const auto& c : cases) {
    // Cleared each time so that a name left by the previous command cannot pass for this one.
    ran.clear();
    EXPECT_TRUE(platform::ui::routeCommand(c.command, &view, &frame)) << c.command;
    EXPECT_EQ(ran, c.handler) << c.command;
  }
  ran.clear();
  EXPECT_FALSE(platform::ui::routeCommand(600, &view, &frame));
  EXPECT_EQ(ran, "");

  // Without a view the frame and the application still answer.
  ran.clear();
  EXPECT_TRUE(platform::ui::routeCommand(500, nullptr, &frame));
  EXPECT_EQ(ran, "application");
  platform::ui::setApplicationCommandTarget(nullptr);
  EXPECT_FALSE(platform::ui::routeCommand(500, nullptr, &frame));
}

TEST(CommandRouting, TheHandlingTargetsUpdateHandlerGivesEnabledAndChecked) {
  std::string ran;
  std::vector<Heard> log;
  DerivedDocument document(&ran);
  TestView view("view", &log);
  view.SetDocument(&document);
  Target frame("frame", &ran, {300});

  const struct {
    int command;
    bool enabled;
    bool checked;
  } cases[] = {
      {100, true, false},  // base handler
      {104, true, true},   // base update handler checks it
      {105, false, false}, // and disables this one
      {102, true, true},   // the derived update handler replaces the base's
      {300, true, false},  // a handler without an update handler is enabled
      {999, false, false}, // nobody handles it
  };
  for (const auto& c : cases) {
    const CommandState state = platform::ui::routeUpdateCommand(c.command, &view, &frame);
    EXPECT_EQ(state.enabled, c.enabled) << c.command;
    EXPECT_EQ(state.checked, c.checked) << c.command;
  }
}

}  // namespace
