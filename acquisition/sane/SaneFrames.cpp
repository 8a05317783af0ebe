/*
 * Converts the raw frames of one page into an uncompressed DIB. PageLayout checks the frames and
 * reduces them to a TLayout that says where each colour's samples lie, so the colour row writer
 * need not know whether they came interleaved or in three passes. SizesOf gives the size to
 * allocate and, inside WriteDib, the offsets to write at, which keeps the two in step. Sampling
 * and writing index the frame data unchecked and rely on PageLayout having succeeded. The two
 * public functions differ in where the bytes live: a vector or a global memory block.
 */
#include "acquisition/sane/SaneFrames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "acquisition/TwainTypes.h"

namespace {

// Where one colour channel of the page comes from: sample x * Stride + Offset of a row.
struct TChannel {
  // Borrowed from the caller's vector, which must stay unchanged as long as the layout is in use.
  const TSaneFrame* Frame = nullptr;
  int Offset = 0;
  int Stride = 1;
};

enum class TDibKind { Colour, Grey, LineArt };

struct TLayout {
  TDibKind Kind = TDibKind::Colour;
  std::array<TChannel, 3> Channels{};  // red, green, blue; only the first for grey
  int Width = 0;
  int Height = 0;
};

// DIB rows are padded to whole 32-bit words: 10 colour pixels take 240 bits, or 30 bytes, and the
// row becomes 32 bytes.
size_t RowBytes(int width, int bits) {
  return ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
}

bool KnownDepth(int depth) {
  return depth == 1 || depth == 8 || depth == 16;
}

// Counts only rows that arrived whole, so a torn last row is dropped. With 100 bytes per line,
// 1050 bytes make 10 rows, cut to 8 if `lines` is 8. A negative `lines` means the height was not
// known beforehand, and the data alone decides.
int CompleteRows(const TSaneFrame& frame) {
  const SANE_Parameters& p = frame.Parameters;
  if (p.bytes_per_line <= 0) return 0;
  size_t rows = frame.Data.size() / static_cast<size_t>(p.bytes_per_line);
  if (p.lines >= 0) rows = std::min(rows, static_cast<size_t>(p.lines));
  return static_cast<int>(std::min<size_t>(rows, std::numeric_limits<int32_t>::max()));
}

// A frame's rows must hold pixels_per_line pixels of `samples` samples each.
bool RowsAreLongEnough(const SANE_Parameters& p, int samples) {
  // Worked out in 64 bits so that a large width cannot overflow. Ten one-bit grey pixels need 10
  // bits: a line of 1 byte is refused, one of 2 bytes passes.
  const int64_t bits = int64_t{p.pixels_per_line} * samples * p.depth;
  return p.pixels_per_line > 0 && KnownDepth(p.depth) && int64_t{p.bytes_per_line} * 8 >= bits;
}

bool SingleFrameLayout(const TSaneFrame& frame, TLayout& layout, std::string& problem) {
  const SANE_Parameters& p = frame.Parameters;
  const bool colour = p.format == SANE_FRAME_RGB;
  if (!colour && p.format != SANE_FRAME_GRAY) {
    problem = "unknown frame format";
    return false;
  }
  if (!RowsAreLongEnough(p, colour ? 3 : 1)) {
    problem = "unsupported depth or short rows";
    return false;
  }
  if (colour) {
    layout.Kind = TDibKind::Colour;
    // Interleaved samples: at 8 bits, the green of pixel 2 is sample 2 * 3 + 1 = 7 of the row.
    for (int c = 0; c < 3; ++c) layout.Channels[static_cast<size_t>(c)] = TChannel{&frame, c, 3};
  } else {
    layout.Kind = p.depth == 1 ? TDibKind::LineArt : TDibKind::Grey;
    layout.Channels[0] = TChannel{&frame, 0, 1};
  }
  layout.Width = p.pixels_per_line;
  layout.Height = CompleteRows(frame);
  return true;
}

// Three-pass colour: one frame per colour, in whatever order the device sends them.
bool ThreePassLayout(const std::vector<TSaneFrame>& frames, TLayout& layout, std::string& problem) {
  layout.Kind = TDibKind::Colour;
  layout.Width = frames.front().Parameters.pixels_per_line;
  // Starts at the maximum so that the shortest frame sets the height; every channel then has data
  // for each row written.
  layout.Height = std::numeric_limits<int>::max();
  for (const TSaneFrame& frame : frames) {
    const SANE_Parameters& p = frame.Parameters;
    // SANE numbers the red, green and blue formats consecutively, so the difference is the index
    // into Channels; grey and RGB frames come out negative and are refused.
    const int channel = p.format - SANE_FRAME_RED;
    if (channel < 0 || channel > 2 || !RowsAreLongEnough(p, 1) ||
        p.pixels_per_line != layout.Width) {
      problem = "inconsistent three-pass frames";
      return false;
    }
    layout.Channels[static_cast<size_t>(channel)] = TChannel{&frame, 0, 1};
    layout.Height = std::min(layout.Height, CompleteRows(frame));
  }
  // In a set of three frames, a repeated colour overwrites its own channel and leaves another one
  // empty, which is caught here.
  for (const TChannel& channel : layout.Channels) {
    if (channel.Frame == nullptr) {
      problem = "a colour of the three-pass page is missing";
      return false;
    }
  }
  return true;
}

// Sample `index` of row `row` reduced to 8 bits.
uint8_t Sample(const TSaneFrame& frame, int row, int64_t index) {
  const SANE_Parameters& p = frame.Parameters;
  const uint8_t* line =
      frame.Data.data() + static_cast<size_t>(row) * static_cast<size_t>(p.bytes_per_line);
  switch (p.depth) {
    case 16: {
      uint16_t value;
      // Copied rather than cast because a row may begin at an odd address; the sample is taken in
      // the machine's own byte order.
      std::memcpy(&value, line + 2 * index, sizeof value);
      // Scales with rounding instead of dropping the low byte: 65535 gives 255 and 32768 gives
      // 128. The largest product still fits in 32 bits.
      return static_cast<uint8_t>((uint32_t{value} * 255 + 32767) / 65535);
    }
    case 1:
      // The leftmost pixel is the highest bit: index 10 is in byte 1, shifted right by 5.
      return ((line[index / 8] >> (7 - index % 8)) & 1) != 0 ? 255 : 0;
    default:
      return line[index];
  }
}

uint8_t ChannelSample(const TChannel& channel, int row, int x) {
  return Sample(*channel.Frame, row, int64_t{x} * channel.Stride + channel.Offset);
}

int BitsPerPixel(TDibKind kind) {
  switch (kind) {
    case TDibKind::Colour:
      return 24;
    case TDibKind::Grey:
      return 8;
    default:
      return 1;
  }
}

void WriteColourRow(const TLayout& layout, int row, uint8_t* out) {
  for (int x = 0; x < layout.Width; ++x) {
    for (int c = 0; c < 3; ++c) {
      // A 24-bit DIB stores blue, green, red, so red (c = 0) goes to byte 2 of the pixel.
      out[3 * x + (2 - c)] = ChannelSample(layout.Channels[static_cast<size_t>(c)], row, x);
    }
  }
}

void WriteGreyRow(const TLayout& layout, int row, uint8_t* out) {
  for (int x = 0; x < layout.Width; ++x) out[x] = ChannelSample(layout.Channels[0], row, x);
}

// SANE's line-art bit 1 is black; the DIB's table has black at index 0, so the bits flip.
// Bits past the last pixel stay 0.
void WriteLineArtRow(const TLayout& layout, int row, uint8_t* out) {
  const TSaneFrame& frame = *layout.Channels[0].Frame;
  const uint8_t* line =
      frame.Data.data() +
      static_cast<size_t>(row) * static_cast<size_t>(frame.Parameters.bytes_per_line);
  const int fullBytes = layout.Width / 8;
  for (int i = 0; i < fullBytes; ++i) out[i] = static_cast<uint8_t>(~line[i]);
  if (const int rest = layout.Width % 8; rest != 0) {
    // For a width of 10, one full byte is copied and 2 pixels remain; the mask 0xc0 keeps just
    // their bits.
    const auto mask = static_cast<uint8_t>(0xff << (8 - rest));
    out[fullBytes] = static_cast<uint8_t>(~line[fullBytes] & mask);
  }
}

// Writes exactly the entries the sizes reserved: none for colour pages.
void WriteColourTable(TDibKind kind, int entries, uint8_t* table) {
  for (int i = 0; i < entries; ++i) {
    // Grey gets a ramp from 0 to 255; line art gets two entries, 0 and 255.
    const auto level = static_cast<uint8_t>(kind == TDibKind::Grey ? i : i * 255);
    table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = level;
    table[4 * i + 3] = 0;
  }
}

struct TDibSizes {
  int Bits = 0;
  int TableEntries = 0;
  size_t RowBytes = 0;
  size_t PixelBytes = 0;
  size_t Total = 0;
};

// Needs a positive height, which PageLayout ensures. A grey page of 10 by 5 pixels has 12-byte
// rows, so its total is the header, 1024 bytes of table and 60 of pixels.
TDibSizes SizesOf(const TLayout& layout) {
  TDibSizes sizes;
  sizes.Bits = BitsPerPixel(layout.Kind);
  sizes.TableEntries = layout.Kind == TDibKind::Colour ? 0 : (sizes.Bits == 8 ? 256 : 2);
  sizes.RowBytes = RowBytes(layout.Width, sizes.Bits);
  sizes.PixelBytes = sizes.RowBytes * static_cast<size_t>(layout.Height);
  sizes.Total =
      sizeof(DibInfoHeader) + 4 * static_cast<size_t>(sizes.TableEntries) + sizes.PixelBytes;
  return sizes;
}

// Writes the whole DIB into `dib`, which holds SizesOf(layout).Total zero bytes.
void WriteDib(const TLayout& layout, double dotsPerInch, uint8_t* dib) {
  const TDibSizes sizes = SizesOf(layout);
  DibInfoHeader header{};
  header.biSize = sizeof(DibInfoHeader);
  header.biWidth = layout.Width;
  header.biHeight = layout.Height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<TW_UINT16>(sizes.Bits);
  header.biCompression = DIB_RGB;
  // The header field has 32 bits, so a larger size is capped rather than wrapped; the pixels are
  // still written in full.
  header.biSizeImage = static_cast<TW_UINT32>(std::min<size_t>(sizes.PixelBytes, UINT32_MAX));
  // An inch is 0.0254 metres: 300 dots per inch become 11811 per metre.
  const auto perMetre = static_cast<TW_INT32>(std::lround(dotsPerInch / 0.0254));
  header.biXPelsPerMeter = header.biYPelsPerMeter = perMetre;
  header.biClrUsed = static_cast<TW_UINT32>(sizes.TableEntries);
  std::memcpy(dib, &header, sizeof header);
  WriteColourTable(layout.Kind, sizes.TableEntries, dib + sizeof header);

  using TRowWriter = void (*)(const TLayout&, int, uint8_t*);
  const TRowWriter writer = layout.Kind == TDibKind::Colour ? WriteColourRow
                            : layout.Kind == TDibKind::Grey ? WriteGreyRow
                                                            : WriteLineArtRow;
  uint8_t* pixels = dib + sizeof header + 4 * static_cast<size_t>(sizes.TableEntries);
  for (int row = 0; row < layout.Height; ++row) {
    // A positive biHeight means the rows are stored bottom up, so the first scanned row goes last.
    writer(layout, row, pixels + sizes.RowBytes * static_cast<size_t>(layout.Height - 1 - row));
  }
}

bool PageLayout(const std::vector<TSaneFrame>& frames, TLayout& layout, std::string& problem) {
  problem.clear();
  if (frames.empty()) {
    problem = "no frames";
    return false;
  }
  const bool known = frames.size() == 1 ? SingleFrameLayout(frames.front(), layout, problem)
                                        : ThreePassLayout(frames, layout, problem);
  // Set only when the layout was understood, so that a more exact message from the layout
  // functions is kept.
  if (known && layout.Height <= 0) problem = "no complete row";
  return known && layout.Height > 0;
}

}  // namespace

// An empty vector means failure, with the reason in `problem`; on success `problem` is left empty.
std::vector<uint8_t> SaneFramesToDibBytes(const std::vector<TSaneFrame>& frames, double dotsPerInch,
                                          std::string& problem) {
  TLayout layout;
  if (!PageLayout(frames, layout, problem)) return {};
  std::vector<uint8_t> dib(SizesOf(layout).Total, 0);
  WriteDib(layout, dotsPerInch, dib.data());
  return dib;
}

TGlobalBlock SaneFramesToDib(const std::vector<TSaneFrame>& frames, double dotsPerInch,
                             std::string& problem) {
  TLayout layout;
  if (!PageLayout(frames, layout, problem)) return nullptr;
  TGlobalBlock block(GlobalBlockAlloc(SizesOf(layout).Total));
  const TGlobalBlockLock lock(block.get());
  // The only check between allocating and writing, so a block that could not be had must show up
  // here as null data.
  if (lock.Data() == nullptr) {
    problem = "out of memory";
    return nullptr;
  }
  WriteDib(layout, dotsPerInch, static_cast<uint8_t*>(lock.Data()));
  return block;
}
