#pragma once
// A write buffer in front of another stream buffer that knows how many bytes passed through
// it, so object offsets are known without asking the file for its position.
#include <cstdint>
#include <streambuf>
#include <vector>

class TPdfOutputBuffer final : public std::streambuf {
 public:
  static constexpr size_t kSize = 64 * 1024;

  // The target is not owned; it must outlive the buffer.
  explicit TPdfOutputBuffer(std::streambuf& target);
  ~TPdfOutputBuffer() override;

  // Bytes written so far, those still in the buffer included.
  int64_t Position() const { return flushed_ + (pptr() - pbase()); }
  // False once the target refused bytes.
  bool Good() const { return good_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

 private:
  bool Drain();
  bool Pass(const char* bytes, std::streamsize count);

  std::streambuf& target_;
  std::vector<char> buffer_;
  int64_t flushed_ = 0;
  bool good_ = true;
};
