#pragma once
// An import of picture files that leaves the user-interface thread free: the files are read
// and encoded on worker threads, several at once, and the project grows on its own thread in
// the order of the files as each one is ready, so pool, pages and bytes come out as the
// serial import (ImportImageFileList) makes them. The event loop runs between the files; the
// project's additions of one run undo as one step as long as nothing else comes between.
//
// A file that fails ends the run: the files before it stay, the ones after it are not added,
// the pages left out are told in one message and then the error is shown (through the
// dialogs, as the command edge shows errors). Cancel() keeps what was added so far.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "editor/ImageImport.h"

class Project;
class TDialogs;
class TSessionStore;

// Worker threads of an import: one per core, at most 8, so that the window's thread and the
// rest of the machine keep a share of the processors.
int DefaultImportJobs();

class TImportRun : public QObject {
  Q_OBJECT

 public:
  // project and dialogs must outlive the run; `folder` ends with "/" and receives
  // "temp.jpg". jobs < 1 counts as 1.
  TImportRun(Project& project, TDialogs& dialogs, QStringList files, QString folder,
             TImportPlace place, int jobs = DefaultImportJobs());
  // Cancels and waits for the worker threads (at most the files they are reading).
  ~TImportRun() override;
  TImportRun(const TImportRun&) = delete;
  TImportRun& operator=(const TImportRun&) = delete;

  // The readers write each picture into the session ahead of its pool entry, so that the
  // window's thread does not wait for the disk. Before Start; `store` must outlive the run.
  void WritePicturesAheadTo(TSessionStore& store) { session_ = &store; }
  // Starts reading; returns at once. Files are added from the event loop. A compression text
  // that is not an integer or a page size that is not one (pictures on new pages) makes the
  // run import serially at once instead, so that it fails exactly where the serial one does.
  void Start();
  // Adds nothing more; what was added stays. Ended() follows at once.
  void Cancel();

  bool Running() const { return started_ && !ended_; }
  bool Cancelled() const { return cancelled_; }
  int FileCount() const { return static_cast<int>(files_.size()); }
  int FilesDone() const { return committed_; }

 signals:
  // After every file added, and once at the start with done = 0.
  void Progress(int done, int count);
  // The run is over: all added, failed (the error shown) or cancelled.
  void Ended();

 private:
  struct TSlot {
    std::optional<TImportedFile> File;
    std::exception_ptr Error;
    std::vector<std::shared_ptr<const void>> Ahead;  // the pictures written into the session
  };

  void ImportSerially();
  void StartMore();        // keeps the workers busy within the read-ahead window
  void Read(int index);    // on a worker thread
  void ScheduleAdd();      // runs AddReady from the event loop, once however often asked
  void AddReady();         // adds the files that are ready, in order, for a while
  bool Add(TSlot slot);    // false when the file failed (the run has ended then)
  void End(const QString& error);

  Project& project_;
  TDialogs& dialogs_;
  const QStringList files_;
  const QString folder_;
  const TImportPlace place_;
  const int jobs_;
  const int series_;  // the undo steps of this run
  TSessionStore* session_ = nullptr;
  int quality_ = 0;

  QThreadPool pool_;
  std::mutex mutex_;
  std::vector<TSlot> slots_;  // guarded by mutex_ while workers run
  std::vector<bool> ready_;   // guarded by mutex_
  std::atomic<bool> stopping_{false};
  int queued_ = 0;     // files handed to the pool
  int committed_ = 0;  // files added to the project
  bool addScheduled_ = false;
  bool started_ = false;
  bool ended_ = false;
  bool cancelled_ = false;
  QStringList leftOut_;
};
