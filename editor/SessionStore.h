#pragma once
// Keeps the work of a running program on disk so that a crash, a kill or a careless close
// loses nothing: one folder per running program, locked for as long as it runs, holding
// every pool picture as its JPEG bytes (written and flushed when it enters the pool) and a
// snapshot of the project's structure written after every change.
//
// The snapshot goes alternately into two slot files, each written to a temporary file,
// flushed and renamed over its slot; a slot carries a sequence number and a checksum, so a
// slot that was cut or damaged is passed over and the other one, one change older, is used.
//
// Folder layout: lock (QLockFile), slot-0.json, slot-1.json, pictures/<n>.jpg.
#include <QDateTime>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <unordered_map>
#include <vector>

#include "editor/Options.h"
#include "editor/ProjectRecords.h"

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
  // Writes the pool pictures not written yet and the snapshot. Returns false on a failure
  // (Error() then tells it); the program goes on in memory.
  bool Keep();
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

  // The snapshot of `project` as it would be written (for measuring and for tests).
  QByteArray Snapshot(bool saved, const QString& state);

 signals:
  // Keeping the session failed for the first time; `message` says what and why.
  void Failed(const QString& message);

 private:
  int PictureId(const TProjectPicture& picture);
  bool WritePicture(int id, const TProjectPicture& picture);
  bool WriteSlot(const QByteArray& snapshot);
  void Fail(const QString& message);

  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  bool active_ = false;
  QString error_;
  Project* project_ = nullptr;
  const TOptions* options_ = nullptr;
  // The pictures kept, by the address of their source; the copies keep the sources alive so
  // that an address is never reused for another picture.
  std::unordered_map<const void*, int> ids_;
  std::vector<TProjectPicture> kept_;
  std::vector<bool> written_;
  std::vector<QString> hashes_;  // of each picture's bytes, once written
  qint64 sequence_ = 0;
  bool saved_ = false;
  bool paused_ = false;
};
