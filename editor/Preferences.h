#pragma once
// "preferences.ini": what the fourteen lines of "settings.ini" cannot hold (the page
// resolution, the file dialogs' last folders, and what later features keep there), as keys of
// an INI file beside it. A reader that knows only "settings.ini" never looks at it, and keys
// this program does not know are kept when it writes the file.
#include <QString>
#include <QVariant>
#include <memory>

#include "editor/Dialogs.h"
#include "editor/Options.h"

class QSettings;

class TPreferences {
 public:
  // Reads fileName when it exists; a missing or unreadable file gives no values.
  explicit TPreferences(const QString& fileName);
  ~TPreferences();
  TPreferences(const TPreferences&) = delete;
  TPreferences& operator=(const TPreferences&) = delete;

  QString FileName() const;
  // Keys are "Section/Name".
  QVariant Value(const QString& key, const QVariant& fallback = {}) const;
  void SetValue(const QString& key, const QVariant& value);

  // Writes the values when any changed, through a temporary file that replaces the old one
  // once complete (in place only where the folder refuses new files). Throws Exception
  // "Cannot create file "NAME". REASON" when it cannot be written; the old file stays then.
  void Save();

 private:
  std::unique_ptr<QSettings> settings_;
};

// ProgramFolder() + "preferences.ini".
QString PreferencesFileName();
// "preferences.ini" in the folder of settingsFile.
QString PreferencesFileBeside(const QString& settingsFile);

// The options kept in the preferences: the page resolution (a text, as typed) and text
// recognition.
void ReadPreferences(const TPreferences& preferences, TOptions& options);
void WritePreferences(TPreferences& preferences, const TOptions& options);

// The folder a file dialog showed last, kept across runs; empty when none is known.
QString LastFolder(const TPreferences& preferences, TFileDialog dialog);
void SetLastFolder(TPreferences& preferences, TFileDialog dialog, const QString& folder);
