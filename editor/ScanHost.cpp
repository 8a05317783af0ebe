/*
 * Gives scanning code its access to the editor: prompts and messages go to the dialogs, pool
 * entries and pages to the project, the source name to the session. Text is converted between
 * QString and std::string on the way. The number AppendEmptyPoolEntry returns identifies the entry
 * for LoadPoolEntry and PlaceOnNewPage.
 */
#include "editor/ScanHost.h"

#include <QFile>
#include <utility>

#include "editor/Dialogs.h"
#include "editor/IntegerText.h"
#include "editor/ProgramFolder.h"
#include "editor/Project.h"
#include "editor/Settings.h"
#include "localisation/LanguageTable.h"

TScanHost::TScanHost(Project& project, TSessionValues& session, TDialogs& dialogs,
                     TLanguageLine languageLine, TProModeQuery proMode)
    : project_(project),
      session_(session),
      dialogs_(dialogs),
      languageLine_(std::move(languageLine)),
      proMode_(std::move(proMode)) {}

bool TScanHost::AskScanCount(int& count) {
  QString value = QStringLiteral("1");
  if (!dialogs_.InputPrompt(languageLine_(kLineScanCountTitle), languageLine_(kLineScanCountPrompt),
                            languageLine_(kLinePromptOk), languageLine_(kLinePromptCancel),
                            value)) {
    // Cancelling leaves count as the caller set it.
    return false;
  }
  count = StrToInt(value);
  return true;
}

void TScanHost::ShowMessage(const std::string& text) {
  dialogs_.ShowMessage(QString::fromStdString(text));
}

void TScanHost::ShowError(const std::string& text) {
  dialogs_.ShowError(QString::fromStdString(text));
}

int TScanHost::AppendEmptyPoolEntry() {
  return project_.AppendPoolEntry();
}

void TScanHost::LoadPoolEntry(int entry) {
  // The leading :: picks the free function; unqualified, the name would find the member, which
  // returns an encoded std::string.
  project_.LoadPoolPicture(entry, ::ProgramFolder());
}

void TScanHost::PlaceOnNewPage(int entry) {
  project_.PlaceOnNewPage(entry);
}

std::string TScanHost::SourceName() const {
  // Uses the local 8-bit encoding, as SetSourceName does, so a name that encoding can hold
  // survives the round trip.
  return session_.SourceName.toLocal8Bit().toStdString();
}

void TScanHost::SetSourceName(const std::string& name) {
  session_.SourceName = QString::fromLocal8Bit(name);
}

std::string TScanHost::ProgramFolder() const {
  return QFile::encodeName(::ProgramFolder()).toStdString();
}

std::string TScanHost::CompressionText() const {
  return project_.Options().Compression.toStdString();
}

bool TScanHost::ShowScanInterface() const {
  return project_.Options().ShowScanInterface;
}
