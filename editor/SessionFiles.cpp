/*
 * Writes and reads checksummed frames, the common form of snapshot slots and journal records.
 * Writers build them with Frame and readers take them apart with NextFrame, so both must agree on
 * the header. A slot replaces its predecessor by a rename, while TJournalFile adds frames to a
 * file that stays open. There the caller's thread writes and a second thread flushes; they share
 * pending_, stop_ and flushError_ under mutex_. Restart must succeed before Append can, and Close
 * joins the thread before the descriptor goes.
 */
#include "editor/SessionFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <cerrno>
#include <cstring>

namespace session {

namespace {

constexpr char kSlotMagic[] = "PaperloomSession";
constexpr char kJournalMagic[] = "PaperloomChange";
constexpr int kFormat = 1;

// Reads errno, so it must run before the close and unlink calls of an error path, which may
// overwrite it.
QString SystemReason() {
  return QString::fromLocal8Bit(std::strerror(errno));
}

// The length counts the body alone. A journal body of 120 bytes at sequence 7 gets a header of
// "PaperloomChange 1 7 ", the checksum and " 120"; the "\n" that ends a journal frame is added by
// Append.
QByteArray Frame(const char* magic, qint64 sequence, const QByteArray& body) {
  return QByteArray(magic) + ' ' + QByteArray::number(kFormat) + ' ' +
         QByteArray::number(sequence) + ' ' +
         QByteArray::number(Fnv1a(body.constData(), body.size()), 16) + ' ' +
         QByteArray::number(body.size()) + '\n' + body;
}

// The frame starting at `pos`, which is moved past it (and past the "\n" that ends a journal
// frame when `terminated`); sequence -1 and `pos` unmoved when it is not whole.
TFrame NextFrame(const QByteArray& all, qsizetype& pos, const char* magic, bool terminated) {
  const qsizetype end = all.indexOf('\n', pos);
  if (end < 0) return {};
  const QList<QByteArray> header = all.mid(pos, end - pos).split(' ');
  if (header.size() != 5 || header[0] != magic || header[1].toInt() != kFormat) return {};
  bool sequenceOk = false;
  bool hashOk = false;
  bool lengthOk = false;
  const qint64 sequence = header[2].toLongLong(&sequenceOk);
  const quint64 hash = header[3].toULongLong(&hashOk, 16);
  const qsizetype length = header[4].toLongLong(&lengthOk);
  // The length is held against the bytes that remain, so a frame cut within its body fails here
  // and bodyEnd cannot pass the end. With 100 bytes left after the header line, a length of 101 is
  // refused.
  if (!sequenceOk || !hashOk || !lengthOk || length < 0 || length > all.size() - end - 1) return {};
  const qsizetype bodyEnd = end + 1 + length;
  if (terminated && (bodyEnd >= all.size() || all[bodyEnd] != '\n')) return {};
  QByteArray body = all.mid(end + 1, length);
  if (Fnv1a(body.constData(), body.size()) != hash) return {};
  pos = bodyEnd + (terminated ? 1 : 0);
  return {sequence, std::move(body)};
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

quint64 Fnv1a(const char* data, qsizetype size) {
  quint64 hash = 14695981039346656037ULL;
  for (qsizetype i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 1099511628211ULL;
  }
  return hash;
}

QString WriteDurably(const QString& path, const char* data, qsizetype size) {
  const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".part"));
  const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return SystemReason();
  qsizetype done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
    // A signal may interrupt the write before it took anything; the same bytes are then offered
    // again. A short write only advances `done`.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const QString reason = n < 0 ? SystemReason() : QStringLiteral("nothing was written");
      ::close(fd);
      ::unlink(temporary.constData());
      return reason;
    }
    done += n;
  }
  // The data must be on the disk before the rename, or a power cut could leave the final name on
  // unfinished content.
  if (::fsync(fd) != 0) {
    const QString reason = SystemReason();
    ::close(fd);
    ::unlink(temporary.constData());
    return reason;
  }
  ::close(fd);
  if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
    const QString reason = SystemReason();
    ::unlink(temporary.constData());
    return reason;
  }
  return {};
}

QByteArray SlotFrame(qint64 sequence, const QByteArray& body) {
  return Frame(kSlotMagic, sequence, body);
}

TFrame ReadSlot(const QString& path) {
  const QByteArray all = ReadAll(path);
  qsizetype pos = 0;
  TFrame frame = NextFrame(all, pos, kSlotMagic, false);
  return pos == all.size() ? frame : TFrame{};
}

TJournalContent ReadJournal(const QString& path) {
  TJournalContent content;
  const QByteArray all = ReadAll(path);
  qsizetype pos = 0;
  while (pos < all.size()) {
    TFrame frame = NextFrame(all, pos, kJournalMagic, true);
    if (frame.Sequence < 0) {
      content.Torn = true;
      break;
    }
    content.Records.emplace(frame.Sequence, std::move(frame.Body));
  }
  return content;
}

TJournalFile::~TJournalFile() {
  Close();
}

QString TJournalFile::Close() {
  if (flusher_.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    flusher_.join();
  }
  // Asked only after the join, so that an error of the last flush is included.
  const QString failure = FlushFailure();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  bytes_ = 0;
  stop_ = false;
  pending_ = false;
  return failure;
}

// The flusher: one fdatasync for every run of frames written while the one before it ran;
// frames written before a stop are flushed before the thread ends.
void TJournalFile::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stop_; });
    if (!pending_) return;
    pending_ = false;
    // Unlocked during the flush, so that Append can set pending_ meanwhile. That leads to one more
    // round, because pending_ was cleared before fdatasync began.
    lock.unlock();
    const int error = ::fdatasync(fd_) == 0 ? 0 : errno;
    lock.lock();
    if (error != 0 && flushError_ == 0) flushError_ = error;
  }
}

QString TJournalFile::FlushFailure() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (flushError_ == 0) return {};
  const QString reason = QString::fromLocal8Bit(std::strerror(flushError_));
  flushError_ = 0;
  return reason;
}

QString TJournalFile::Restart(const QString& path) {
  Close();
  const QByteArray name = QFile::encodeName(path);
  // O_APPEND puts each write at the current end of the file, so that after Append has cut off a
  // torn frame the next one starts exactly at the cut.
  fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  if (fd_ < 0) return SystemReason();
  // The emptied file reaches the disk before the frames of the new snapshot's changes.
  if (::fsync(fd_) != 0) {
    const QString reason = SystemReason();
    Close();
    return reason;
  }
  flusher_ = std::thread([this] { Flush(); });
  return {};
}

QString TJournalFile::Append(qint64 sequence, const QByteArray& body) {
  if (fd_ < 0) return QStringLiteral("the journal is not open");
  if (const QString failure = FlushFailure(); !failure.isEmpty()) return failure;
  const QByteArray frame = Frame(kJournalMagic, sequence, body) + '\n';
  qsizetype done = 0;
  while (done < frame.size()) {
    const ssize_t n =
        ::write(fd_, frame.constData() + done, static_cast<size_t>(frame.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const QString reason = n < 0 ? SystemReason() : QStringLiteral("nothing was written");
      // bytes_ counts whole frames only, so the cut removes just the torn one: with 500 bytes kept
      // and 30 of a new frame written, the file goes back to 500. If the cut fails, the journal
      // closes and refuses appends until a Restart.
      if (::ftruncate(fd_, static_cast<off_t>(bytes_)) != 0) Close();
      return reason;
    }
    done += n;
  }
  bytes_ += frame.size();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_ = true;
  }
  wake_.notify_one();
  return {};
}

}  // namespace session
