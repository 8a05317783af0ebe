#pragma once
// The protocol between the SANE bridge (inside the program) and its worker process
// `paperloom-sane-worker`, the only process that loads libsane. They talk over one
// socketpair; the bridge asks, the worker answers each request with exactly one reply, in
// order. Nothing else travels on the socket. Frame data does not travel on it either: the
// bridge gives the worker a shared memory block of kFrameSlots slots of kFrameChunk bytes,
// into which the worker reads from the device and from which the bridge copies, so a page is
// copied no more often than when the program read it from libsane itself.
//
// Two slots let the bridge keep the worker busy: once a read's reply is in, the bridge asks
// for the next chunk into the other slot and only then copies out the one it has, so the
// copy and the round trip overlap the device's reading instead of adding to it.
//
// Start. The bridge starts the worker as `paperloom-sane-worker --socket=3 --frames=4`,
// fd 3 its end of the socketpair and fd 4 the shared block (a memfd of kFrameBlock bytes).
//
// Wire format. Every message is an 8-byte header and a payload:
//   u32 payload length, u16 message type, u16 protocol version
// all little-endian. A payload longer than kMaxPayload, a version other than
// kWorkerProtocolVersion, an unknown type, or a payload that does not decode exactly (too
// short, bytes left over, a count larger than the bytes could hold, a value out of range)
// is malformed: the bridge treats the worker as broken, kills it, and fails the call.
// Nothing a worker sends can make the bridge allocate more than kMaxPayload for a message.
//
// Payload fields, in the order each message lists them:
//   u8, u32, i32     little-endian integers
//   f64              an IEEE double, its bits as a little-endian u64
//   text             u32 byte count, then the bytes (no terminating zero)
//   list of text     u32 count, then that many texts
//
// Conversation. The worker starts with wmHello (empty payload). Then, request -> reply:
//   wmListDevices                            -> wmDevices: u32 count, per device four texts
//                                               (name, vendor, model, type)
//   wmOpen: text device name                 -> wmStatus: i32 SANE_Status
//   wmGetOptions                             -> wmOptions: see TSaneOptionState
//   wmSetOptions: text mode, text source,
//                 i32 resolution (0: keep)   -> wmStatus (empty texts keep the value)
//   wmStart                                  -> wmStarted: i32 status, then the frame's
//                                               parameters (i32 format, u8 last frame,
//                                               i32 bytes per line, i32 pixels per line,
//                                               i32 lines, i32 depth)
//   wmRead: u32 most bytes (1 to kFrameChunk),
//           u8 slot (below kFrameSlots)      -> wmData: i32 status, u32 length: the first
//                                               `length` bytes of that slot (at most the
//                                               most asked for) are the frame's next
//                                               bytes; the status tells what followed them:
//                                               GOOD more to come, EOF the frame ended,
//                                               anything else a failure.
//   wmCancel                                 -> wmStatus
//   wmClose                                  -> wmStatus; the worker then leaves SANE and ends
// A device must be open for wmGetOptions to wmCancel; they answer SANE_STATUS_INVAL (or
// empty options) otherwise. The worker writes a slot only between a wmRead naming it and
// that read's reply; the bridge reads a slot only between that reply and its next wmRead
// naming the slot. At most one request is outstanding, a read sent ahead included: the
// bridge takes its reply before it sends anything else.
#include <sane/sane.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "acquisition/sane/SaneDevices.h"

constexpr uint16_t kWorkerProtocolVersion = 2;
constexpr size_t kMessageHeaderSize = 8;
constexpr size_t kMaxPayload = 1024 * 1024;
// The size of a slot of the shared block: the most frame bytes one wmData gives.
constexpr uint32_t kFrameChunk = 4 * 1024 * 1024;
constexpr uint32_t kFrameSlots = 2;
constexpr size_t kFrameBlock = size_t{kFrameSlots} * kFrameChunk;
// The worker's descriptors.
constexpr int kWorkerSocketFd = 3;
constexpr int kWorkerFramesFd = 4;

enum class TWorkerMessage : uint16_t {
  wmListDevices = 1,
  wmOpen = 2,
  wmGetOptions = 3,
  wmSetOptions = 4,
  wmStart = 5,
  wmRead = 6,
  wmCancel = 7,
  wmClose = 8,
  wmHello = 100,
  wmDevices = 101,
  wmStatus = 102,
  wmOptions = 103,
  wmStarted = 104,
  wmData = 105,
};

// A message that breaks the rules above.
class EWorkerProtocol : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TWorkerMessageHeader {
  uint32_t Length = 0;
  TWorkerMessage Type = TWorkerMessage::wmHello;
};

// Checks a header; throws EWorkerProtocol when it is malformed.
TWorkerMessageHeader ParseMessageHeader(const uint8_t (&bytes)[kMessageHeaderSize]);
void StoreMessageHeader(TWorkerMessage type, size_t payloadLength,
                        uint8_t (&bytes)[kMessageHeaderSize]);

// Builds a payload field by field.
class TPayloadWriter {
 public:
  void U8(uint8_t value) { bytes_.push_back(value); }
  void U32(uint32_t value);
  void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
  void F64(double value);
  void Text(const std::string& text);
  void Texts(const std::vector<std::string>& texts);
  const std::vector<uint8_t>& Payload() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Takes a payload apart field by field; every read past its end, and Finish() with bytes
// left over, throws EWorkerProtocol. The payload must outlive the reader.
class TPayloadReader {
 public:
  TPayloadReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit TPayloadReader(const std::vector<uint8_t>& payload)
      : TPayloadReader(payload.data(), payload.size()) {}
  uint8_t U8();
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  double F64();
  std::string Text();
  std::vector<std::string> Texts();
  void Finish() const;

 private:
  const uint8_t* Take(size_t count);

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The options of the scan dialog as the worker reads them from the device: empty choices
// when the device has no such settable option; Resolution missing when it has none.
struct TSaneOptionState {
  std::vector<std::string> Modes;
  std::string Mode;
  std::vector<std::string> Sources;
  std::string Source;
  std::vector<int32_t> Resolutions;
  std::optional<double> Resolution;
};

// What the scan dialog writes to the device: empty texts and resolution 0 leave a value.
struct TSaneOptionChoice {
  std::string Mode;
  std::string Source;
  int32_t Resolution = 0;
};

// Encoders and decoders of the payloads above; decoders throw EWorkerProtocol.
std::vector<uint8_t> EncodeDevices(const std::vector<TSaneDeviceInfo>& devices);
std::vector<TSaneDeviceInfo> DecodeDevices(const std::vector<uint8_t>& payload);
std::vector<uint8_t> EncodeStatus(SANE_Status status);
SANE_Status DecodeStatus(const std::vector<uint8_t>& payload);
std::vector<uint8_t> EncodeOptions(const TSaneOptionState& options);
TSaneOptionState DecodeOptions(const std::vector<uint8_t>& payload);
std::vector<uint8_t> EncodeChoice(const TSaneOptionChoice& choice);
TSaneOptionChoice DecodeChoice(const std::vector<uint8_t>& payload);
std::vector<uint8_t> EncodeStarted(SANE_Status status, const SANE_Parameters& parameters);
SANE_Status DecodeStarted(const std::vector<uint8_t>& payload, SANE_Parameters& parameters);
struct TFrameRead {
  uint32_t Most = 0;
  uint32_t Slot = 0;
};
std::vector<uint8_t> EncodeRead(const TFrameRead& read);
// A most of 0 or past kFrameChunk, or a slot past kFrameSlots, is malformed.
TFrameRead DecodeRead(const std::vector<uint8_t>& payload);
std::vector<uint8_t> EncodeData(SANE_Status status, size_t length);
// A length past kFrameChunk is malformed.
SANE_Status DecodeData(const std::vector<uint8_t>& payload, size_t& length);

// Reading and writing whole messages on a socket.
enum class TReceive { rcMessage, rcTimeout, rcClosed };

// Waits at most `bound` for a whole message (a negative bound waits for ever). Throws
// EWorkerProtocol for a malformed header. rcClosed: the peer closed its end or the socket
// failed.
TReceive ReceiveMessage(int socket, std::chrono::milliseconds bound, TWorkerMessage& type,
                        std::vector<uint8_t>& payload);
// Sends a whole message; false when the peer is gone. Never raises SIGPIPE.
bool SendMessage(int socket, TWorkerMessage type, const std::vector<uint8_t>& payload = {});
