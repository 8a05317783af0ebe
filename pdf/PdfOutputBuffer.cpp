/*
 * Collects written bytes and hands them to the target in blocks, counting them on the way. Small
 * writes stay in the put area until Drain empties it through Pass; blocks larger than the free
 * room go to Pass directly. After the first short write good_ stays false and the target gets no
 * more bytes.
 */
#include "pdf/PdfOutputBuffer.h"

#include <cstring>

TPdfOutputBuffer::TPdfOutputBuffer(std::streambuf& target) : target_(target), buffer_(kSize) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

// A failure here cannot be reported, so callers flush first and check Good().
TPdfOutputBuffer::~TPdfOutputBuffer() {
  Drain();
}

bool TPdfOutputBuffer::Pass(const char* bytes, std::streamsize count) {
  if (count == 0) return good_;
  const std::streamsize passed = good_ ? target_.sputn(bytes, count) : 0;
  flushed_ += count;
  if (passed != count) good_ = false;
  return good_;
}

bool TPdfOutputBuffer::Drain() {
  const std::streamsize pending = pptr() - pbase();
  // The pending count must be taken before this resets pptr; the bytes stay in buffer_ for Pass to
  // read.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return Pass(buffer_.data(), pending);
}

TPdfOutputBuffer::int_type TPdfOutputBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize TPdfOutputBuffer::xsputn(const char* bytes, std::streamsize count) {
  const std::streamsize room = epptr() - pptr();
  if (count <= room) {
    std::memcpy(pptr(), bytes, static_cast<size_t>(count));
    pbump(static_cast<int>(count));
    return count;
  }
  // Large blocks (image data) bypass the buffer after what it holds.
  if (!Drain() || !Pass(bytes, count)) return 0;
  return count;
}

int TPdfOutputBuffer::sync() {
  if (!Drain()) return -1;
  return target_.pubsync();
}
