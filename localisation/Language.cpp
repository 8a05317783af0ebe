/*
 * Picks the interface language, remembers the choice on disk and hands its texts out. A name, from
 * lang.ini at start-up or from the caller later, is recorded first, then resolved to a file whose
 * lines replace the current ones, and finally the target table is walked. That walk and later
 * single-line lookups read the same line list, so a file must be loaded before either works.
 */
#include "localisation/Language.h"

#include <QFileInfo>
#include <QSaveFile>

#include "localisation/Errors.h"
#include "localisation/LanguageFile.h"
#include "localisation/SystemCodePage.h"
#include "localisation/TextLines.h"

namespace {

const QString kDefaultLanguage = QStringLiteral("English");

QString WithTrailingSlash(const QString& folder) {
  return folder.endsWith(u'/') ? folder : folder + u'/';
}

struct PoolCaptionSlot {
  const char* objectName;
  QString TPoolButtonCaptions::*caption;
};

// The names must match the pool entries of LanguageTargets() exactly, case included; a name not
// found here sets no caption.
constexpr PoolCaptionSlot kPoolCaptionSlots[] = {
    {"SaveButton", &TPoolButtonCaptions::SaveButton},
    {"DeleteButton", &TPoolButtonCaptions::DeleteButton},
    {"PlaceButton", &TPoolButtonCaptions::PlaceButton},
    {"RotateButton", &TPoolButtonCaptions::RotateButton},
};

}  // namespace

TLanguage::TLanguage(const QString& programFolder, const QString& languagesFolder)
    : programFolder_(WithTrailingSlash(programFolder)),
      languagesFolder_(WithTrailingSlash(languagesFolder)) {}

void TLanguage::InitLanguage(TLanguageSink& sink) {
  lines_.clear();
  const QString iniPath = LangIniPath();
  // A folder in its place is taken as no file; lang.ini cannot be written then.
  if (!QFileInfo::exists(iniPath) || QFileInfo(iniPath).isDir()) {
    LoadLanguage(kDefaultLanguage, sink);
    return;
  }
  try {
    CheckSmallRegularFile(iniPath);
  } catch (const Exception&) {
    // Refused, and told; the program goes on in the default language and leaves the file
    // alone: writing through it could replace a device.
    lines_ = ReadLanguageFile(LanguageFilePath(kDefaultLanguage));
    ApplyLanguage(sink);
    throw;
  }
  // Decoded by the system code page, the counterpart of the encoding in WriteLangIni, so a
  // byte-order mark is not looked for.
  const QStringList ini = SplitTextLines(DecodeSystemText(ReadFileBytes(iniPath)));
  if (ini.isEmpty()) throw EListError(0);
  // This also writes lang.ini again with just this name, so any further lines in it are dropped.
  LoadLanguage(ini.first(), sink);
}

void TLanguage::LoadLanguage(const QString& name, TLanguageSink& sink) {
  WriteLangIni(name);
  const QString path = LanguageFilePath(name);
  lines_ = ReadLanguageFile(path);
  // Taken from the resolved path, so a fallback shows as "English"; only the last extension goes,
  // and "A.b.txt" gives "A.b".
  loadedName_ = QFileInfo(path).completeBaseName();
  ApplyLanguage(sink);
}

void TLanguage::ApplyLanguage(TLanguageSink& sink) {
  for (const TLanguageTarget& target : LanguageTargets()) {
    QString text = LanguageLine(target.line);
    if (PassesThroughCodePage(target.kind)) text = ThroughSystemCodePage(text);
    switch (target.kind) {
      case tkNotShown:
        break;
      case tkPoolButtonCaption:
        SetPoolButtonCaption(target.objectName, text);
        break;
      default:
        sink.SetText(target, text);
        break;
    }
  }
}

QString TLanguage::LanguageLine(int n) const {
  if (n < 0 || n >= lines_.size()) throw EListError(n);
  return lines_[n];
}

QString TLanguage::CodePageLanguageLine(int n) const {
  return ThroughSystemCodePage(LanguageLine(n));
}

void TLanguage::WriteLangIni(const QString& name) const {
  const QString path = LangIniPath();
  CheckWritableRegularFile(path);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw EFileCreateError(path, file.errorString());
  // The result needs no check here: QSaveFile remembers a failed write and commit() then returns
  // false, leaving the old file in place.
  file.write(EncodeSystemText(name) + "\r\n");
  if (!file.commit()) throw EFileCreateError(path, file.errorString());
}

QString TLanguage::LanguageFilePath(const QString& name) const {
  const QString chosen = languagesFolder_ + name + QStringLiteral(".txt");
  // A folder of that name does not count. The fallback is not checked, so a missing English.txt
  // surfaces as EFileOpenError when it is read.
  if (QFileInfo(chosen).isFile()) return chosen;
  return languagesFolder_ + kDefaultLanguage + QStringLiteral(".txt");
}

void TLanguage::SetPoolButtonCaption(const QString& objectName, const QString& text) {
  for (const PoolCaptionSlot& slot : kPoolCaptionSlots) {
    if (objectName == QLatin1String(slot.objectName)) poolCaptions_.*slot.caption = text;
  }
}
