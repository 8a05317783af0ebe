#include "editor/ui/WindowLanguage.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QWidget>

#include "base/Exception.h"
#include "editor/ui/Mnemonics.h"

namespace {

using TSetter = std::function<void(const QString&)>;

bool InLayout(const QWidget* control) {
  const QWidget* parent = control->parentWidget();
  return parent != nullptr && parent->layout() != nullptr &&
         parent->layout()->indexOf(control) >= 0;
}

// Labels size themselves to their text, as they did to their layout text, unless a layout or
// word wrapping decides their size.
void SetLabelText(QLabel* label, const QString& text) {
  label->setText(text);
  if (!InLayout(label) && !label->wordWrap()) label->adjustSize();
}

// Check boxes are sized to their box and text, so that a longer text is not cut off and a
// shorter one leaves no clickable space beside it.
void SetButtonText(QAbstractButton* button, const QString& text) {
  button->setText(text);
  if (qobject_cast<QCheckBox*>(button) != nullptr && !InLayout(button)) button->adjustSize();
}

TSetter CaptionSetter(QObject* object) {
  if (auto* label = qobject_cast<QLabel*>(object)) {
    return [label](const QString& text) { SetLabelText(label, text); };
  }
  if (auto* button = qobject_cast<QAbstractButton*>(object)) {
    return [button](const QString& text) { SetButtonText(button, text); };
  }
  return {};
}

TSetter HintSetter(QObject* object) {
  if (auto* widget = qobject_cast<QWidget*>(object)) {
    return [widget](const QString& text) { widget->setToolTip(text); };
  }
  return {};
}

// A new caption may take another's mnemonic, so its whole group gets them afresh.
void RefreshMnemonicsOf(QAction* action) {
  for (QObject* shownIn : action->associatedObjects()) {
    if (auto* menu = qobject_cast<QMenu*>(shownIn)) mnemonics::Refresh(menu);
  }
}

TSetter MenuSetter(QObject* object) {
  if (auto* menu = qobject_cast<QMenu*>(object)) {
    return [menu](const QString& text) {
      menu->setTitle(text);
      if (auto* bar = qobject_cast<QMenuBar*>(menu->parentWidget())) mnemonics::Refresh(bar);
    };
  }
  return {};
}

TSetter MenuItemSetter(QObject* object) {
  if (auto* action = qobject_cast<QAction*>(object)) {
    return [action](const QString& text) {
      action->setText(text);
      RefreshMnemonicsOf(action);
    };
  }
  return {};
}

// "-" keeps the item a separator, with no text (styles draw a separator's text as a section
// title); any other text makes it an ordinary item showing that text.
TSetter SeparatorItemSetter(QObject* object) {
  if (auto* action = qobject_cast<QAction*>(object)) {
    return [action](const QString& text) {
      const bool separator = text == QStringLiteral("-");
      action->setSeparator(separator);
      action->setText(separator ? QString() : text);
      RefreshMnemonicsOf(action);
    };
  }
  return {};
}

// The tab control a page is shown in (the page sits inside the control's page stack).
QTabWidget* TabControlOf(QWidget* page) {
  for (QWidget* above = page->parentWidget(); above != nullptr; above = above->parentWidget()) {
    auto* tabs = qobject_cast<QTabWidget*>(above);
    if (tabs != nullptr && tabs->indexOf(page) >= 0) return tabs;
  }
  return nullptr;
}

TSetter TabCaptionSetter(QObject* object) {
  auto* page = qobject_cast<QWidget*>(object);
  if (page == nullptr || TabControlOf(page) == nullptr) return {};
  return [page](const QString& text) {
    if (QTabWidget* tabs = TabControlOf(page)) tabs->setTabText(tabs->indexOf(page), text);
  };
}

struct KindSetter {
  TTargetKind kind;
  TSetter (*setterFor)(QObject* object);
};

constexpr KindSetter kKindSetters[] = {
    {tkCaption, CaptionSetter},
    {tkHint, HintSetter},
    {tkMenu, MenuSetter},
    {tkMenuItem, MenuItemSetter},
    {tkSeparatorItem, SeparatorItemSetter},
    {tkTabCaption, TabCaptionSetter},
};

const char* WindowName(TLanguageWindow window) {
  static constexpr const char* kNames[] = {
      "no window",         "the main window", "the options window", "the page-properties window",
      "the images window", "the info window", "the donation window"};
  return kNames[window];
}

}  // namespace

void TWindowLanguage::SetWindow(TLanguageWindow window, QWidget* widget) {
  windows_.at(window) = widget;
}

QWidget* TWindowLanguage::Window(TLanguageWindow window) const {
  return windows_.at(window);
}

std::function<void(const QString&)> TWindowLanguage::Resolve(const TLanguageTarget& target) const {
  QWidget* window = Window(target.window);
  if (window == nullptr) return {};
  if (target.kind == tkWindowTitle) {
    return [window](const QString& text) { window->setWindowTitle(text); };
  }
  for (const KindSetter& entry : kKindSetters) {
    if (entry.kind != target.kind) continue;
    // Names are unique within a window in practice; the first control of the right sort wins.
    for (QObject* candidate : window->findChildren<QObject*>(target.objectName)) {
      if (TSetter setter = entry.setterFor(candidate)) return setter;
    }
  }
  return {};
}

void TWindowLanguage::SetText(const TLanguageTarget& target, const QString& text) {
  if (Window(target.window) == nullptr) return;
  const TSetter setter = Resolve(target);
  if (!setter) {
    throw Exception("Language line " + std::to_string(target.line) + " has no control \"" +
                    target.objectName.toStdString() + "\" in " + WindowName(target.window));
  }
  setter(text);
}
