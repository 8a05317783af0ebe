// The worker protocol on its own: exact bytes of the messages, round trips of every payload,
// the refusal of every malformed message, and the socket reader's bounds.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/sane/WorkerProtocol.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Builds the eight header bytes by hand, low byte first: four of length, two of type, two of
// version. Header(4, 102) gives 4, 0, 0, 0, 102, 0, 2, 0. Nothing here calls the encoder, so a
// wrong byte order there cannot hide behind the same mistake in the test.
Bytes Header(uint32_t length, uint16_t type, uint16_t version = kWorkerProtocolVersion) {
  return {static_cast<uint8_t>(length),       static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24),
          static_cast<uint8_t>(type),         static_cast<uint8_t>(type >> 8),
          static_cast<uint8_t>(version),      static_cast<uint8_t>(version >> 8)};
}

// Owns both ends of a connected stream pair: the tests hand Near to the reader and write at Far.
// An end marked -1 is already closed, and the destructor skips it.
class SocketPair {
 public:
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0); }
  ~SocketPair() {
    close(ends_[0]);
    if (ends_[1] >= 0) close(ends_[1]);
  }
  int Near() const { return ends_[0]; }
  int Far() const { return ends_[1]; }
  // A failed ASSERT leaves just this helper; the calling test is marked as failed but runs on.
  void Write(const Bytes& bytes) const {
    ASSERT_EQ(write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The -1 keeps the destructor from closing the same number again, which by then could belong to
  // another descriptor.
  void CloseFar() {
    close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
};

TEST(WorkerProtocol, MessagesHaveTheirExactBytes) {
  SocketPair pair;
  // Twelve bytes fit the socket's buffer, so sending and reading can follow each other in one
  // thread.
  ASSERT_TRUE(SendMessage(pair.Far(), TWorkerMessage::wmStatus, EncodeStatus(SANE_STATUS_JAMMED)));
  Bytes received(12);
  ASSERT_EQ(read(pair.Near(), received.data(), received.size()), 12);
  // Length 4, type 102, version 2, then status 6, which is SANE_STATUS_JAMMED, as four bytes.
  EXPECT_EQ(received, (Bytes{4, 0, 0, 0, 102, 0, 2, 0, 6, 0, 0, 0}));

  TPayloadWriter out;
  out.Text("ab");
  out.F64(1.5);
  out.I32(-2);
  // A text is its four-byte length and its characters with no terminator. 1.5 is the IEEE double
  // 0x3FF8000000000000, so its two non-zero bytes come last; -2 is 0xFFFFFFFE in two's complement.
  EXPECT_EQ(out.Payload(), (Bytes{2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 0, 0, 0xf8, 0x3f, 0xfe, 0xff,
                                  0xff, 0xff}));
}

TEST(WorkerProtocol, PayloadsSurviveTheirRoundTrip) {
  const std::vector<TSaneDeviceInfo> devices = {{"test:0", "Noname", "frontend-tester", "virtual"},
                                                {"", "", "", ""}};
  const std::vector<TSaneDeviceInfo> back = DecodeDevices(EncodeDevices(devices));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].Name, "test:0");
  EXPECT_EQ(back[0].Model, "frontend-tester");
  EXPECT_EQ(back[1].Type, "");
  EXPECT_TRUE(DecodeDevices(EncodeDevices({})).empty());

  // The resolution 299.5 is neither whole nor in the list, so it must travel as a number of its
  // own, not as an integer or an index.
  const TSaneOptionState options{{"Gray", "Color"}, "Color", {"Flatbed", "ADF"}, "ADF",
                                 {75, 150, 300},    299.5};
  const TSaneOptionState optionsBack = DecodeOptions(EncodeOptions(options));
  EXPECT_EQ(optionsBack.Modes, options.Modes);
  EXPECT_EQ(optionsBack.Mode, "Color");
  EXPECT_EQ(optionsBack.Sources, options.Sources);
  EXPECT_EQ(optionsBack.Source, "ADF");
  EXPECT_EQ(optionsBack.Resolutions, options.Resolutions);
  EXPECT_EQ(optionsBack.Resolution, 299.5);
  // A state without a resolution must come back without one, not with 0.
  EXPECT_FALSE(DecodeOptions(EncodeOptions(TSaneOptionState{})).Resolution.has_value());

  const TSaneOptionChoice choice = DecodeChoice(EncodeChoice({"Lineart", "", 600}));
  EXPECT_EQ(choice.Mode, "Lineart");
  EXPECT_EQ(choice.Source, "");
  EXPECT_EQ(choice.Resolution, 600);

  // SANE gives -1 lines when the height is not known in advance, so the sign has to survive.
  SANE_Parameters parameters{SANE_FRAME_RED, SANE_FALSE, 300, 100, -1, 8};
  SANE_Parameters parametersBack{};
  EXPECT_EQ(DecodeStarted(EncodeStarted(SANE_STATUS_GOOD, parameters), parametersBack),
            SANE_STATUS_GOOD);
  EXPECT_EQ(parametersBack.format, SANE_FRAME_RED);
  EXPECT_EQ(parametersBack.last_frame, SANE_FALSE);
  EXPECT_EQ(parametersBack.bytes_per_line, 300);
  EXPECT_EQ(parametersBack.pixels_per_line, 100);
  EXPECT_EQ(parametersBack.lines, -1);
  EXPECT_EQ(parametersBack.depth, 8);

  size_t length = 0;
  EXPECT_EQ(DecodeData(EncodeData(SANE_STATUS_EOF, 3), length), SANE_STATUS_EOF);
  EXPECT_EQ(length, 3u);
  // A full chunk is the largest length accepted; one byte more is refused in the malformed cases
  // below.
  EXPECT_EQ(DecodeData(EncodeData(SANE_STATUS_GOOD, kFrameChunk), length), SANE_STATUS_GOOD);
  EXPECT_EQ(length, kFrameChunk);

  // The two corners of the permitted range: one byte into the first slot, and a full chunk into
  // the last.
  for (const TFrameRead read : {TFrameRead{1, 0}, TFrameRead{kFrameChunk, kFrameSlots - 1}}) {
    const TFrameRead decoded = DecodeRead(EncodeRead(read));
    EXPECT_EQ(decoded.Most, read.Most);
    EXPECT_EQ(decoded.Slot, read.Slot);
  }
  // The count takes four bytes, low byte first, and the slot a single byte, five in all.
  EXPECT_EQ(EncodeRead({0x01020304, 1}), (Bytes{4, 3, 2, 1, 1}));
}

TEST(WorkerProtocol, MalformedPayloadsAreRefused) {
  const Bytes devices = EncodeDevices({{"a", "b", "c", "d"}});
  const Bytes data = EncodeData(SANE_STATUS_GOOD, 2);
  SANE_Parameters parameters{};
  size_t length = 0;
  // Each decode is wrapped in a function so that it runs inside EXPECT_THROW. The bytes 0, 0xca,
  // 0x9a, 0x3b are 0x3b9aca00, a count of 1,000,000,000 with no entries behind it: it must end in
  // EWorkerProtocol, as a failed allocation would throw another type and fail the case. Status 12
  // is one past SANE's last, 11.
  const struct {
    const char* Name;
    std::function<void()> Decode;
  } cases[] = {
      {"empty status", [] { DecodeStatus({}); }},
      {"status with a byte more", [] { DecodeStatus({0, 0, 0, 0, 0}); }},
      {"status SANE does not know", [] { DecodeStatus({12, 0, 0, 0}); }},
      {"negative status", [] { DecodeStatus({0xff, 0xff, 0xff, 0xff}); }},
      {"device list cut short", [&] { DecodeDevices(Bytes(devices.begin(), devices.end() - 1)); }},
      {"device list with bytes left over", [&] { DecodeDevices(Concat(devices, {0})); }},
      {"a billion devices", [] { DecodeDevices({0, 0xca, 0x9a, 0x3b}); }},
      {"a text longer than the message", [] { DecodeChoice({0xff, 0xff, 0xff, 0x7f, 'a'}); }},
      {"options with a billion modes", [] { DecodeOptions({0, 0xca, 0x9a, 0x3b}); }},
      {"unknown frame format",
       [&] {
         // Written field by field, because the format 9 has to stand in a payload of the right
         // length: a short one would be refused for its size and prove nothing about the format.
         TPayloadWriter out;
         for (int32_t field : {0, 9}) out.I32(field);  // status, format
         out.U8(1);
         for (int32_t field : {1, 1, 1, 8}) out.I32(field);
         DecodeStarted(out.Payload(), parameters);
       }},
      {"data cut short", [&] { DecodeData(Bytes(data.begin(), data.end() - 1), length); }},
      {"data with bytes left over", [&] { DecodeData(Concat(data, {3}), length); }},
      {"data past the shared block",
       [&] { DecodeData(EncodeData(SANE_STATUS_GOOD, kFrameChunk + 1), length); }},
      {"a read of nothing", [] { DecodeRead(EncodeRead({0, 0})); }},
      {"a read past a slot", [] { DecodeRead(EncodeRead({kFrameChunk + 1, 0})); }},
      {"a read into no slot", [] { DecodeRead(EncodeRead({1, kFrameSlots})); }},
      {"a read cut short", [] { DecodeRead({1, 0, 0, 0}); }},
  };
  for (const auto& c : cases) {
    // Names the case in a failure; EXPECT_THROW then lets the remaining cases run.
    SCOPED_TRACE(c.Name);
    EXPECT_THROW(c.Decode(), EWorkerProtocol);
  }
}

TEST(WorkerProtocol, MalformedHeadersAreRefused) {
  const struct {
    const char* Name;
    Bytes Message;
  } cases[] = {
      {"the version before", Header(0, 102, 1)},
      {"a later version", Header(0, 102, 3)},
      {"unknown type", Header(0, 99)},
      {"type zero", Header(0, 0)},
      {"a payload past the limit", Header(kMaxPayload + 1, 105)},
      {"a payload of 4 GB", Header(0xffffffff, 105)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    uint8_t header[kMessageHeaderSize];
    std::memcpy(header, c.Message.data(), sizeof header);
    EXPECT_THROW(ParseMessageHeader(header), EWorkerProtocol);
    // Read from a socket, the same header is refused before any payload is awaited.
    SocketPair pair;
    // Just the eight header bytes are sent and the far end stays open, so a reader that went on to
    // the payload would find none.
    pair.Write(c.Message);
    TWorkerMessage type{};
    Bytes payload;
    EXPECT_THROW(ReceiveMessage(pair.Near(), std::chrono::milliseconds(-1), type, payload),
                 EWorkerProtocol);
    // No buffer was filled or sized from the refused length, which in one case claims 4 GB.
    EXPECT_TRUE(payload.empty());
  }
  uint8_t largest[kMessageHeaderSize];
  // Together with the kMaxPayload + 1 case this fixes the limit as inclusive.
  const Bytes atLimit = Header(kMaxPayload, 105);
  std::memcpy(largest, atLimit.data(), sizeof largest);
  EXPECT_EQ(ParseMessageHeader(largest).Length, kMaxPayload);
}

TEST(WorkerProtocol, ReceivingWaitsItsBoundAndSeesTheEnd) {
  // One pair serves three stages in order: silence, a whole message, then a broken one. The
  // closing must come last, since nothing can be written from the far end after it.
  SocketPair pair;
  TWorkerMessage type{};
  Bytes payload;
  EXPECT_EQ(ReceiveMessage(pair.Near(), std::chrono::milliseconds(20), type, payload),
            TReceive::rcTimeout);
  // A message that arrives in pieces is put together.
  const Bytes message = Concat(Header(4, 102), EncodeStatus(SANE_STATUS_NO_DOCS));
  // One byte at a time, a millisecond apart, so that a single read cannot be relied on to return
  // the whole header or payload.
  std::thread writer([&] {
    for (uint8_t byte : message) {
      pair.Write({byte});
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_EQ(ReceiveMessage(pair.Near(), std::chrono::milliseconds(5000), type, payload),
            TReceive::rcMessage);
  // The writer must be done before this thread writes to the same end or closes it.
  writer.join();
  EXPECT_EQ(type, TWorkerMessage::wmStatus);
  EXPECT_EQ(DecodeStatus(payload), SANE_STATUS_NO_DOCS);
  // A peer that goes in the middle of a message ends it.
  pair.Write(Concat(Header(4, 102), {1, 2}));
  // The header promised four bytes and two came, so the end is met inside the payload.
  pair.CloseFar();
  EXPECT_EQ(ReceiveMessage(pair.Near(), std::chrono::milliseconds(5000), type, payload),
            TReceive::rcClosed);
  // Sending to a closed peer has to report false. A SIGPIPE left at its default action would end
  // the test program here.
  EXPECT_FALSE(SendMessage(pair.Near(), TWorkerMessage::wmCancel));
}

TEST(WorkerProtocol, LargeMessagesTravelWhole) {
  SocketPair pair;
  TPayloadWriter out;
  // The text's own length takes four bytes, so the payload comes to exactly kMaxPayload.
  out.Text(std::string(kMaxPayload - 4, 'x'));
  const Bytes sent = out.Payload();
  // Sending has its own thread because a message larger than the socket's buffer blocks the sender
  // until the other end reads.
  std::thread sender([&] { EXPECT_TRUE(SendMessage(pair.Far(), TWorkerMessage::wmOpen, sent)); });
  TWorkerMessage type{};
  Bytes payload;
  EXPECT_EQ(ReceiveMessage(pair.Near(), std::chrono::milliseconds(5000), type, payload),
            TReceive::rcMessage);
  sender.join();
  EXPECT_EQ(type, TWorkerMessage::wmOpen);
  EXPECT_EQ(payload, sent);
}

}  // namespace
