#pragma once
// The program's windows as the start-up creates them, in a program folder of the test's own
// with a "Languages/" folder in it, the language applied to them through the real
// TWindowLanguage, and helpers to write language files and read back what the controls show.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>

#include "editor/Options.h"
#include "editor/ui/WindowLanguage.h"
#include "localisation/Language.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

class DonationWindow;
class ImagesWindow;
class InfoWindow;
class MainWindow;
class OptionsWindow;
class PagePropertiesWindow;
class Project;
class QPushButton;
class UiTexts;

namespace uitest {

namespace fs = std::filesystem;

class LanguageWindows {
 public:
  LanguageWindows();
  ~LanguageWindows();

  fs::path Folder() const { return folder_.Path(); }
  fs::path LanguagesFolder() const { return folder_ / "Languages"; }
  fs::path LangIni() const { return folder_ / "lang.ini"; }

  // Creates the windows in start-up order: main, options (lists the languages folder),
  // images, page properties, info, and the donation window, whose creation runs
  // InitLanguage. An error there goes to the error display and start-up goes on.
  void StartUp();

  QWidget* Window(TLanguageWindow window) const { return sink_.Window(window); }
  OptionsWindow* Options() const { return options_.get(); }
  Project& TheProject() { return *project_; }
  TLanguage& Language() { return *language_; }
  TWindowLanguage& Sink() { return sink_; }

  // What the error display was given, in order.
  QStringList Errors() const { return Dialogs.Texts(TScriptedDialogs::TKind::Error); }
  // The content of "lang.ini"; nothing when it is not a file.
  std::optional<std::string> LangIniContent() const;

  // Clicks the options window's entry for that language, as the user does.
  void ChooseLanguage(const QString& name);
  // The button of a pool entry's row in the images window.
  QPushButton* PoolButton(int entry, const char* name) const;

  TScriptedDialogs Dialogs;

 private:
  testsupport::TempDir folder_;
  TOptions optionValues_;
  std::unique_ptr<TLanguage> language_;
  std::unique_ptr<UiTexts> texts_;
  std::unique_ptr<Project> project_;
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<OptionsWindow> options_;
  std::unique_ptr<ImagesWindow> images_;
  std::unique_ptr<PagePropertiesWindow> pageProperties_;
  std::unique_ptr<InfoWindow> info_;
  std::unique_ptr<DonationWindow> donation_;
  TWindowLanguage sink_;
};

// "<marker> <n>" for n = 0 … count − 1.
QStringList MarkedLines(const QString& marker, int count);

// A language file's bytes: its mark, then the lines joined by lineEnd and followed by ending,
// encoded.
enum class TEncoding { Utf16LittleEndian, Utf16BigEndian, Utf8WithMark, SystemCodePage };
QByteArray LanguageFileBytes(const QStringList& lines, TEncoding encoding,
                             const QString& lineEnd = QStringLiteral("\r\n"),
                             const QString& ending = QString());

// Writes name + ".txt" into the languages folder as UTF-8 with a mark and CR LF line ends.
void WriteLanguage(const LanguageWindows& windows, const QString& name, const QStringList& lines);

// The text the control of target shows, read back from the widget; nothing when the window
// has no such control.
std::optional<QString> ShownText(QWidget* window, const TLanguageTarget& target);

// Every control of the line table once, with the line it ends up showing (later entries win).
std::vector<TLanguageTarget> FinalTargets();

}  // namespace uitest
