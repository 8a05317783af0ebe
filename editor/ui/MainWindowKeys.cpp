// The main window's keyboard side: the Edit menu over the project's undo stack, the zoom
// steps, the standard shortcuts and the menus' mnemonics.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>

#include "editor/Project.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/Mnemonics.h"

namespace {

// "Undo Move Image"; "Undo" alone while there is nothing to undo.
QString StepCaption(const QString& verb, const QString& step) {
  return step.isEmpty() ? verb : verb + u' ' + step;
}

// The object name is what SetShortcuts later uses to find the action, so the name given here must
// match its table exactly. The menu owns the returned action.
QAction* AddItem(QMenu* menu, const char* name, const QString& caption) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  return action;
}

}  // namespace

// The menus named Scan1 and Windows1 must already exist, since both are looked up and used
// directly. Run this before SetShortcuts, which finds the undo, redo, delete and zoom items by the
// names given here.
void MainWindow::BuildEditMenu() {
  auto* edit = new QMenu(tr("Edit"), menuBar());
  edit->setObjectName("Edit1");
  menuBar()->insertMenu(menuBar()->findChild<QMenu*>("Scan1")->menuAction(), edit);
  QAction* undo = AddItem(edit, "Undo1", tr("Undo"));
  QAction* redo = AddItem(edit, "Redo1", tr("Redo"));
  edit->addSeparator()->setObjectName("N3");
  QAction* remove = AddItem(edit, "Delete2", tr("Delete"));
  connect(undo, &QAction::triggered, this, [this] { RunCommand([this] { project_.Undo(); }); });
  connect(redo, &QAction::triggered, this, [this] { RunCommand([this] { project_.Redo(); }); });
  connect(remove, &QAction::triggered, this, &MainWindow::DeleteSelected);

  QUndoStack& stack = project_.UndoStack();
  // Setting a text replaces the whole caption, mnemonic included, so the menu's mnemonics are
  // assigned again last. With "Move Image" as the step to undo, the item reads "Undo Move Image"
  // before its letter is marked; with an empty stack it reads "Undo" and is disabled.
  const auto follow = [this, edit, undo, redo] {
    const QUndoStack& steps = project_.UndoStack();
    undo->setText(StepCaption(tr("Undo"), steps.undoText()));
    redo->setText(StepCaption(tr("Redo"), steps.redoText()));
    undo->setEnabled(steps.canUndo());
    redo->setEnabled(steps.canRedo());
    mnemonics::Refresh(edit);
  };
  connect(&stack, &QUndoStack::indexChanged, this, follow);
  connect(&stack, &QUndoStack::cleanChanged, this, follow);
  // The signals report later changes only, so the first state has to be set by hand.
  follow();

  QMenu* view = menuBar()->findChild<QMenu*>("Windows1");
  view->addSeparator()->setObjectName("N4");
  connect(AddItem(view, "ZoomIn1", tr("Zoom In")), &QAction::triggered, this,
          [this] { StepZoom(true); });
  connect(AddItem(view, "ZoomOut1", tr("Zoom Out")), &QAction::triggered, this,
          [this] { StepZoom(false); });
}

// Each row names an action that must already exist below the menu bar, because the lookup result
// is used at once.
void MainWindow::SetShortcuts() {
  const struct {
    const char* item;
    QList<QKeySequence> keys;
    Qt::ShortcutContext context;
  } shortcuts[] = {
      {"NewProject1", {QKeySequence::New}, Qt::WindowShortcut},
      {"Loadfromfile1", {QKeySequence::Open}, Qt::WindowShortcut},
      {"Savetopds1", {QKeySequence::Save}, Qt::WindowShortcut},
      {"Exit1", {QKeySequence(Qt::CTRL | Qt::Key_Q)}, Qt::WindowShortcut},
      {"Acquire1", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)}, Qt::WindowShortcut},
      // Undo and redo reach the project from its other windows too; a focused text field
      // still takes them for its own text first.
      {"Undo1", {QKeySequence(Qt::CTRL | Qt::Key_Z)}, Qt::ApplicationShortcut},
      {"Redo1",
       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
       Qt::ApplicationShortcut},
      {"Delete2", {QKeySequence(Qt::Key_Delete)}, Qt::WindowShortcut},
      // Ctrl+= is the same key as Ctrl++ on keyboards where "+" needs Shift.
      {"ZoomIn1",
       {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
       Qt::WindowShortcut},
      {"ZoomOut1", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, Qt::WindowShortcut},
  };
  for (const auto& shortcut : shortcuts) {
    auto* action = menuBar()->findChild<QAction*>(shortcut.item);
    // The first key of a list is the one the menu displays, so Redo shows Ctrl+Shift+Z while
    // Ctrl+Y works as well.
    action->setShortcuts(shortcut.keys);
    action->setShortcutContext(shortcut.context);
  }
  // The bar and the menus are separate groups, so a letter may occur once in each. findChildren
  // searches at depth, which brings in submenus too.
  mnemonics::Refresh(menuBar());
  for (QMenu* menu : findChildren<QMenu*>()) mnemonics::Refresh(menu);
}

// The kind selected last decides what is deleted. It is read when the command runs, and with
// nothing selected the command does nothing.
void MainWindow::DeleteSelected() {
  RunCommand([this] {
    switch (lastSelected_) {
      case Selected::Page:
        project_.DeletePage();
        break;
      case Selected::Image:
        project_.DeleteImage();
        break;
      case Selected::Label:
        project_.DeleteTextLabel();
        break;
      case Selected::Nothing:
        break;
    }
  });
}

// The current percentage is read inside the command, so repeated steps build on the zoom the
// previous one left.
void MainWindow::StepZoom(bool in) {
  RunCommand([this, in] { project_.ChangeZoom(SteppedZoom(project_.ZoomPercent(), in)); });
}
