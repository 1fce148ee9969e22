#pragma once
// The document/view layer of the workbench, free of any toolkit: a document
// keeps the list of its views, a modified flag and a title, and tells every
// view of a change through UpdateAllViews(sender, hint, object); views are an
// interface (client rectangle, dirty flag, repaint) that widgets implement,
// so documents name no widget class. Commands travel view → document →
// frame → application; the first target with a handler takes the command.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

// A client rectangle in pixels: left and top inclusive, right and bottom exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// What a menu item or button of a command shows.
struct CommandState {
  bool enabled = true;
  bool checked = false;
};

// Something that may handle commands. Handlers are registered for a range of
// command numbers; a later registration of a number wins over an earlier one,
// so a derived class that registers in its constructor overrides its base.
class CommandTarget {
 public:
  using Handler = std::function<void(int command)>;
  using UpdateHandler = std::function<void(int command, CommandState& state)>;

  virtual ~CommandTarget() = default;

  // Runs the handler of the command; false when this target has none.
  virtual bool OnCommand(int command);
  // Fills the state from the command's update handler (enabled, not checked,
  // when it has a handler but no update handler); false when this target
  // does not handle the command.
  virtual bool OnUpdateCommand(int command, CommandState& state);
  // True when this target handles the command.
  bool HandlesCommand(int command) const { return Find(command) != nullptr; }

 protected:
  void AddCommandRange(int first, int last, Handler handler, UpdateHandler update = {});
  void AddCommand(int command, Handler handler, UpdateHandler update = {}) {
    AddCommandRange(command, command, std::move(handler), std::move(update));
  }

 private:
  struct Entry {
    int first;
    int last;
    Handler handler;
    UpdateHandler update;
  };
  const Entry* Find(int command) const;
  std::vector<Entry> m_entries;
};

class Document;

// A view of a document. The widget that implements it adds itself to its
// document (SetDocument) and leaves it when it is destroyed.
class View : public CommandTarget {
 public:
  ~View() override;

  Document* GetDocument() const { return m_document; }
  // Attaches the view to the document (null detaches it).
  void SetDocument(Document* document);

  // The client area, (0, 0) at its upper-left pixel.
  virtual Rect GetClientRect() const = 0;
  // The document changed; sender is the view that caused it, or null.
  virtual void OnUpdate(View* sender, std::int64_t hint, void* object) {
    (void)sender;
    (void)hint;
    (void)object;
  }
  // True while the picture must be built again before the next paint.
  virtual bool IsDirty() const { return false; }
  // Marks the picture for a full rebuild.
  virtual void SetDirty() {}
  // Paints the view at once (invalidate, erase, update now).
  virtual void RepaintNow() {}

 private:
  friend class Document;
  Document* m_document = nullptr;
};

class Document : public CommandTarget {
 public:
  Document() = default;
  ~Document() override;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Every view of the document hears of the change at once, the sender included.
  void UpdateAllViews(View* sender, std::int64_t hint, void* object);
  const std::vector<View*>& Views() const { return m_views; }

  bool IsModified() const { return m_modified; }
  virtual void SetModifiedFlag(bool modified = true) { m_modified = modified; }
  virtual void SetTitle(const std::string& title) { m_title = title; }
  const std::string& GetTitle() const { return m_title; }

 private:
  friend class View;
  void AddView(View* view);
  void RemoveView(View* view);

  std::vector<View*> m_views;
  bool m_modified = false;
  std::string m_title;
};

// The frame's and the application's handlers, set by the workbench (null: none).
void setApplicationCommandTarget(CommandTarget* application);
CommandTarget* applicationCommandTarget();

// Routes a command as the framework does: the active view, its document, the
// frame, the application. False when no target handles it.
bool routeCommand(int command, View* view, CommandTarget* frame);
// The state of the command from the first target that handles it; disabled
// when none does.
CommandState routeUpdateCommand(int command, View* view, CommandTarget* frame);

}  // namespace platform::ui
