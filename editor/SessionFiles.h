#pragma once
// The files of a session folder, below the store's policy: checksummed frames, the snapshot
// slots written whole, and the append-only journal of changes.
//
// A frame is the header line "<magic> <format> <sequence> <checksum> <length>\n" followed by
// exactly <length> bytes of body (compact JSON); the checksum is FNV-1a 64 of the body in
// hexadecimal. A snapshot slot holds one frame and nothing else. A journal is a run of frames,
// each followed by "\n"; a frame cut anywhere, or damaged, ends the journal there, so what
// was appended completely before it is always read back.
#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace session {

quint64 Fnv1a(const char* data, qsizetype size);

// Writes `data` to `path` through a temporary file beside it, flushed before the rename, so
// that `path` holds either its old content or all of the new. Returns the reason on failure,
// the temporary file removed.
QString WriteDurably(const QString& path, const char* data, qsizetype size);

// A snapshot slot's frame: the magic "PaperloomSession".
QByteArray SlotFrame(qint64 sequence, const QByteArray& body);
// The body of a whole slot file and its sequence; sequence -1 when the file is missing, cut
// or damaged.
struct TFrame {
  qint64 Sequence = -1;
  QByteArray Body;
};
TFrame ReadSlot(const QString& path);

// The frames of a journal file that are complete, by sequence.
struct TJournalContent {
  std::map<qint64, QByteArray> Records;
  bool Torn = false;  // bytes after the last complete frame: a change that was cut off
};
TJournalContent ReadJournal(const QString& path);

// A journal open for appending. Each Append is one write of a whole frame: once it returns,
// the frame is the system's, so that a crash or a kill of the program loses nothing of it.
// A thread of the journal's own then flushes it to the disk (fdatasync), so that a change
// does not wait for the disk; a power cut can take only the frames of the last moments. A
// failed write is cut back off the file where that is possible, so that later frames are not
// hidden behind a torn one; a failed flush is reported by the next Append or by Close.
class TJournalFile {
 public:
  TJournalFile() = default;
  ~TJournalFile();
  TJournalFile(const TJournalFile&) = delete;
  TJournalFile& operator=(const TJournalFile&) = delete;

  // Opens `path` emptied (a journal restarts with its snapshot). Returns the reason on
  // failure; the journal is closed then.
  QString Restart(const QString& path);
  bool Open() const { return fd_ >= 0; }
  // Appends the frame of `body` at `sequence`; returns the reason on failure.
  QString Append(qint64 sequence, const QByteArray& body);
  qint64 Bytes() const { return bytes_; }
  // Waits for the last flush, then closes the file; returns the reason of a failed flush.
  QString Close();

 private:
  void Flush();
  QString FlushFailure();

  int fd_ = -1;
  qint64 bytes_ = 0;
  std::thread flusher_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;  // frames were written since the last flush began
  bool stop_ = false;
  int flushError_ = 0;  // errno of a failed flush, not reported yet
};

}  // namespace session
