// paperloom-sane-worker: the process that owns libsane for one use of the SANE bridge. It
// answers the bridge's requests on the socket it is given (see WorkerProtocol.h) until the
// bridge closes it or sends wmClose. It ends when the program does (a parent-death signal),
// so a worker stuck in a driver never outlives the program.
//
// It keeps itself, and the threads the driver starts in it, on the core it started on: a
// driver hands frame data from its reader thread to sane_read through a pipe, and that
// handoff costs about half again as much when the scheduler spreads the two over cores (the
// test backend: 21 ms against 9 ms a page). PAPERLOOM_SANE_WORKER_ANY_CORE=1 leaves the
// placement to the scheduler, for a driver that works better spread out.
//
// Usage: paperloom-sane-worker --socket=N --frames=M
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/sane/BackendThreads.h"
#include "acquisition/sane/SaneOptions.h"
#include "acquisition/sane/TestHooks.h"
#include "acquisition/sane/WorkerProtocol.h"

namespace {

// How long the last byte of a frame waits for the backend's threads of that frame to end
// (see BackendThreads.h). The test backend's reader ends within microseconds of its last
// write; a backend whose threads outlive the frame only costs this much per frame.
constexpr std::chrono::milliseconds kFeederBound(1000);
// A chunk goes out once it is full, or once it has data and this much time went by: a slow
// device still sends something well within the bridge's bound.
constexpr std::chrono::milliseconds kChunkPatience(100);

std::string Text(const char* text) {
  return text != nullptr ? text : "";
}

std::vector<TSaneDeviceInfo> ListSaneDevices() {
  const SANE_Device** list = nullptr;
  std::vector<TSaneDeviceInfo> devices;
  if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || list == nullptr) return devices;
  for (; *list != nullptr; ++list) {
    const SANE_Device& device = **list;
    devices.push_back(
        {Text(device.name), Text(device.vendor), Text(device.model), Text(device.type)});
  }
  return devices;
}

class TWorker {
 public:
  // `frames`: the shared block, kFrameBlock bytes.
  TWorker(int socket, uint8_t* frames)
      : socket_(socket),
        frames_(frames),
        fault_(WorkerFaultHook()),
        readStatus_(ReadStatusHook()) {}

  // Serves requests until the bridge is gone or says close; the exit code.
  int Serve();

 private:
  bool Answer(TWorkerMessage type, const std::vector<uint8_t>& payload);
  bool Status(SANE_Status status) {
    return SendMessage(socket_, TWorkerMessage::wmStatus, EncodeStatus(status));
  }
  bool Open(const std::vector<uint8_t>& payload);
  bool Options();
  bool SetOptions(const std::vector<uint8_t>& payload);
  bool Start();
  bool Read(const std::vector<uint8_t>& payload);
  size_t NextReadLength(size_t room);
  void CloseDevice();
  void FaultIfAsked();

  int socket_;
  uint8_t* frames_;
  TWorkerFault fault_;
  TReadStatusFault readStatus_;
  SANE_Handle device_ = nullptr;
  TBackendThreads feeders_;
  size_t frameSize_ = 0;  // 0: not known
  size_t frameRead_ = 0;
  int framesStarted_ = 0;
  bool faultChecked_ = false;
};

int TWorker::Serve() {
  if (!SendMessage(socket_, TWorkerMessage::wmHello)) return 1;
  for (;;) {
    TWorkerMessage type = TWorkerMessage::wmHello;
    std::vector<uint8_t> payload;
    try {
      if (ReceiveMessage(socket_, std::chrono::milliseconds(-1), type, payload) !=
          TReceive::rcMessage) {
        return 0;  // the bridge is gone: leave without touching the driver again
      }
      if (type == TWorkerMessage::wmClose) {
        CloseDevice();
        Status(SANE_STATUS_GOOD);
        sane_exit();
        return 0;
      }
      if (!Answer(type, payload)) return 1;
    } catch (const EWorkerProtocol&) {
      return 1;  // not our bridge: it will see the socket close
    }
  }
}

bool TWorker::Answer(TWorkerMessage type, const std::vector<uint8_t>& payload) {
  switch (type) {
    case TWorkerMessage::wmListDevices:
      return SendMessage(socket_, TWorkerMessage::wmDevices, EncodeDevices(ListSaneDevices()));
    case TWorkerMessage::wmOpen:
      return Open(payload);
    case TWorkerMessage::wmGetOptions:
      return Options();
    case TWorkerMessage::wmSetOptions:
      return SetOptions(payload);
    case TWorkerMessage::wmStart:
      return Start();
    case TWorkerMessage::wmRead:
      return Read(payload);
    case TWorkerMessage::wmCancel:
      if (device_ != nullptr) sane_cancel(device_);
      return Status(device_ != nullptr ? SANE_STATUS_GOOD : SANE_STATUS_INVAL);
    default:
      throw EWorkerProtocol("a reply sent as a request");
  }
}

bool TWorker::Open(const std::vector<uint8_t>& payload) {
  TPayloadReader in(payload);
  const std::string name = in.Text();
  in.Finish();
  CloseDevice();
  return Status(sane_open(name.c_str(), &device_));
}

void TWorker::CloseDevice() {
  if (device_ != nullptr) sane_close(device_);
  device_ = nullptr;
}

bool TWorker::Options() {
  TSaneOptionState state;
  if (device_ != nullptr) {
    const TSaneOptions options(device_);
    state.Modes = options.Choices(SANE_NAME_SCAN_MODE);
    state.Mode = options.Text(SANE_NAME_SCAN_MODE).value_or("");
    state.Sources = options.Choices(SANE_NAME_SCAN_SOURCE);
    state.Source = options.Text(SANE_NAME_SCAN_SOURCE).value_or("");
    for (int value : options.Resolutions()) state.Resolutions.push_back(value);
    state.Resolution = options.Resolution();
  }
  return SendMessage(socket_, TWorkerMessage::wmOptions, EncodeOptions(state));
}

// The mode first: a device may offer other sources or resolutions in another mode.
bool TWorker::SetOptions(const std::vector<uint8_t>& payload) {
  const TSaneOptionChoice choice = DecodeChoice(payload);
  if (device_ == nullptr) return Status(SANE_STATUS_INVAL);
  TSaneOptions options(device_);
  if (!choice.Mode.empty()) options.SetText(SANE_NAME_SCAN_MODE, choice.Mode);
  if (!choice.Source.empty()) options.SetText(SANE_NAME_SCAN_SOURCE, choice.Source);
  if (choice.Resolution > 0) options.SetResolution(choice.Resolution);
  return Status(SANE_STATUS_GOOD);
}

bool TWorker::Start() {
  SANE_Parameters parameters{};
  SANE_Status status = SANE_STATUS_INVAL;
  if (device_ != nullptr) {
    if (readStatus_.Frame == framesStarted_ + 1) {
      TSaneOptions(device_).SetText("read-return-value", readStatus_.Status);
    }
    status = feeders_.Watch([&] { return sane_start(device_); });
    if (status == SANE_STATUS_GOOD) status = sane_get_parameters(device_, &parameters);
  }
  frameRead_ = 0;
  frameSize_ =
      parameters.lines > 0 && parameters.bytes_per_line > 0
          ? static_cast<size_t>(parameters.lines) * static_cast<size_t>(parameters.bytes_per_line)
          : 0;
  if (status == SANE_STATUS_GOOD) ++framesStarted_;
  faultChecked_ = false;
  return SendMessage(socket_, TWorkerMessage::wmStarted, EncodeStarted(status, parameters));
}

// How much to ask the backend for next, with `room` left in the chunk. The last byte of a
// frame of known size waits for the frame's backend threads to end.
size_t TWorker::NextReadLength(size_t room) {
  if (!feeders_.Any() || frameSize_ == 0 || frameRead_ >= frameSize_) return room;
  const size_t left = frameSize_ - frameRead_;
  if (left > 1) return std::min(room, left - 1);
  feeders_.AwaitEnd(kFeederBound);
  return room;
}

void TWorker::FaultIfAsked() {
  if (faultChecked_ || fault_.Kind == TWorkerFault::wfNone || framesStarted_ != fault_.Frame) {
    return;
  }
  faultChecked_ = true;
  if (fault_.Kind == TWorkerFault::wfAbort) std::abort();
  for (;;) pause();  // only a signal ends this
}

bool TWorker::Read(const std::vector<uint8_t>& payload) {
  const TFrameRead read = DecodeRead(payload);
  const size_t most = read.Most;
  uint8_t* slot = frames_ + size_t{read.Slot} * kFrameChunk;
  if (device_ == nullptr) {
    return SendMessage(socket_, TWorkerMessage::wmData, EncodeData(SANE_STATUS_INVAL, 0));
  }
  const auto since = std::chrono::steady_clock::now();
  size_t filled = 0;
  SANE_Status status = SANE_STATUS_GOOD;
  while (filled < most) {
    SANE_Int length = 0;
    status = sane_read(device_, slot + filled,
                       static_cast<SANE_Int>(NextReadLength(most - filled)), &length);
    if (status != SANE_STATUS_GOOD) break;
    filled += static_cast<size_t>(length);
    frameRead_ += static_cast<size_t>(length);
    FaultIfAsked();  // in the middle of the frame: some of it is read, nothing sent
    if (filled > 0 && std::chrono::steady_clock::now() - since >= kChunkPatience) break;
  }
  return SendMessage(socket_, TWorkerMessage::wmData, EncodeData(status, filled));
}

// Binds this process to the core it runs on now, unless PAPERLOOM_SANE_WORKER_ANY_CORE=1;
// threads started later inherit the binding. A failure leaves the placement as it was.
void StayOnOneCore() {
  const char* any = std::getenv("PAPERLOOM_SANE_WORKER_ANY_CORE");
  if (any != nullptr && std::strcmp(any, "1") == 0) return;
  const int core = sched_getcpu();
  if (core < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(static_cast<size_t>(core), &one);
  sched_setaffinity(0, sizeof one, &one);
}

// The number of "--NAME=N"; -1 when missing.
int NumberArgument(int argc, char** argv, const std::string& name) {
  const std::string option = "--" + name + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], option.c_str(), option.size()) == 0) {
      return std::atoi(argv[i] + option.size());
    }
  }
  return -1;
}

// The shared block given as `fd`, mapped; null when it is missing or too small.
uint8_t* MapFrames(int fd) {
  struct stat file {};
  if (fd < 0 || fstat(fd, &file) != 0 || file.st_size < static_cast<off_t>(kFrameBlock)) {
    return nullptr;
  }
  void* mapping = mmap(nullptr, kFrameBlock, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return mapping == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapping);
}

}  // namespace

int main(int argc, char** argv) {
  const int socket = NumberArgument(argc, argv, "socket");
  uint8_t* frames = MapFrames(NumberArgument(argc, argv, "frames"));
  if (socket < 0 || frames == nullptr) {
    static const char kUsage[] =
        "usage: paperloom-sane-worker --socket=N --frames=M (started by Paperloom)\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kUsage, sizeof kUsage - 1);
    return 2;
  }
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) return 0;  // the program ended before the signal was set
  signal(SIGPIPE, SIG_IGN);
  StayOnOneCore();
  SANE_Int version = 0;
  if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return 1;
  return TWorker(socket, frames).Serve();
}
