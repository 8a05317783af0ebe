/*
 * Reads files on worker threads while the project grows on the object's own thread in file order.
 * StartMore queues Read calls, Read leaves its result or exception in the slot of its file, and
 * AddReady takes the slots in order, passes them to Add and queues more. The mutex guards slots_
 * and ready_, through which the workers hand over results. End closes the run after the last file,
 * an error or Cancel.
 */
#include "editor/ImportRun.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <thread>

#include "editor/Dialogs.h"
#include "editor/Project.h"
#include "editor/SessionStore.h"
#include "imaging/JpegCodec.h"

namespace {

// Adding files holds the event loop for at most about this long before it lets paint and
// input in, so the window repaints well within 100 ms.
constexpr qint64 kSliceMs = 20;
// Files read ahead of the last one added, per worker: enough to keep every worker busy
// while a slow file holds up the order, few enough to bound the memory of waiting results.
constexpr int kAheadPerJob = 2;

// Each run's steps join only with each other.
int NextSeries() {
  static std::atomic<int> series{0};
  return ++series;
}

}  // namespace

int DefaultImportJobs() {
  // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
}

TImportRun::TImportRun(Project& project, TDialogs& dialogs, QStringList files, QString folder,
                       TImportPlace place, int jobs)
    : project_(project),
      dialogs_(dialogs),
      files_(std::move(files)),
      folder_(std::move(folder)),
      place_(place),
      jobs_(std::max(1, jobs)),
      series_(NextSeries()),
      slots_(static_cast<size_t>(files_.size())),
      ready_(static_cast<size_t>(files_.size()), false) {
  pool_.setMaxThreadCount(jobs_);
}

TImportRun::~TImportRun() {
  stopping_ = true;
  pool_.clear();
  // Reads still running use this object's fields, so they must finish before it goes.
  pool_.waitForDone();
}

void TImportRun::Start() {
  if (started_) return;
  started_ = true;
  try {
    quality_ = JpegQualityOf(project_.Options().Compression.toStdString());
    if (place_.Page >= 0) {
      project_.Page(place_.Page);
    } else if (!place_.ProMode) {
      project_.Options().HeightValue();
      project_.Options().WidthValue();
    }
  } catch (const std::exception&) {
    // A setting that does not parse or a bad page leads to the serial import, which passes the
    // error it meets to End.
    ImportSerially();
    return;
  }
  emit Progress(0, FileCount());
  if (files_.isEmpty()) {
    End({});
    return;
  }
  StartMore();
}

void TImportRun::ImportSerially() {
  QString error;
  try {
    if (place_.Page >= 0) {
      ImportImageFilesOnPage(project_, files_, folder_, place_.Page, dialogs_);
    } else {
      ImportImageFileList(project_, files_, folder_, place_.ProMode, dialogs_);
    }
  } catch (const std::exception& failure) {
    error = QString::fromStdString(failure.what());
  }
  End(error);
}

void TImportRun::Cancel() {
  if (!Running()) return;
  cancelled_ = true;
  End({});
}

void TImportRun::StartMore() {
  // With 4 jobs and 3 files added, reads are queued until 3 + 2 * 4 = 11 files have been handed
  // out.
  while (!stopping_ && queued_ < FileCount() && queued_ < committed_ + kAheadPerJob * jobs_) {
    const int index = queued_++;
    pool_.start([this, index] { Read(index); });
  }
}

void TImportRun::Read(int index) {
  if (stopping_) return;
  TSlot slot;
  try {
    slot.File = ReadImportFile(files_[index], quality_);
    if (session_ != nullptr) {
      for (const TJPEGImage& picture : slot.File->Pictures) {
        slot.Ahead.push_back(session_->WriteAhead(picture));
      }
    }
  } catch (...) {
    // Kept for Add to rethrow when this file's turn comes, so the files before it are still added.
    slot.Error = std::current_exception();
  }
  {
    const std::lock_guard lock(mutex_);
    slots_[static_cast<size_t>(index)] = std::move(slot);
    ready_[static_cast<size_t>(index)] = true;
  }
  QMetaObject::invokeMethod(this, [this] { ScheduleAdd(); }, Qt::QueuedConnection);
}

void TImportRun::ScheduleAdd() {
  // Several finished reads share one pending AddReady.
  if (addScheduled_ || ended_) return;
  addScheduled_ = true;
  QTimer::singleShot(0, this, [this] { AddReady(); });
}

void TImportRun::AddReady() {
  addScheduled_ = false;
  QElapsedTimer slice;
  slice.start();
  while (!ended_ && committed_ < FileCount()) {
    TSlot slot;
    {
      const std::lock_guard lock(mutex_);
      // A slow file stops the loop here even when later ones are ready; its own Read schedules the
      // next pass.
      if (!ready_[static_cast<size_t>(committed_)]) break;
      slot = std::move(slots_[static_cast<size_t>(committed_)]);
      slots_[static_cast<size_t>(committed_)] = TSlot();
    }
    if (!Add(std::move(slot))) return;
    ++committed_;
    emit Progress(committed_, FileCount());
    if (slice.elapsed() >= kSliceMs) {
      ScheduleAdd();
      break;
    }
  }
  // A Progress handler may have called Cancel, which ends the run inside the loop.
  if (ended_) return;
  if (committed_ == FileCount()) {
    End({});
    return;
  }
  StartMore();
}

bool TImportRun::Add(TSlot slot) {
  try {
    if (slot.Error) std::rethrow_exception(slot.Error);
    // Copied before File is moved from, and kept for the final message only once the pictures are
    // in.
    const QStringList leftOut = slot.File->LeftOut;
    {
      const Project::TStepScope step(project_, Project::tr("Load Images"), series_);
      AddImportedFile(project_, std::move(*slot.File), folder_, place_);
    }
    leftOut_ += leftOut;
  } catch (const std::exception& error) {
    End(QString::fromStdString(error.what()));
    return false;
  }
  return true;
}

void TImportRun::End(const QString& error) {
  // Set before the dialogs, which may process events while open: a late ScheduleAdd must find the
  // run over.
  ended_ = true;
  stopping_ = true;
  pool_.clear();
  if (!leftOut_.isEmpty()) dialogs_.ShowMessage(leftOut_.join("\n"));
  if (!error.isEmpty()) dialogs_.ShowError(error);
  emit Ended();
}
