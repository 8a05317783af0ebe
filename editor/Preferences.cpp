/*
 * Moves four options and the file dialogs' last folders between memory and an INI file, with
 * QSettings doing the parsing and writing. ReadPreferences and WritePreferences use the same keys,
 * so what one stores the other finds. Setters only hand values to QSettings; Save forces them to
 * disk and turns a failure into an exception.
 */
#include "editor/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "base/Exception.h"
#include "editor/ProgramFolder.h"

namespace {

// These texts are the stored format: after a rename, values saved under the old key are no longer
// read.
const QString kPageResolution = QStringLiteral("Page/Resolution");
const QString kOcr = QStringLiteral("Ocr/Enabled");
const QString kOcrLanguages = QStringLiteral("Ocr/Languages");
const QString kOcrOrientation = QStringLiteral("Ocr/DetectOrientation");

QString FolderKey(TFileDialog dialog) {
  switch (dialog) {
    case TFileDialog::OpenPicture:
      return QStringLiteral("Folders/OpenPicture");
    case TFileDialog::SavePdf:
      return QStringLiteral("Folders/SavePdf");
    case TFileDialog::SavePicture:
      return QStringLiteral("Folders/SavePicture");
  }
  // Dialogs the switch does not name share this one remembered folder.
  return QStringLiteral("Folders/Other");
}

// QSettings tells only that writing failed; the file system tells why.
std::string WriteFailureReason(const QString& fileName) {
  // Append keeps the probe from truncating a file that already holds preferences.
  QFile probe(fileName);
  if (!probe.open(QIODevice::ReadWrite | QIODevice::Append))
    return probe.errorString().toStdString();
  return "The folder \"" + QFileInfo(fileName).absolutePath().toStdString() +
         "\" does not accept the file.";
}

}  // namespace

TPreferences::TPreferences(const QString& fileName)
    : settings_(std::make_unique<QSettings>(fileName, QSettings::IniFormat)) {
  // Where no temporary file can be made beside it, the file is written in place.
  settings_->setAtomicSyncRequired(false);
}

// Defined here because unique_ptr needs the complete QSettings type, which the header only
// declares.
TPreferences::~TPreferences() = default;

QString TPreferences::FileName() const {
  return settings_->fileName();
}

QVariant TPreferences::Value(const QString& key, const QVariant& fallback) const {
  return settings_->value(key, fallback);
}

void TPreferences::SetValue(const QString& key, const QVariant& value) {
  // Skipping an equal value leaves QSettings with no change to write.
  if (settings_->value(key) == value) return;
  settings_->setValue(key, value);
}

void TPreferences::Save() {
  // sync() returns nothing, so status() has to be asked afterwards.
  settings_->sync();
  if (settings_->status() == QSettings::NoError) return;
  throw Exception("Cannot create file \"" + FileName().toStdString() + "\". " +
                  WriteFailureReason(FileName()));
}

QString PreferencesFileName() {
  return ProgramFolder() + QStringLiteral("preferences.ini");
}

QString PreferencesFileBeside(const QString& settingsFile) {
  return QFileInfo(settingsFile).absoluteDir().filePath(QStringLiteral("preferences.ini"));
}

void ReadPreferences(const TPreferences& preferences, TOptions& options) {
  // The option's current value is the fallback, so a key absent from the file leaves that option
  // as it was.
  options.PageResolution = preferences.Value(kPageResolution, options.PageResolution).toString();
  options.Ocr = preferences.Value(kOcr, options.Ocr).toBool();
  options.OcrLanguages = preferences.Value(kOcrLanguages, options.OcrLanguages).toString();
  options.OcrOrientation = preferences.Value(kOcrOrientation, options.OcrOrientation).toBool();
}

void WritePreferences(TPreferences& preferences, const TOptions& options) {
  preferences.SetValue(kPageResolution, options.PageResolution);
  preferences.SetValue(kOcr, options.Ocr);
  preferences.SetValue(kOcrLanguages, options.OcrLanguages);
  preferences.SetValue(kOcrOrientation, options.OcrOrientation);
}

QString LastFolder(const TPreferences& preferences, TFileDialog dialog) {
  // An absent key gives an invalid QVariant, whose text is empty.
  return preferences.Value(FolderKey(dialog)).toString();
}

void SetLastFolder(TPreferences& preferences, TFileDialog dialog, const QString& folder) {
  preferences.SetValue(FolderKey(dialog), folder);
}
