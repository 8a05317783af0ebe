#pragma once
// Builds packed DIBs byte by byte for the conversion tests, and reads bitmaps back as
// 0xRRGGBB values, rows from the top.
#include <cstdint>
#include <cstring>
#include <vector>

#include "acquisition/GlobalMemory.h"
#include "acquisition/TwainTypes.h"
#include "imaging/Picture.h"

namespace acquisitiontest {

struct DibRecipe {
  int32_t Width = 0;
  int32_t Height = 0;  // negative: rows top-down
  uint16_t BitCount = 24;
  uint32_t Compression = DIB_RGB;
  uint32_t ClrUsed = 0;
  uint32_t HeaderSize = 40;
  std::vector<uint32_t> Masks;  // right after the 40 header bytes (inside a longer header)
  std::vector<uint32_t> Table;  // 0xRRGGBB entries, written as blue, green, red, 0
  std::vector<std::vector<uint8_t>> Rows;  // in storage order, each padded to 4 bytes here
};

inline void PutUint32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline std::vector<uint8_t> BuildDib(const DibRecipe& recipe) {
  DibInfoHeader header{};
  header.biSize = recipe.HeaderSize;
  header.biWidth = recipe.Width;
  header.biHeight = recipe.Height;
  header.biPlanes = 1;
  header.biBitCount = recipe.BitCount;
  header.biCompression = recipe.Compression;
  header.biClrUsed = recipe.ClrUsed;
  std::vector<uint8_t> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  for (uint32_t mask : recipe.Masks) PutUint32(bytes, mask);
  bytes.resize(std::max<size_t>(bytes.size(), recipe.HeaderSize));
  for (uint32_t entry : recipe.Table) PutUint32(bytes, entry & 0xffffff);
  for (const auto& row : recipe.Rows) {
    bytes.insert(bytes.end(), row.begin(), row.end());
    bytes.resize(bytes.size() + (4 - row.size() % 4) % 4);
  }
  return bytes;
}

inline TGlobalBlock BlockHolding(const std::vector<uint8_t>& bytes) {
  TGlobalBlock block(GlobalBlockAlloc(bytes.size()));
  const TGlobalBlockLock lock(block.get());
  if (lock.Size() == bytes.size()) std::memcpy(lock.Data(), bytes.data(), lock.Size());
  return block;
}

using PixelRows = std::vector<std::vector<uint32_t>>;

inline PixelRows PixelsOf(const TBitmap& bitmap) {
  PixelRows rows;
  if (bitmap.PixelFormat() != 24) return rows;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* line = bitmap.ScanLine(y);
    std::vector<uint32_t>& row = rows.emplace_back();
    for (int x = 0; x < bitmap.Width(); ++x) {
      const uint8_t* p = line + 3 * x;
      row.push_back(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    }
  }
  return rows;
}

}  // namespace acquisitiontest
