/*
 * Turns the entries into a QMenu whose actions call run with their command number. A parent, if
 * given, owns the menu; the caller shows it and may delete it sooner.
 */
#include "workspace/widgets/context_menu.h"

#include <QMenu>
#include <QWidget>

QMenu* MenuOfEntries(QWidget* parent, int menuId, const std::vector<CtxMenuItem>& entries, int defaultCommand,
                     const std::function<void(int command)>& run) {
  auto* menu = new QMenu(parent);
  if (menuId != 0) menu->setObjectName(QString::number(menuId));
  for (const CtxMenuItem& entry : entries) {
    if (entry.command == 0) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromStdString(entry.text));
    action->setObjectName(QString::number(entry.command));
    action->setCheckable(entry.checked);
    action->setChecked(entry.checked);
    action->setEnabled(entry.enabled);
    if (defaultCommand != 0 && entry.command == defaultCommand) menu->setDefaultAction(action);
    const int command = entry.command;
    // The lambda holds copies of run and command, so the menu may outlive the arguments it was
    // built from.
    QObject::connect(action, &QAction::triggered, menu, [run, command] { run(command); });
  }
  return menu;
}
