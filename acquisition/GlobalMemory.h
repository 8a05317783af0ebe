#pragma once
// Global memory blocks: the movable memory through which TWAIN passes capability
// containers and transferred images between the application and a source. One side
// allocates a block, the other locks it to reach the bytes, and whoever the protocol names
// as owner frees it. Both sides of the source manager boundary use this header, so they
// agree on the block's layout.
//
// On Windows these are the system's global-memory calls. Elsewhere a block is one
// allocation of the C library: a small header (marker, data size, lock count) followed by
// the data; the handle is the address of the header. Every function accepts a null handle.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "acquisition/TwainTypes.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

#ifndef _WIN32
struct alignas(16) GlobalBlockHeader {
  uint64_t Marker;
  uint64_t Size;
  uint32_t LockCount;
};
constexpr uint64_t kGlobalBlockMarker = 0x4b434f4c42424c47ULL;  // "GLBBLOCK"

inline GlobalBlockHeader* GlobalBlockHeaderOf(TW_HANDLE block) {
  auto* header = static_cast<GlobalBlockHeader*>(block);
  return header != nullptr && header->Marker == kGlobalBlockMarker ? header : nullptr;
}
#endif

// A new zero-filled movable block of `size` bytes; null when memory is short.
inline TW_HANDLE GlobalBlockAlloc(size_t size) {
#ifdef _WIN32
  return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
#else
  if (size > SIZE_MAX - sizeof(GlobalBlockHeader)) return nullptr;
  auto* header = static_cast<GlobalBlockHeader*>(std::calloc(1, sizeof(GlobalBlockHeader) + size));
  if (header == nullptr) return nullptr;
  header->Marker = kGlobalBlockMarker;
  header->Size = size;
  return header;
#endif
}

// The address of the block's bytes, valid until the matching GlobalBlockUnlock; null for a
// null or foreign handle.
inline void* GlobalBlockLock(TW_HANDLE block) {
#ifdef _WIN32
  return GlobalLock(block);
#else
  GlobalBlockHeader* header = GlobalBlockHeaderOf(block);
  if (header == nullptr) return nullptr;
  ++header->LockCount;
  return header + 1;
#endif
}

// False when the block was not locked.
inline bool GlobalBlockUnlock(TW_HANDLE block) {
#ifdef _WIN32
  // Non-zero: still locked by another caller; zero: unlocked now, or an error. A success
  // leaves the last error as it was, so it is cleared first.
  SetLastError(NO_ERROR);
  return GlobalUnlock(block) != 0 || GetLastError() == NO_ERROR;
#else
  GlobalBlockHeader* header = GlobalBlockHeaderOf(block);
  if (header == nullptr || header->LockCount == 0) return false;
  --header->LockCount;
  return true;
#endif
}

// The number of data bytes of the block; 0 for a null or foreign handle.
inline size_t GlobalBlockSize(TW_HANDLE block) {
#ifdef _WIN32
  return block != nullptr ? GlobalSize(block) : 0;
#else
  GlobalBlockHeader* header = GlobalBlockHeaderOf(block);
  return header != nullptr ? static_cast<size_t>(header->Size) : 0;
#endif
}

// Releases the block; the handle is invalid afterwards.
inline void GlobalBlockFree(TW_HANDLE block) {
#ifdef _WIN32
  if (block != nullptr) GlobalFree(block);
#else
  GlobalBlockHeader* header = GlobalBlockHeaderOf(block);
  if (header == nullptr) return;
  header->Marker = 0;
  std::free(header);
#endif
}

// Owns one block and frees it when it dies.
struct GlobalBlockDeleter {
  void operator()(void* block) const { GlobalBlockFree(block); }
};
using TGlobalBlock = std::unique_ptr<void, GlobalBlockDeleter>;

// Keeps a block locked for a scope. Data() is null when the block could not be locked.
class TGlobalBlockLock {
 public:
  explicit TGlobalBlockLock(TW_HANDLE block) : block_(block), data_(GlobalBlockLock(block)) {}
  ~TGlobalBlockLock() {
    if (data_ != nullptr) GlobalBlockUnlock(block_);
  }
  TGlobalBlockLock(const TGlobalBlockLock&) = delete;
  TGlobalBlockLock& operator=(const TGlobalBlockLock&) = delete;

  void* Data() const { return data_; }
  size_t Size() const { return data_ != nullptr ? GlobalBlockSize(block_) : 0; }

 private:
  TW_HANDLE block_;
  void* data_;
};
