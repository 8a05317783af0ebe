/*
 * Sets up the editor's windows around one language object, so that tests can switch languages and
 * read back the texts on screen. StartUp creates the windows and registers them with the sink
 * through which the language object reaches them; it must run before ChooseLanguage or PoolButton,
 * which use those windows. The free functions below supply the other two ends of a test: they
 * write language files in a chosen encoding, and they look up what a given target currently shows.
 */
#include "tests/editor/ui/LanguageWindows.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <map>
#include <tuple>

#include "editor/Project.h"
#include "editor/ui/CommandEdge.h"
#include "editor/ui/DonationWindow.h"
#include "editor/ui/ImagesWindow.h"
#include "editor/ui/InfoWindow.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/Mnemonics.h"
#include "editor/ui/OptionsWindow.h"
#include "editor/ui/PagePropertiesWindow.h"
#include "editor/ui/UiTexts.h"
#include "localisation/SystemCodePage.h"

namespace uitest {

namespace {

QString PathText(const fs::path& path) {
  return QString::fromStdString(path.string());
}

// Tests never start a browser.
void IgnoreUrl(const QUrl&) {}

// Works on 16-bit units, so a surrogate pair keeps its order and only the bytes inside a unit
// change places. U+00E4 becomes E4 00 in little-endian order and 00 E4 in big-endian order.
QByteArray Utf16(const QString& text, bool littleEndian) {
  QByteArray bytes;
  for (QChar unit : text) {
    const char low = static_cast<char>(unit.unicode() & 0xFF);
    const char high = static_cast<char>(unit.unicode() >> 8);
    bytes.append(littleEndian ? low : high);
    bytes.append(littleEndian ? high : low);
  }
  return bytes;
}

// Searches all levels below the window and takes the first match. Null is returned without a
// message, so the caller decides what a missing object means.
template <typename T>
T* Named(QWidget* window, const QString& name) {
  for (T* found : window->findChildren<T*>(name)) return found;
  return nullptr;
}

// An empty optional means that neither a label nor a button has this name, which differs from a
// control whose text is empty.
std::optional<QString> CaptionText(QWidget* window, const QString& name) {
  if (auto* label = Named<QLabel>(window, name)) return label->text();
  if (auto* button = Named<QAbstractButton>(window, name)) return button->text();
  return std::nullopt;
}

// The text of a tab belongs to the QTabWidget, not to the page, so the tab widget containing the
// page is looked up first. indexOf gives -1 for a page it does not hold.
std::optional<QString> TabText(QWidget* window, const QString& name) {
  auto* page = Named<QWidget>(window, name);
  if (page == nullptr) return std::nullopt;
  for (auto* tabs : window->findChildren<QTabWidget*>()) {
    if (tabs->indexOf(page) >= 0) return tabs->tabText(tabs->indexOf(page));
  }
  return std::nullopt;
}

}  // namespace

LanguageWindows::LanguageWindows()
    : language_(std::make_unique<TLanguage>(PathText(Folder()), PathText(LanguagesFolder()))),
      texts_(std::make_unique<UiTexts>(*language_)),
      project_(std::make_unique<Project>(optionValues_)) {
  // Succeeds if the folder is already there, but creates only the last level, so the parent folder
  // must exist.
  fs::create_directory(LanguagesFolder());
}

LanguageWindows::~LanguageWindows() = default;

void LanguageWindows::StartUp() {
  main_ = std::make_unique<MainWindow>(*project_, Dialogs, *texts_);
  sink_.SetWindow(lwMain, main_.get());
  options_ = std::make_unique<OptionsWindow>(optionValues_, PathText(LanguagesFolder()));
  // The name is captured by reference, so the inner action has to run before this callback
  // returns.
  options_->LanguageChosen = [this](const QString& name) {
    RunAtCommandEdge(Dialogs, [this, &name] { language_->LoadLanguage(name, sink_); });
  };
  sink_.SetWindow(lwOptions, options_.get());
  images_ = std::make_unique<ImagesWindow>(*project_, Dialogs, *texts_);
  sink_.SetWindow(lwImages, images_.get());
  pageProperties_ = std::make_unique<PagePropertiesWindow>(*project_, Dialogs);
  sink_.SetWindow(lwPageProperties, pageProperties_.get());
  info_ = std::make_unique<InfoWindow>(IgnoreUrl);
  sink_.SetWindow(lwInfo, info_.get());
  // InitLanguage comes last, when all six windows are known to the sink. Creating the donation
  // window inside the same action means that an exception there leaves InitLanguage uncalled.
  RunAtCommandEdge(Dialogs, [this] {
    donation_ = std::make_unique<DonationWindow>(IgnoreUrl);
    sink_.SetWindow(lwDonation, donation_.get());
    language_->InitLanguage(sink_);
  });
}

std::optional<std::string> LanguageWindows::LangIniContent() const {
  if (!fs::is_regular_file(LangIni())) return std::nullopt;
  return testsupport::ReadFile(LangIni());
}

void LanguageWindows::ChooseLanguage(const QString& name) {
  options_->show();
  // qFatal ends the whole test program, not just the current test, because nothing after a failed
  // choice would be meaningful.
  if (!QTest::qWaitForWindowExposed(options_.get())) qFatal("the options window was not shown");
  for (auto* entry : options_->findChildren<QRadioButton*>()) {
    if (entry->text() == name) {
      QTest::mouseClick(entry, Qt::LeftButton);
      return;
    }
  }
  qFatal("the options window offers no language %s", qPrintable(name));
}

// Looks for the button only below its row, so the same button name can occur in several rows.
// Entry 2 is searched in "Row2"; a missing row or button gives null.
QPushButton* LanguageWindows::PoolButton(int entry, const char* name) const {
  QWidget* row = images_->findChild<QWidget*>(QStringLiteral("Row%1").arg(entry));
  return row == nullptr ? nullptr : row->findChild<QPushButton*>(QString::fromLatin1(name));
}

QStringList MarkedLines(const QString& marker, int count) {
  QStringList lines;
  for (int i = 0; i < count; ++i) lines << QStringLiteral("%1 %2").arg(marker).arg(i);
  return lines;
}

// The ending is separate from the line end, so a file can stop with or without a final line break:
// lines a and b with "\n" and an empty ending give "a\nb". Only the Unicode encodings start with a
// byte order mark.
QByteArray LanguageFileBytes(const QStringList& lines, TEncoding encoding, const QString& lineEnd,
                             const QString& ending) {
  const QString text = lines.join(lineEnd) + ending;
  switch (encoding) {
    case TEncoding::Utf16LittleEndian:
      return QByteArray("\xFF\xFE") + Utf16(text, true);
    case TEncoding::Utf16BigEndian:
      return QByteArray("\xFE\xFF") + Utf16(text, false);
    case TEncoding::Utf8WithMark:
      return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TEncoding::SystemCodePage:
      return EncodeSystemText(text);
  }
  return {};
}

// Takes the name without its extension. UTF-8 with a mark keeps the content independent of the
// system's code page.
void WriteLanguage(const LanguageWindows& windows, const QString& name, const QStringList& lines) {
  const QByteArray bytes = LanguageFileBytes(lines, TEncoding::Utf8WithMark);
  testsupport::WriteFile(windows.LanguagesFolder() / (name.toStdString() + ".txt"),
                         bytes.toStdString());
}

// An empty optional means that the object was not found or that this kind of target cannot be read
// here. Menu and action texts pass through mnemonics::Plain, while captions and tab texts are
// returned as they stand.
std::optional<QString> ShownText(QWidget* window, const TLanguageTarget& target) {
  const QString& name = target.objectName;
  switch (target.kind) {
    case tkWindowTitle:
      return window->windowTitle();
    case tkCaption:
      return CaptionText(window, name);
    case tkHint:
      if (auto* control = Named<QWidget>(window, name)) return control->toolTip();
      return std::nullopt;
    case tkMenu:
      if (auto* menu = Named<QMenu>(window, name)) return mnemonics::Plain(menu->title());
      return std::nullopt;
    case tkMenuItem:
      if (auto* action = Named<QAction>(window, name)) return mnemonics::Plain(action->text());
      return std::nullopt;
    case tkSeparatorItem:
      // A separator shows no text; the language files write it as "-".
      if (auto* action = Named<QAction>(window, name)) {
        if (!action->isSeparator()) return mnemonics::Plain(action->text());
        // A separator that does carry text gets a description instead of "-", so a comparison with
        // the language file fails and shows the text.
        return action->text().isEmpty() ? QStringLiteral("-") : "separator with text " + action->text();
      }
      return std::nullopt;
    case tkTabCaption:
      return TabText(window, name);
    case tkNotShown:
    case tkPoolButtonCaption:
      break;
  }
  return std::nullopt;
}

// When several targets share window, object and kind, the last one wins but keeps the place of the
// first: A, B, A' gives A', B. The kind is part of the key, so the caption and the hint of one
// control both remain.
std::vector<TLanguageTarget> FinalTargets() {
  std::map<std::tuple<int, QString, int>, size_t> position;
  std::vector<TLanguageTarget> targets;
  for (const TLanguageTarget& target : LanguageTargets()) {
    if (target.kind == tkNotShown || target.kind == tkPoolButtonCaption) continue;
    const auto key = std::make_tuple(int{target.window}, target.objectName, int{target.kind});
    // The current size is the index the target will get if it is new; otherwise emplace leaves the
    // map alone and returns the earlier index.
    const auto [found, added] = position.emplace(key, targets.size());
    if (added) {
      targets.push_back(target);
    } else {
      targets[found->second] = target;
    }
  }
  return targets;
}

}  // namespace uitest
