#pragma once
// The active interface language: its lines, the pool button captions, and the choice kept
// in "lang.ini".
//
// Errors are thrown as the system's Exception subclasses and leave the state described at
// each call; the caller shows them through the error display (at start-up the donation
// window's creation does, and start-up goes on).
#include <QString>
#include <QStringList>

#include "localisation/LanguageTable.h"

// Receives the texts of an applied language, one target at a time, in table order. The
// window code implements it; pool button captions and unused lines never reach it.
class TLanguageSink {
 public:
  virtual ~TLanguageSink() = default;
  // Sets text on target. An exception thrown here stops the walk like a missing line.
  virtual void SetText(const TLanguageTarget& target, const QString& text) = 0;
};

// Captions for the four buttons of every pool entry created from now on (AddPoolImage);
// entries created earlier keep the captions they were made with.
struct TPoolButtonCaptions {
  QString SaveButton;    // line 2
  QString DeleteButton;  // line 0
  QString PlaceButton;   // line 3
  QString RotateButton;  // line 1
};

class TLanguage {
 public:
  // programFolder holds "lang.ini"; languagesFolder holds the language files (name + ".txt").
  // Both use "/" separators; a missing trailing "/" is added.
  TLanguage(const QString& programFolder, const QString& languagesFolder);

  // Once at start-up: empties LanguageLines, then loads the language named by the first
  // line of "lang.ini", or "English" when there is no such file. An empty "lang.ini" throws
  // EListError(0) and an unreadable one EFileOpenError; nothing is loaded or applied then.
  // Otherwise as LoadLanguage.
  void InitLanguage(TLanguageSink& sink);

  // Records name in "lang.ini" (one line ended by CR LF, replaced atomically), loads
  // name + ".txt" from the languages folder or, when there is no such file, "English.txt",
  // and applies it. The name is recorded even when English is loaded instead.
  // Throws EFileCreateError when "lang.ini" cannot be written: nothing is loaded.
  // Throws EFileOpenError when the language file cannot be read: LanguageLines stays as it
  // was and nothing is applied. Errors of ApplyLanguage pass through.
  void LoadLanguage(const QString& name, TLanguageSink& sink);

  // Sets every target of LanguageTargets() in order from LanguageLines: pool button
  // captions here, everything else through sink. A missing line throws EListError naming
  // it; the targets set before it keep their new texts.
  void ApplyLanguage(TLanguageSink& sink);

  // The lines 0 to at most 71 of the active language; empty until a file has been loaded.
  const QStringList& LanguageLines() const { return lines_; }

  // Line n of the active language. Throws EListError(n) when there is no such line.
  QString LanguageLine(int n) const;

  // Line n after a trip through the system code page, for the prompt texts, the prompt
  // buttons and the line-70 message. Throws as LanguageLine.
  QString CodePageLanguageLine(int n) const;

  const TPoolButtonCaptions& PoolButtonCaptions() const { return poolCaptions_; }

  // The name of the language file loaded last ("English" when the chosen name has no file);
  // empty until one was loaded. Set before the language is applied.
  const QString& LoadedName() const { return loadedName_; }

  QString LangIniPath() const { return programFolder_ + QStringLiteral("lang.ini"); }

 private:
  void WriteLangIni(const QString& name) const;
  QString LanguageFilePath(const QString& name) const;
  void SetPoolButtonCaption(const QString& objectName, const QString& text);

  QString programFolder_;
  QString languagesFolder_;
  QStringList lines_;
  QString loadedName_;
  TPoolButtonCaptions poolCaptions_;
};
