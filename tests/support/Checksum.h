#pragma once
// A 64-bit FNV-1a checksum written as 16 hex digits, to pin deterministic output: a golden
// checksum in a test changes exactly when the bytes behind it do.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace testsupport {

class TChecksum {
 public:
  void Add(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      hash_ = (hash_ ^ data[i]) * 0x100000001b3u;
    }
  }
  void Add(const std::string& bytes) {
    Add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  uint64_t hash_ = 0xcbf29ce484222325u;
};

}  // namespace testsupport
