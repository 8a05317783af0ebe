#pragma once
// The first frame of a GIF file, read far enough to know where it lies on the logical screen
// and whether its picture data is whole. Qt's GIF reader shows cut or damaged LZW data as
// black or repeated rows without a word, so the data is decoded here, counting pixels only.
#include <cstddef>
#include <cstdint>
#include <functional>

struct TGifFirstFrame {
  int ScreenWidth = 0;
  int ScreenHeight = 0;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// Reads up to `size` bytes into `buffer`; returns how many (0 at the end of the file).
using TByteReader = std::function<size_t(uint8_t* buffer, size_t size)>;

// Reads the file from its start to the end of the first frame's data. Throws Exception with
// the reason ("the GIF picture data is cut short", "the GIF picture data is damaged", ...)
// when the file ends first, the frame's LZW codes are invalid, name a colour past the colour
// table, or give fewer pixels than the frame holds.
TGifFirstFrame ReadGifFirstFrame(const TByteReader& read);
