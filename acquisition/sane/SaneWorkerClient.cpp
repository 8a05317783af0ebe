/*
 * Runs a worker process and talks to it over a socket pair, one request and one reply at a time,
 * while frame data comes through a shared memory block. Launch creates block, socket and process
 * and waits for the worker's hello. Requests go through Ask, which first clears up any unfinished
 * read, then sends and waits within a time bound. Read instead keeps one request under way ahead
 * of its caller. A timeout, a closed socket or a malformed reply kills the worker and sets lost_,
 * after which requests give no value. Close ends the process and collects it.
 */
#include "acquisition/sane/SaneWorkerClient.h"

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

// POSIX leaves this declaration to the program; through it the worker inherits the environment.
extern char** environ;

namespace {

constexpr const char* kWorkerName = "paperloom-sane-worker";
constexpr std::chrono::milliseconds kDefaultFrameBound(15000);
// A floor for the slow requests: a short bound from the environment shortens the frame bound but
// not this one.
constexpr std::chrono::milliseconds kLeastSlowBound(60000);
constexpr std::chrono::milliseconds kCancelBound(1000);
constexpr std::chrono::milliseconds kExitBound(300);
constexpr std::chrono::milliseconds kReapStep(5);

std::chrono::milliseconds FrameBound() {
  const char* text = std::getenv("PAPERLOOM_SANE_WORKER_TIMEOUT_MS");
  if (text == nullptr || *text == '\0') return kDefaultFrameBound;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // The whole text must be a positive number: "5000" gives five seconds, while "5s", "0" and "-1"
  // fall back to the default.
  return *end == '\0' && value > 0 ? std::chrono::milliseconds(value) : kDefaultFrameBound;
}

std::string WorkerPath() {
  if (const char* path = std::getenv("PAPERLOOM_SANE_WORKER"); path != nullptr && *path != '\0') {
    return path;
  }
  // Finds the module that contains this very function, so the worker is looked for beside the
  // library rather than beside the program that loaded it.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&WorkerPath), &info) == 0 || info.dli_fname == nullptr) {
    return kWorkerName;
  }
  return (std::filesystem::path(info.dli_fname).parent_path() / kWorkerName).string();
}

std::string SystemReason(int error) {
  return std::strerror(error);
}

// Starts the worker with its socket and shared block under the numbers of the protocol;
// 0 on failure.
pid_t SpawnWorker(const std::string& path, int childSocket, int frames, std::string& problem) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 onto itself clears close-on-exec, so the socket may already have its number. The
  // block is copied above both numbers first, so that placing the socket cannot hide it.
  const int framesCopy = fcntl(frames, F_DUPFD_CLOEXEC, kWorkerFramesFd + 1);
  posix_spawn_file_actions_adddup2(&actions, childSocket, kWorkerSocketFd);
  posix_spawn_file_actions_adddup2(&actions, framesCopy, kWorkerFramesFd);
  std::string socketArgument = "--socket=" + std::to_string(kWorkerSocketFd);
  std::string framesArgument = "--frames=" + std::to_string(kWorkerFramesFd);
  // The array only points into path and the two argument strings, which must live until the spawn
  // returns; the null ends the list.
  std::vector<char*> argv{const_cast<char*>(path.c_str()), socketArgument.data(),
                          framesArgument.data(), nullptr};
  pid_t pid = 0;
  const int error = framesCopy < 0 ? errno
                                    : posix_spawn(&pid, path.c_str(), &actions, nullptr,
                                                  argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own duplicate by now, so the copy is closed whether or not the spawn worked.
  if (framesCopy >= 0) close(framesCopy);
  if (error != 0) {
    problem = "cannot start " + path + ": " + SystemReason(error);
    return 0;
  }
  return pid;
}

}  // namespace

TSaneWorkerClient::TBounds TSaneWorkerClient::Bounds() {
  const std::chrono::milliseconds frame = FrameBound();
  return TBounds{frame, std::max(frame, kLeastSlowBound), kCancelBound, kExitBound};
}

TSaneWorkerClient::TSaneWorkerClient(pid_t pid, int socket, const uint8_t* frames,
                                     TBounds bounds)
    : pid_(pid), socket_(socket), frames_(frames), bounds_(bounds) {}

namespace {

// The shared block of frame data, mapped here; -1 and a problem on failure.
int MakeFrameBlock(void*& mapping, std::string& problem) {
  const int block = memfd_create("paperloom-sane-frames", MFD_CLOEXEC);
  // A new memory file is empty, so it must get its size before it is mapped and read.
  if (block < 0 || ftruncate(block, static_cast<off_t>(kFrameBlock)) != 0) {
    // errno is turned into text before close can change it.
    problem = "cannot make the shared frame block: " + SystemReason(errno);
    if (block >= 0) close(block);
    return -1;
  }
  // Mapped for reading only; this side never writes frame data.
  mapping = mmap(nullptr, kFrameBlock, PROT_READ, MAP_SHARED, block, 0);
  if (mapping == MAP_FAILED) {
    problem = "cannot map the shared frame block: " + SystemReason(errno);
    close(block);
    return -1;
  }
  return block;
}

}  // namespace

std::unique_ptr<TSaneWorkerClient> TSaneWorkerClient::Launch(std::string& problem) {
  void* mapping = nullptr;
  const int block = MakeFrameBlock(mapping, problem);
  if (block < 0) return nullptr;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    problem = "cannot make a socket pair: " + SystemReason(errno);
    close(block);
    munmap(mapping, kFrameBlock);
    return nullptr;
  }
  const std::string path = WorkerPath();
  const pid_t pid = SpawnWorker(path, ends[1], block, problem);
  // Were this end kept open here, the worker's exit would not show as a closed socket and each
  // wait would run to its time bound.
  close(ends[1]);
  // The mapping keeps the memory alive without the descriptor.
  close(block);
  if (pid == 0) {
    close(ends[0]);
    munmap(mapping, kFrameBlock);
    return nullptr;
  }
  // From here on the client owns process, socket and mapping, so the early returns below clean up
  // through its destructor.
  std::unique_ptr<TSaneWorkerClient> client(
      new TSaneWorkerClient(pid, ends[0], static_cast<const uint8_t*>(mapping), Bounds()));
  TWorkerMessage type = TWorkerMessage::wmHello;
  std::vector<uint8_t> payload;
  TReceive received = TReceive::rcClosed;
  try {
    received = ReceiveMessage(client->socket_, client->bounds_.Slow, type, payload);
  } catch (const EWorkerProtocol& error) {
    problem = path + " speaks another protocol: " + error.what();
    client->Kill();
    return nullptr;
  }
  // Only an empty hello counts; it shows that the worker runs and speaks the protocol before any
  // request is sent.
  if (received != TReceive::rcMessage || type != TWorkerMessage::wmHello || !payload.empty()) {
    problem = path + (received == TReceive::rcTimeout ? " did not answer" : " ended at once");
    client->Kill();
    return nullptr;
  }
  return client;
}

TSaneWorkerClient::~TSaneWorkerClient() {
  Close();
  close(socket_);
  munmap(const_cast<uint8_t*>(frames_), kFrameBlock);
}

void TSaneWorkerClient::Kill() {
  // Once collected, the process number may belong to another process, so no signal is sent then.
  if (!reaped_) kill(pid_, SIGKILL);
  lost_ = true;
}

void TSaneWorkerClient::Reap() {
  if (reaped_) return;
  int status = 0;
  // A signal can interrupt the wait, which is then simply repeated.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

void TSaneWorkerClient::Close() {
  if (reaped_) return;
  // Any status in reply will do; a worker already lost is not asked. With the fixed bounds, the
  // process then gets 300 ms to leave by itself, checked every 5 ms.
  if (!lost_ && AskStatus(TWorkerMessage::wmClose, {}, bounds_.Cancel)) {
    const auto deadline = std::chrono::steady_clock::now() + bounds_.Exit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        break;
      }
      std::this_thread::sleep_for(kReapStep);
    }
  }
  // Leaving SANE can hang in some backends; the device was closed before the reply.
  Kill();
  // Returns at once if the loop above already collected the process; otherwise the kill has made
  // sure that this wait ends.
  Reap();
}

bool TSaneWorkerClient::Send(TWorkerMessage request, const std::vector<uint8_t>& payload) {
  if (lost_) return false;
  if (SendMessage(socket_, request, payload)) return true;
  Kill();
  return false;
}

std::optional<std::vector<uint8_t>> TSaneWorkerClient::Receive(TWorkerMessage reply,
                                                               std::chrono::milliseconds bound) {
  if (lost_) return std::nullopt;
  TWorkerMessage type = reply;
  std::vector<uint8_t> answer;
  TReceive received = TReceive::rcClosed;
  try {
    received = ReceiveMessage(socket_, bound, type, answer);
  } catch (const EWorkerProtocol&) {
    received = TReceive::rcClosed;
  }
  // The worker cannot be kept after a missed reply: if it came late, it would be taken for the
  // answer to the next request.
  if (received != TReceive::rcMessage || type != reply) {
    Kill();
    return std::nullopt;
  }
  return answer;
}

// Brings the socket back to where the next message is the reply to the next request. Without it,
// the data from a read sent ahead would arrive in place of that reply, and Receive would kill the
// worker.
bool TSaneWorkerClient::Settle(std::chrono::milliseconds bound) {
  held_.reset();
  if (pending_ && !ReceiveRead(bound)) return false;
  // ReceiveRead has just put the late data here; it belongs to the abandoned read.
  held_.reset();
  return !lost_;
}

std::optional<std::vector<uint8_t>> TSaneWorkerClient::Ask(TWorkerMessage request,
                                                           const std::vector<uint8_t>& payload,
                                                           TWorkerMessage reply,
                                                           std::chrono::milliseconds bound) {
  // Settling has a bound of its own, so with the default bounds Cancel can wait up to 1 s here and
  // another 1 s for its reply.
  if (!Settle(std::min(bound, bounds_.Frame)) || !Send(request, payload)) return std::nullopt;
  return Receive(reply, bound);
}

// Applies decode to a reply and passes a missing one through as no value. A reply that cannot be
// decoded costs the worker its life, like any other breach of the protocol.
template <typename TDecode>
auto TSaneWorkerClient::Decoded(const std::optional<std::vector<uint8_t>>& payload, TDecode decode)
    -> std::optional<decltype(decode(*payload))> {
  if (!payload) return std::nullopt;
  try {
    return decode(*payload);
  } catch (const EWorkerProtocol&) {
    Kill();
    return std::nullopt;
  }
}

std::optional<SANE_Status> TSaneWorkerClient::AskStatus(TWorkerMessage request,
                                                        const std::vector<uint8_t>& payload,
                                                        std::chrono::milliseconds bound) {
  return Decoded(Ask(request, payload, TWorkerMessage::wmStatus, bound), DecodeStatus);
}

std::optional<std::vector<TSaneDeviceInfo>> TSaneWorkerClient::ListDevices() {
  return Decoded(Ask(TWorkerMessage::wmListDevices, {}, TWorkerMessage::wmDevices, bounds_.Slow),
                 DecodeDevices);
}

std::optional<SANE_Status> TSaneWorkerClient::Open(const std::string& device) {
  TPayloadWriter out;
  out.Text(device);
  return AskStatus(TWorkerMessage::wmOpen, out.Payload(), bounds_.Slow);
}

std::optional<TSaneOptionState> TSaneWorkerClient::Options() {
  return Decoded(Ask(TWorkerMessage::wmGetOptions, {}, TWorkerMessage::wmOptions, bounds_.Frame),
                 DecodeOptions);
}

std::optional<SANE_Status> TSaneWorkerClient::SetOptions(const TSaneOptionChoice& choice) {
  return AskStatus(TWorkerMessage::wmSetOptions, EncodeChoice(choice), bounds_.Frame);
}

// Fills parameters from the reply. Ask settles first, so bytes left over from an earlier frame
// cannot end up in this one.
std::optional<SANE_Status> TSaneWorkerClient::Start(SANE_Parameters& parameters) {
  return Decoded(Ask(TWorkerMessage::wmStart, {}, TWorkerMessage::wmStarted, bounds_.Slow),
                 [&](const std::vector<uint8_t>& payload) {
                   return DecodeStarted(payload, parameters);
                 });
}

bool TSaneWorkerClient::SendRead(size_t most) {
  // Capped to one slot before the cast, so a large size_t cannot be cut off in 32 bits.
  const TFrameRead read{static_cast<uint32_t>(std::min<size_t>(most, kFrameChunk)), nextSlot_};
  if (!Send(TWorkerMessage::wmRead, EncodeRead(read))) return false;
  pending_ = TPendingRead{read.Slot, read.Most};
  // Slots are used in turn, so a request sent ahead names the slot after the one that is still to
  // be copied.
  nextSlot_ = (nextSlot_ + 1) % kFrameSlots;
  return true;
}

std::optional<SANE_Status> TSaneWorkerClient::ReceiveRead(std::chrono::milliseconds bound) {
  // Needs a pending read. It is cleared before the wait, so a failed reply is not waited for
  // twice.
  const TPendingRead read = *pending_;
  pending_.reset();
  return Decoded(Receive(TWorkerMessage::wmData, bound), [&](const std::vector<uint8_t>& payload) {
    size_t length = 0;
    const SANE_Status status = DecodeData(payload, length);
    // Most is at most kFrameChunk, so this check keeps TakeHeld inside the slot. Decoded catches
    // the exception and kills the worker.
    if (length > read.Most) throw EWorkerProtocol("more frame data than asked for");
    held_ = THeldBytes{read.Slot, 0, length, status};
    return status;
  });
}

// Appends up to `most` held bytes and holds back the worker's status until the last of them is
// taken. With 100 bytes held and end of file as status, a call for 60 answers SANE_STATUS_GOOD;
// the next call gets the other 40 and the end of file.
SANE_Status TSaneWorkerClient::TakeHeld(std::vector<uint8_t>& frame, size_t most) {
  THeldBytes& held = *held_;
  const uint8_t* from = frames_ + size_t{held.Slot} * kFrameChunk + held.Offset;
  const size_t count = std::min(most, held.Length - held.Offset);
  frame.insert(frame.end(), from, from + count);
  held.Offset += count;
  if (held.Offset < held.Length) return SANE_STATUS_GOOD;
  const SANE_Status status = held.Status;
  held_.reset();
  return status;
}

std::optional<SANE_Status> TSaneWorkerClient::Read(std::vector<uint8_t>& frame, size_t most) {
  if (held_) return TakeHeld(frame, most);
  if (!pending_ && !SendRead(most)) return std::nullopt;
  const std::optional<SANE_Status> status = ReceiveRead(bounds_.Frame);
  if (!status) return std::nullopt;
  // The next chunk is asked for before this one is copied out of its slot.
  const size_t length = held_->Length;
  // Only the rest is asked for: with most 1000 and 400 bytes arrived, the request is for at most
  // 600. If sending fails, the bytes already here are still delivered and the next Read reports
  // the loss.
  if (*status == SANE_STATUS_GOOD && most > length) SendRead(most - length);
  return TakeHeld(frame, most);
}

// Ask takes in and drops the data of a read still under way before the cancel request is sent.
std::optional<SANE_Status> TSaneWorkerClient::Cancel() {
  return AskStatus(TWorkerMessage::wmCancel, {}, bounds_.Cancel);
}
