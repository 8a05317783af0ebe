// A worker that breaks the protocol in the way PAPERLOOM_FAKE_WORKER names, for the tests of
// the bridge's end: the bridge must take each fault as a lost worker, never crash or hang.
//   exit        ends before its hello
//   version     says hello in another protocol version
//   garbage     answers the first request with bytes that are no header
//   oversized   answers with a header announcing 4 GB
//   wrong-reply answers with a message of another type
//   too-much    answers a read (of one byte, in the test) with two
//   past-the-block  answers a read with more bytes than the shared block holds
//   silent      never answers a request
//   abort       aborts on the first request
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/sane/WorkerProtocol.h"

int main(int argc, char** argv) {
  const int socket = argc > 1 && std::strncmp(argv[1], "--socket=", 9) == 0 ? std::atoi(argv[1] + 9)
                                                                             : -1;
  const char* variable = std::getenv("PAPERLOOM_FAKE_WORKER");
  const std::string mode = variable != nullptr ? variable : "";
  if (socket < 0 || mode == "exit") return 3;
  if (mode == "version") {
    const uint8_t hello[] = {0, 0, 0, 0, 100, 0, 9, 0};
    return write(socket, hello, sizeof hello) == sizeof hello ? 0 : 1;
  }
  if (!SendMessage(socket, TWorkerMessage::wmHello)) return 1;
  TWorkerMessage type{};
  std::vector<uint8_t> payload;
  if (ReceiveMessage(socket, std::chrono::milliseconds(-1), type, payload) != TReceive::rcMessage) {
    return 0;
  }
  if (mode == "garbage") {
    const uint8_t bytes[] = {'G', 'A', 'R', 'B', 'A', 'G', 'E', '!'};
    return write(socket, bytes, sizeof bytes) == sizeof bytes ? 0 : 1;
  }
  if (mode == "oversized") {
    const uint8_t header[] = {0xff, 0xff, 0xff, 0xff, 105, 0, 1, 0};
    return write(socket, header, sizeof header) == sizeof header ? 0 : 1;
  }
  if (mode == "wrong-reply") return SendMessage(socket, TWorkerMessage::wmDevices, {0, 0, 0, 0}) ? 0 : 1;
  if (mode == "too-much") SendMessage(socket, TWorkerMessage::wmData, EncodeData(SANE_STATUS_GOOD, 2));
  if (mode == "past-the-block") {
    SendMessage(socket, TWorkerMessage::wmData, EncodeData(SANE_STATUS_GOOD, kFrameChunk + 1));
  }
  if (mode == "abort") std::abort();
  for (;;) pause();
}
