#pragma once
// The memory of the pictures being decoded at once. A file may claim a large picture in a few
// bytes (a 76-byte GIF with a 15934 x 15934 screen takes gigabytes to decode); with several
// jobs such files would all allocate together. Each decode claims its share first, and jobs
// wait, in the order they asked, until it fits beside the decodes in flight.
#include <condition_variable>
#include <cstdint>
#include <mutex>

// What a decode holds per pixel at its peak, about (measured on a GIF: Qt's picture and its
// converted copy at four bytes a pixel each, the bitmap made from it, the JPEG encoder's rows).
constexpr uint64_t kDecodeBytesPerPixel = 12;

class TDecodeBudget {
 public:
  explicit TDecodeBudget(uint64_t bytes) : budget_(bytes) {}
  TDecodeBudget(const TDecodeBudget&) = delete;
  TDecodeBudget& operator=(const TDecodeBudget&) = delete;

  // Holds its bytes of the budget until it goes.
  class TClaim {
   public:
    TClaim(TClaim&& other) noexcept : owner_(other.owner_), bytes_(other.bytes_) {
      other.owner_ = nullptr;
    }
    TClaim(const TClaim&) = delete;
    TClaim& operator=(const TClaim&) = delete;
    TClaim& operator=(TClaim&&) = delete;
    ~TClaim() {
      if (owner_ != nullptr) owner_->Release(bytes_);
    }

   private:
    friend class TDecodeBudget;
    TClaim(TDecodeBudget* owner, uint64_t bytes) : owner_(owner), bytes_(bytes) {}
    TDecodeBudget* owner_;
    uint64_t bytes_;
  };

  // Waits until `bytes` fit beside the claims in flight and every claim asked for earlier
  // has been granted. A claim larger than the whole budget is granted once nothing else is
  // in flight: it runs alone. May be called from any thread.
  TClaim Claim(uint64_t bytes);

  uint64_t Budget() const { return budget_; }
  // The claims asked for and not granted yet.
  uint64_t Waiting() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return nextTicket_ - serving_;
  }

 private:
  void Release(uint64_t bytes);

  const uint64_t budget_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t inFlight_ = 0;
  uint64_t nextTicket_ = 0;
  uint64_t serving_ = 0;
};

// The budget of a run: PAPERLOOM_DECODE_BUDGET_MB (MiB) when set, else half of the physical
// memory, and no more than half of the address space the process may have (ulimit -v).
// Throws EUsageError when the variable is set but not a positive decimal number.
uint64_t DefaultDecodeBudget();
