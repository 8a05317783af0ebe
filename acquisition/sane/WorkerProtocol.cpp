/*
 * Turns the messages between bridge and worker into bytes and back, and moves them over a stream
 * socket. A message is a fixed header with length, type and version, then a payload whose fields
 * are written and read in the same order by an Encode and Decode pair. Decoders throw
 * EWorkerProtocol on malformed content, while socket trouble comes back as a TReceive value or
 * false. Frame bytes do not travel here; wmRead and wmData carry only a slot, sizes and a status.
 */
#include "acquisition/sane/WorkerProtocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>

namespace {

// ParseMessageHeader accepts only the types in this list, so a new message type must be added here
// as well.
constexpr TWorkerMessage kKnownTypes[] = {
    TWorkerMessage::wmListDevices, TWorkerMessage::wmOpen,    TWorkerMessage::wmGetOptions,
    TWorkerMessage::wmSetOptions,  TWorkerMessage::wmStart,   TWorkerMessage::wmRead,
    TWorkerMessage::wmCancel,      TWorkerMessage::wmClose,   TWorkerMessage::wmHello,
    TWorkerMessage::wmDevices,     TWorkerMessage::wmStatus,  TWorkerMessage::wmOptions,
    TWorkerMessage::wmStarted,     TWorkerMessage::wmData,
};

// Lowest byte first, whatever the machine's own order: bytes 44, 1, 0, 0 give 44 + 256 = 300.
// Widening before the shift keeps a high top byte out of the sign bit of an int.
uint32_t LoadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint16_t LoadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void StoreU32(uint32_t value, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void StoreU16(uint16_t value, uint8_t* p) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// The time left until `deadline`, in whole milliseconds for poll(); -1 waits for ever.
int PollTimeout(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      *deadline - std::chrono::steady_clock::now());
  // A passed deadline gives 0, so poll() still reports bytes that are already there but does not
  // wait. The cap keeps the count within an int.
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
}

// Reads exactly `size` bytes before the deadline.
TReceive ReadExactly(int socket, uint8_t* into, size_t size,
                     std::optional<std::chrono::steady_clock::time_point> deadline) {
  size_t have = 0;
  while (have < size) {
    pollfd entry{socket, POLLIN, 0};
    // The timeout is worked out anew each round, so a peer that sends one byte at a time cannot
    // stretch the bound.
    const int ready = poll(&entry, 1, PollTimeout(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return TReceive::rcClosed;
    if (ready == 0) return TReceive::rcTimeout;
    const ssize_t got = recv(socket, into + have, size - have, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero means the peer closed its end; a message cut off half way is reported the same way.
    if (got <= 0) return TReceive::rcClosed;
    have += static_cast<size_t>(got);
  }
  return TReceive::rcMessage;
}

bool KnownType(uint16_t type) {
  for (TWorkerMessage known : kKnownTypes) {
    if (static_cast<uint16_t>(known) == type) return true;
  }
  return false;
}

}  // namespace

// Bytes 0 to 3 hold the payload length, 4 and 5 the type, 6 and 7 the version. The version is
// checked first, so a mismatch is reported as that and not as an unknown type. The length check
// comes before ReceiveMessage sizes its buffer by it.
TWorkerMessageHeader ParseMessageHeader(const uint8_t (&bytes)[kMessageHeaderSize]) {
  TWorkerMessageHeader header;
  header.Length = LoadU32(bytes);
  const uint16_t type = LoadU16(bytes + 4);
  const uint16_t version = LoadU16(bytes + 6);
  if (version != kWorkerProtocolVersion) {
    throw EWorkerProtocol("protocol version " + std::to_string(version) + " instead of " +
                          std::to_string(kWorkerProtocolVersion));
  }
  if (!KnownType(type)) throw EWorkerProtocol("unknown message type " + std::to_string(type));
  if (header.Length > kMaxPayload) {
    throw EWorkerProtocol("a message of " + std::to_string(header.Length) + " bytes");
  }
  header.Type = static_cast<TWorkerMessage>(type);
  return header;
}

void StoreMessageHeader(TWorkerMessage type, size_t payloadLength,
                        uint8_t (&bytes)[kMessageHeaderSize]) {
  StoreU32(static_cast<uint32_t>(payloadLength), bytes);
  StoreU16(static_cast<uint16_t>(type), bytes + 4);
  StoreU16(kWorkerProtocolVersion, bytes + 6);
}

void TPayloadWriter::U32(uint32_t value) {
  uint8_t bytes[4];
  StoreU32(value, bytes);
  bytes_.insert(bytes_.end(), bytes, bytes + 4);
}

// Sends the bit pattern, low half first, so the value arrives exactly as it was.
void TPayloadWriter::F64(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  U32(static_cast<uint32_t>(bits));
  U32(static_cast<uint32_t>(bits >> 32));
}

// The length counts bytes and no terminator is sent: "Gray" takes 4 + 4 = 8 bytes.
void TPayloadWriter::Text(const std::string& text) {
  U32(static_cast<uint32_t>(text.size()));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void TPayloadWriter::Texts(const std::vector<std::string>& texts) {
  U32(static_cast<uint32_t>(texts.size()));
  for (const std::string& text : texts) Text(text);
}

// Every read goes through this check. Since at_ never passes size_, the subtraction cannot wrap,
// whereas at_ + count could overflow for a huge count. The pointer refers to the reader's data,
// not to a copy.
const uint8_t* TPayloadReader::Take(size_t count) {
  if (count > size_ - at_) throw EWorkerProtocol("a message ends inside a field");
  const uint8_t* start = data_ + at_;
  at_ += count;
  return start;
}

uint8_t TPayloadReader::U8() {
  return *Take(1);
}

uint32_t TPayloadReader::U32() {
  return LoadU32(Take(4));
}

double TPayloadReader::F64() {
  // The low half is read in its own statement: two U32() calls in one expression could run in
  // either order and swap the halves.
  const uint64_t low = U32();
  const uint64_t bits = low | uint64_t{U32()} << 32;
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string TPayloadReader::Text() {
  const size_t length = U32();
  const uint8_t* bytes = Take(length);
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Each text takes at least its 4-byte length, which bounds the count before anything is
// reserved.
std::vector<std::string> TPayloadReader::Texts() {
  const uint32_t count = U32();
  if (count > (size_ - at_) / 4) throw EWorkerProtocol("more texts than the message holds");
  std::vector<std::string> texts;
  texts.reserve(count);
  for (uint32_t i = 0; i < count; ++i) texts.push_back(Text());
  return texts;
}

// Called by decoders after the last field, so a payload longer than its layout is refused as well
// as one that is too short.
void TPayloadReader::Finish() const {
  if (at_ != size_) throw EWorkerProtocol("bytes left over at the end of a message");
}

std::vector<uint8_t> EncodeDevices(const std::vector<TSaneDeviceInfo>& devices) {
  TPayloadWriter out;
  out.U32(static_cast<uint32_t>(devices.size()));
  for (const TSaneDeviceInfo& device : devices) {
    for (const std::string* text : {&device.Name, &device.Vendor, &device.Model, &device.Type}) {
      out.Text(*text);
    }
  }
  return out.Payload();
}

std::vector<TSaneDeviceInfo> DecodeDevices(const std::vector<uint8_t>& payload) {
  TPayloadReader in(payload);
  const uint32_t count = in.U32();
  // A device is four texts of at least 4 bytes each, so 16 bytes: a payload of 100 bytes can
  // announce 6 devices at most. This limits the allocation; Take() still catches a count that is
  // slightly too high.
  if (count > payload.size() / 16) throw EWorkerProtocol("more devices than the message holds");
  std::vector<TSaneDeviceInfo> devices(count);
  for (TSaneDeviceInfo& device : devices) {
    for (std::string* text : {&device.Name, &device.Vendor, &device.Model, &device.Type}) {
      *text = in.Text();
    }
  }
  in.Finish();
  return devices;
}

std::vector<uint8_t> EncodeStatus(SANE_Status status) {
  TPayloadWriter out;
  out.I32(status);
  return out.Payload();
}

namespace {

// Statuses travel as numbers; one that SANE does not define is malformed.
SANE_Status CheckedStatus(int32_t value) {
  // The comparison relies on SANE numbering its statuses without gaps from GOOD to ACCESS_DENIED.
  if (value < SANE_STATUS_GOOD || value > SANE_STATUS_ACCESS_DENIED) {
    throw EWorkerProtocol("unknown SANE status " + std::to_string(value));
  }
  return static_cast<SANE_Status>(value);
}

}  // namespace

SANE_Status DecodeStatus(const std::vector<uint8_t>& payload) {
  TPayloadReader in(payload);
  const SANE_Status status = CheckedStatus(in.I32());
  in.Finish();
  return status;
}

std::vector<uint8_t> EncodeOptions(const TSaneOptionState& options) {
  TPayloadWriter out;
  out.Texts(options.Modes);
  out.Text(options.Mode);
  out.Texts(options.Sources);
  out.Text(options.Source);
  out.U32(static_cast<uint32_t>(options.Resolutions.size()));
  for (int32_t value : options.Resolutions) out.I32(value);
  // Flag and number are both written even without a resolution, so the layout stays fixed;
  // DecodeOptions reads both and drops the number when the flag is 0.
  out.U8(options.Resolution ? 1 : 0);
  out.F64(options.Resolution.value_or(0.0));
  return out.Payload();
}

TSaneOptionState DecodeOptions(const std::vector<uint8_t>& payload) {
  TPayloadReader in(payload);
  TSaneOptionState options;
  options.Modes = in.Texts();
  options.Mode = in.Text();
  options.Sources = in.Texts();
  options.Source = in.Text();
  const uint32_t count = in.U32();
  // Compares with the whole payload, which is enough to limit the resize; reading the values finds
  // the exact end.
  if (count > payload.size() / 4) throw EWorkerProtocol("more resolutions than the message holds");
  options.Resolutions.resize(count);
  for (int32_t& value : options.Resolutions) value = in.I32();
  const bool hasResolution = in.U8() != 0;
  const double resolution = in.F64();
  if (hasResolution) options.Resolution = resolution;
  in.Finish();
  return options;
}

std::vector<uint8_t> EncodeChoice(const TSaneOptionChoice& choice) {
  TPayloadWriter out;
  out.Text(choice.Mode);
  out.Text(choice.Source);
  out.I32(choice.Resolution);
  return out.Payload();
}

TSaneOptionChoice DecodeChoice(const std::vector<uint8_t>& payload) {
  TPayloadReader in(payload);
  TSaneOptionChoice choice;
  choice.Mode = in.Text();
  choice.Source = in.Text();
  choice.Resolution = in.I32();
  in.Finish();
  return choice;
}

// The parameters are sent even when the status is a failure. The worker starts from zeroed ones,
// whose format 0 is SANE_FRAME_GRAY and so passes the check in DecodeStarted.
std::vector<uint8_t> EncodeStarted(SANE_Status status, const SANE_Parameters& parameters) {
  TPayloadWriter out;
  out.I32(status);
  out.I32(parameters.format);
  out.U8(parameters.last_frame != SANE_FALSE ? 1 : 0);
  out.I32(parameters.bytes_per_line);
  out.I32(parameters.pixels_per_line);
  out.I32(parameters.lines);
  out.I32(parameters.depth);
  return out.Payload();
}

SANE_Status DecodeStarted(const std::vector<uint8_t>& payload, SANE_Parameters& parameters) {
  TPayloadReader in(payload);
  const SANE_Status status = CheckedStatus(in.I32());
  const int32_t format = in.I32();
  if (format < SANE_FRAME_GRAY || format > SANE_FRAME_BLUE) {
    throw EWorkerProtocol("unknown frame format " + std::to_string(format));
  }
  // A bad status or format throws before `parameters` is touched; a payload that ends later leaves
  // it partly filled.
  parameters = SANE_Parameters{};
  parameters.format = static_cast<SANE_Frame>(format);
  parameters.last_frame = in.U8() != 0 ? SANE_TRUE : SANE_FALSE;
  parameters.bytes_per_line = in.I32();
  parameters.pixels_per_line = in.I32();
  parameters.lines = in.I32();
  parameters.depth = in.I32();
  in.Finish();
  return status;
}

std::vector<uint8_t> EncodeRead(const TFrameRead& read) {
  TPayloadWriter out;
  out.U32(read.Most);
  // The slot travels in one byte, so slot numbers must stay below 256.
  out.U8(static_cast<uint8_t>(read.Slot));
  return out.Payload();
}

TFrameRead DecodeRead(const std::vector<uint8_t>& payload) {
  TPayloadReader in(payload);
  TFrameRead read;
  read.Most = in.U32();
  read.Slot = in.U8();
  in.Finish();
  // The worker uses these two numbers directly as length and offset for writing into the shared
  // block, so they must be checked here. Zero is refused because its read loop would then never
  // call sane_read and could not report the end of a frame.
  if (read.Most == 0 || read.Most > kFrameChunk) throw EWorkerProtocol("a read of no or too many bytes");
  if (read.Slot >= kFrameSlots) throw EWorkerProtocol("a read into no slot of the shared block");
  return read;
}

std::vector<uint8_t> EncodeData(SANE_Status status, size_t length) {
  TPayloadWriter out;
  out.I32(status);
  out.U32(static_cast<uint32_t>(length));
  return out.Payload();
}

SANE_Status DecodeData(const std::vector<uint8_t>& payload, size_t& length) {
  TPayloadReader in(payload);
  const SANE_Status status = CheckedStatus(in.I32());
  length = in.U32();
  in.Finish();
  // Checks only against the size of a slot; how much was asked for is not known here.
  if (length > kFrameChunk) throw EWorkerProtocol("more frame data than a slot of the shared block holds");
  return status;
}

TReceive ReceiveMessage(int socket, std::chrono::milliseconds bound, TWorkerMessage& type,
                        std::vector<uint8_t>& payload) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // A negative bound means no deadline, which the worker uses while it waits for requests.
  // Otherwise one deadline covers header and payload: with a bound of 1000 ms, a header that takes
  // 300 ms leaves 700 ms for the rest.
  if (bound.count() >= 0) deadline = std::chrono::steady_clock::now() + bound;
  uint8_t bytes[kMessageHeaderSize];
  const TReceive headerRead = ReadExactly(socket, bytes, sizeof bytes, deadline);
  if (headerRead != TReceive::rcMessage) return headerRead;
  const TWorkerMessageHeader header = ParseMessageHeader(bytes);
  type = header.Type;
  payload.resize(header.Length);
  // `type` and `payload` count only when this returns rcMessage. After a timeout the stream may
  // stand in the middle of a message, so the next read would not start at a header.
  return ReadExactly(socket, payload.data(), payload.size(), deadline);
}

bool SendMessage(int socket, TWorkerMessage type, const std::vector<uint8_t>& payload) {
  uint8_t header[kMessageHeaderSize];
  StoreMessageHeader(type, payload.size(), header);
  // Header and payload go out in one call without being joined first. The const_cast is needed
  // because iovec has no const form; sendmsg only reads the bytes.
  iovec pieces[] = {{header, sizeof header},
                    {const_cast<uint8_t*>(payload.data()), payload.size()}};
  size_t first = 0;
  const size_t count = payload.empty() ? 1 : 2;
  while (first < count) {
    msghdr message{};
    message.msg_iov = pieces + first;
    message.msg_iovlen = count - first;
    // MSG_NOSIGNAL turns a closed peer into an error and a false result; otherwise SIGPIPE could
    // end the process.
    ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return false;
    // Skip what went out; a piece sent in part keeps its rest.
    while (first < count && static_cast<size_t>(sent) >= pieces[first].iov_len) {
      sent -= static_cast<ssize_t>(pieces[first].iov_len);
      ++first;
    }
    // With an 8-byte header and a 100-byte payload, a send of 50 bytes skips the header, leaves
    // `sent` at 42, and the next round starts at payload byte 42 with 58 to go.
    if (first < count) {
      pieces[first].iov_base = static_cast<uint8_t*>(pieces[first].iov_base) + sent;
      pieces[first].iov_len -= static_cast<size_t>(sent);
    }
  }
  return true;
}
