#pragma once
// Keeps the work of a running program on disk so that a crash, a kill or a careless close
// loses nothing: one folder per running program, locked for as long as it runs, holding
// every pool picture as its JPEG bytes (written and flushed when it enters the pool) and the
// project's structure, kept after every change.
//
// The structure is a snapshot plus a journal. Every change appends one record to the
// journal, describing the operation as its undo command does ("Operation", "Parameters";
// "Undone" for an undo) and holding the records it changed as they are after it
// (the pages, placed images, labels and pool entries by index, the counts, the zoom, the
// selection and the export options when they changed), written before the change returns
// and flushed to the disk by the journal's own thread right after; replaying them over the snapshot gives the project exactly. Once the journal outgrows the
// snapshot, the whole project is written as a new snapshot and a fresh journal begins.
//
// Snapshots go alternately into two slots, each written to a temporary file, flushed and
// renamed over its slot, each with its own journal; the older slot and its journal lead up
// to the newer slot, so a newer slot that is damaged is passed over without losing a change.
// Every snapshot and record carries a sequence number and a checksum; reading stops at the
// first record that was cut off or damaged.
//
// Folder layout: lock (QLockFile), slot-0.json and journal-0.log, slot-1.json and
// journal-1.log, pictures/<n>.jpg.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "editor/Options.h"
#include "editor/ProjectRecords.h"
#include "editor/SessionFiles.h"

class Project;

// The structure of a project as kept in a session, pictures resolved.
struct TSessionContent {
  std::vector<PageRecord> Pages;
  std::vector<PlacedImageRecord> Images;
  std::vector<TextLabelRecord> Labels;
  std::vector<PoolEntry> Pool;
  int Zoom = 20;
  int CurrentPage = -1;
  int CurrentImage = -1;
  int CurrentLabel = -1;
  TOptions Options;
  bool Saved = false;    // the last change was exported
  QDateTime Changed;     // when the snapshot was written
  QStringList Problems;  // what could not be restored, one sentence each

  int AlivePages() const;
  int PoolPictures() const;  // alive pool entries holding a picture
  bool HoldsWork() const { return !Saved && (AlivePages() > 0 || PoolPictures() > 0); }
};

// A session folder left by a program that no longer runs.
struct TStaleSession {
  QString Folder;
  TSessionContent Content;
};

class TSessionStore : public QObject {
  Q_OBJECT

 public:
  // AppLocalDataLocation + "/sessions".
  static QString DefaultRoot();

  // Creates and locks a new session folder under `root`. A folder that cannot be made or
  // locked leaves the store inactive with Error() saying why; the program runs on without.
  explicit TSessionStore(const QString& root);
  ~TSessionStore() override;

  bool Active() const { return active_; }
  QString Folder() const { return folder_; }
  // The first failure to keep the session, empty while all went well.
  QString Error() const { return error_; }

  // Follows the project's changes from now on; options are the ones the export reads.
  void Watch(Project& project, const TOptions& options);
  // While paused, changes are not kept; resuming keeps the project as it is then.
  void SetPaused(bool paused);
  // Writes the pool pictures not written yet and a journal record of what changed since the
  // last one (nothing when nothing did); `operation` names the change. Returns false on a
  // failure (Error() then tells it); the program goes on in memory.
  bool Keep(const QString& operation = QString());
  // The options were edited: kept like a change of the project (unless paused), without
  // counting as unsaved work.
  void OptionsEdited();
  // Writes the whole project as a new snapshot and starts its journal afresh.
  bool Compact();
  // The export wrote the project as it is now.
  void MarkSaved();
  // A normal close: deletes the folder when nothing unsaved is left, else marks the
  // snapshot "closed with unsaved work" and keeps it.
  void CloseNormally();

  // The session folders under `root` whose program is no longer running and that hold
  // unsaved work, newest first. Folders without work are deleted on the way.
  static std::vector<TStaleSession> FindStale(const QString& root);
  // Reads a session folder: everything complete is returned, Problems names the rest.
  static TSessionContent Load(const QString& folder);
  static void Discard(const QString& folder);

  // A picture's JPEG bytes written to the session folder and flushed ahead of its pool entry,
  // off the window's thread (by an import's reader, which holds them already encoded). When
  // a pool entry with these very bytes (the same buffer, moved into the pool) is kept, the
  // file becomes that picture's and is not written again. The handle must be dropped before
  // the store, once the picture is in the pool or will not come; a file not taken by then is
  // removed. Safe on any thread; empty when the store is inactive or the write failed (the
  // picture is then written and any failure reported when it enters the pool).
  class TAheadFile;
  using TWrittenAhead = std::shared_ptr<const TAheadFile>;
  TWrittenAhead WriteAhead(const TJPEGImage& jpeg);
  // The pictures kept from files written ahead (for tests).
  int PicturesTakenAhead() const { return takenAhead_; }

  // The snapshot of the project as it would be written (for measuring and for tests).
  QByteArray Snapshot(bool saved, const QString& state);
  // The bytes the current journal holds.
  qint64 JournalBytes() const { return journal_.Bytes(); }

 signals:
  // Keeping the session failed for the first time; `message` says what and why.
  void Failed(const QString& message);

 private:
  struct TKeptState;
  QJsonObject CommandAt(int index);
  bool KeepAbout(const QJsonObject& about);
  int PictureId(const TProjectPicture& picture);
  bool TakeAhead(int id, const TJPEGImage& jpeg);
  void DropAhead(const void* key, quint64 serial);
  bool WritePicture(int id, const TProjectPicture& picture);
  bool WritePictures();
  TKeptState Capture();
  QJsonArray PicturesJson(bool all) const;
  void MarkListed();
  QByteArray SnapshotOf(const TKeptState& kept, bool saved, const QString& stateName);
  QByteArray RecordOf(const TKeptState& now, const QJsonObject& about) const;
  bool Append(const TKeptState& now, const QJsonObject& about);
  bool Compact(const QJsonObject& about, const QString& stateName);
  bool WriteSnapshot(TKeptState kept, const QString& stateName, qint64 sequence);
  void Fail(const QString& message);

  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  std::atomic<bool> active_ = false;
  QString error_;
  Project* project_ = nullptr;
  const TOptions* options_ = nullptr;
  // The pictures kept, by the address of their source; the copies keep the sources alive so
  // that an address is never reused for another picture.
  std::unordered_map<const void*, int> ids_;
  std::vector<TProjectPicture> pictures_;
  std::vector<bool> written_;
  std::vector<QString> hashes_;  // of each picture's bytes, once written
  std::vector<bool> listed_;     // named in a snapshot or record already
  // The project as the session holds it now, to tell what the next change changed.
  std::unique_ptr<TKeptState> kept_;
  session::TJournalFile journal_;
  qint64 sequence_ = 0;    // of the last snapshot or record written
  qint64 generation_ = 0;  // snapshots written: the slot and journal in use are generation_ % 2
  qint64 compactAt_ = 0;  // the journal's size that calls for a new snapshot
  bool mustCompact_ = false;  // a record could not be appended: the journal goes on anew
  // Pictures written ahead and not taken yet, by the address of their bytes.
  struct TAhead {
    quint64 Serial = 0;
    qsizetype Size = 0;
    QString Hash;
  };
  std::mutex aheadMutex_;
  std::condition_variable aheadDone_;
  std::unordered_map<const void*, TAhead> ahead_;  // guarded by aheadMutex_, as the next three
  quint64 aheadSerial_ = 0;
  int writingAhead_ = 0;
  bool closing_ = false;
  int takenAhead_ = 0;
  int undoIndex_ = 0;
  bool saved_ = false;
  bool paused_ = false;
};
