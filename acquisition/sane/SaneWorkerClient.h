#pragma once
// The bridge's end of one worker process (`paperloom-sane-worker`, see WorkerProtocol.h):
// starts it, asks it one request at a time and waits a bounded time for each reply.
//
// A worker that crashes, ends, sends something malformed or sends nothing within the bound
// of a call is lost: it is killed (SIGKILL to its own PID), the call answers nothing
// (std::nullopt), and so does every later call. The device it held is gone with it; a fresh
// client starts a fresh worker.
//
// The worker is found beside this library (the build tree and the installed layout put it
// there) unless PAPERLOOM_SANE_WORKER names it. PAPERLOOM_SANE_WORKER_TIMEOUT_MS sets the
// bound within a frame (default 15 s); starting a worker, listing devices, opening one and
// starting a frame may take longer (at least a minute: lamps warm up, networks are asked),
// a cancel gets 1 s.
//
// One thread makes the calls at a time (the source's, or its batch thread while a batch
// runs); Kill() and Lost() may be called from any thread. The process is reaped only by
// Close() or the destructor, so its PID stays its own until then.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/sane/SaneDevices.h"
#include "acquisition/sane/WorkerProtocol.h"

class TSaneWorkerClient {
 public:
  struct TBounds {
    std::chrono::milliseconds Frame;  // a read within a frame, option calls
    std::chrono::milliseconds Slow;   // start-up, listing, opening, starting a frame
    std::chrono::milliseconds Cancel;
    std::chrono::milliseconds Exit;  // from the reply to wmClose to the end of the process
  };
  static TBounds Bounds();

  // Starts a worker and waits for its hello. Null when that fails; `problem` says why.
  static std::unique_ptr<TSaneWorkerClient> Launch(std::string& problem);
  ~TSaneWorkerClient();  // Close()
  TSaneWorkerClient(const TSaneWorkerClient&) = delete;
  TSaneWorkerClient& operator=(const TSaneWorkerClient&) = delete;

  std::optional<std::vector<TSaneDeviceInfo>> ListDevices();
  std::optional<SANE_Status> Open(const std::string& device);
  std::optional<TSaneOptionState> Options();
  std::optional<SANE_Status> SetOptions(const TSaneOptionChoice& choice);
  // Starts a frame; its parameters are valid when the status is GOOD.
  std::optional<SANE_Status> Start(SANE_Parameters& parameters);
  // Appends the next bytes of the frame (at most kFrameChunk, and at most `most`) to
  // `frame`; GOOD while more follow, EOF at the end of the frame. A worker that gives more
  // than asked for is malformed. `most` must be at least 1: the end of a frame is a read.
  // After a GOOD the next chunk is already asked for (as much as `most` left room for),
  // so the worker reads it while this call copies; any other request first takes that
  // read's reply and drops its bytes.
  std::optional<SANE_Status> Read(std::vector<uint8_t>& frame, size_t most);
  std::optional<SANE_Status> Cancel();

  bool Lost() const { return lost_; }
  pid_t Pid() const { return pid_; }
  // Kills the worker at once; any thread.
  void Kill();
  // Asks the worker to close its device and end, waits the exit bound, kills it when it has
  // not ended by then, and reaps it. Further calls answer nothing.
  void Close();

 private:
  TSaneWorkerClient(pid_t pid, int socket, const uint8_t* frames, TBounds bounds);

  // Sends a request and returns the payload of its reply of type `reply`; nothing (and
  // the worker lost) on any fault. A read still outstanding is answered first.
  std::optional<std::vector<uint8_t>> Ask(TWorkerMessage request,
                                          const std::vector<uint8_t>& payload,
                                          TWorkerMessage reply, std::chrono::milliseconds bound);
  bool Send(TWorkerMessage request, const std::vector<uint8_t>& payload);
  std::optional<std::vector<uint8_t>> Receive(TWorkerMessage reply,
                                              std::chrono::milliseconds bound);
  // Asks for up to `most` frame bytes into the next slot; false (the worker lost) on a fault.
  bool SendRead(size_t most);
  // Takes the outstanding read's reply: its bytes become the held ones.
  std::optional<SANE_Status> ReceiveRead(std::chrono::milliseconds bound);
  // Hands out held bytes: GOOD while some stay held, else the status of their reply.
  SANE_Status TakeHeld(std::vector<uint8_t>& frame, size_t most);
  // Takes the reply of a read sent ahead and drops held bytes, before another request.
  bool Settle(std::chrono::milliseconds bound);
  std::optional<SANE_Status> AskStatus(TWorkerMessage request, const std::vector<uint8_t>& payload,
                                       std::chrono::milliseconds bound);
  // Runs a decoder over a reply; a malformed one loses the worker.
  template <typename TDecode>
  auto Decoded(const std::optional<std::vector<uint8_t>>& payload, TDecode decode)
      -> std::optional<decltype(decode(*payload))>;
  void Reap();

  pid_t pid_;
  int socket_;
  const uint8_t* frames_;  // the shared block, kFrameBlock bytes
  TBounds bounds_;
  // The read whose reply is awaited.
  struct TPendingRead {
    uint32_t Slot = 0;
    size_t Most = 0;
  };
  std::optional<TPendingRead> pending_;
  // Bytes of a reply not handed out yet (the caller asked for fewer than were read ahead).
  struct THeldBytes {
    uint32_t Slot = 0;
    size_t Offset = 0;
    size_t Length = 0;
    SANE_Status Status = SANE_STATUS_GOOD;
  };
  std::optional<THeldBytes> held_;
  uint32_t nextSlot_ = 0;
  std::atomic<bool> lost_{false};
  bool reaped_ = false;
};
