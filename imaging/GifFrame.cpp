/*
 * Walks a GIF stream from its signature to the end of the first image's data and throws if
 * something on the way is broken or missing. ReadGifFirstFrame takes the header fields and skips
 * colour tables and extensions through one GifInput, then CheckPictureData goes on with that same
 * input and draws LZW codes from it through a CodeReader. They share a single read position, so
 * fields must be consumed strictly in file order. No pixel is stored: only the lengths of the
 * decoded strings are added up.
 */
#include "imaging/GifFrame.h"

#include <array>
#include <string>
#include <vector>

#include "base/Exception.h"

namespace {

// Codes are at most 12 bits wide, so the last table entry is 4095.
constexpr int kMaxCodes = 4096;

[[noreturn]] void CutShort() {
  throw Exception("the GIF picture data is cut short");
}

[[noreturn]] void Damaged(const char* what) {
  throw Exception(std::string("the GIF picture data is damaged (") + what + ")");
}

// Buffered reading with the end of the file as an error.
class GifInput {
 public:
  // Keeps only a reference: the reader must outlive this object.
  explicit GifInput(const TByteReader& read) : read_(read) {}

  uint8_t Byte() {
    if (position_ == filled_) Fill();
    return buffer_[position_++];
  }
  int Word() {
    const int low = Byte();
    return low | (Byte() << 8);
  }
  void Skip(size_t count) {
    for (size_t i = 0; i < count; ++i) Byte();
  }
  // Skips data sub-blocks up to and including the terminating empty one.
  void SkipSubBlocks() {
    for (uint8_t size = Byte(); size != 0; size = Byte()) Skip(size);
  }

 private:
  void Fill() {
    filled_ = read_(buffer_.data(), buffer_.size());
    position_ = 0;
    if (filled_ == 0) CutShort();
  }

  const TByteReader& read_;
  std::array<uint8_t, 16384> buffer_{};
  size_t filled_ = 0;
  size_t position_ = 0;
};

// Reads LZW codes, least significant bit first, from the frame's data sub-blocks.
class CodeReader {
 public:
  explicit CodeReader(GifInput& input) : input_(input) {}

  // False when the sub-blocks end before a whole code.
  bool Next(int width, int& code) {
    while (bitCount_ < width) {
      if (left_ == 0 && !NextBlock()) return false;
      // Fewer than 12 bits are waiting at this point, so at most 19 are held after the shift and
      // 32 bits suffice.
      bits_ |= static_cast<uint32_t>(input_.Byte()) << bitCount_;
      bitCount_ += 8;
      --left_;
    }
    code = static_cast<int>(bits_ & ((1u << width) - 1));
    bits_ >>= width;
    bitCount_ -= width;
    return true;
  }

  // Leaves the input just past the empty sub-block that ends the data. Once that block has been
  // read, ended_ prevents a search for a second one.
  void SkipRest() {
    input_.Skip(left_);
    left_ = 0;
    if (!ended_) input_.SkipSubBlocks();
    ended_ = true;
  }

 private:
  bool NextBlock() {
    if (ended_) return false;
    left_ = input_.Byte();
    if (left_ == 0) ended_ = true;
    return left_ != 0;
  }

  GifInput& input_;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
  size_t left_ = 0;
  bool ended_ = false;
};

// Decodes the frame's LZW data as far as the frame's pixel count, keeping only the length of
// each table entry's string.
// `colours` is the size of the colour table in force (0: none, nothing to check against).
void CheckPictureData(GifInput& input, int64_t pixels, int colours) {
  const int minimum = input.Byte();
  if (minimum < 1 || minimum > 11) Damaged("code size");
  const int clear = 1 << minimum;
  const int end = clear + 1;
  std::vector<int64_t> lengths(kMaxCodes, 1);
  CodeReader codes(input);
  int width = minimum + 1;
  int next = clear + 2;
  int previous = -1;
  int64_t decoded = 0;
  int code = 0;
  while (decoded < pixels) {
    // An end code before the pixel count is reached counts as cut short, like running out of
    // sub-blocks.
    if (!codes.Next(width, code) || code == end) CutShort();
    if (code == clear) {
      width = minimum + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    // Code `next` stands for the entry about to be made, the previous string plus one colour, so
    // it needs a previous code; a higher code names nothing yet. This check also keeps the index
    // into lengths valid.
    if (code > next || (code == next && previous < 0)) Damaged("invalid code");
    if (code < clear && colours > 0 && code >= colours) Damaged("colour outside the colour table");
    const int64_t length = code == next ? lengths[static_cast<size_t>(previous)] + 1
                                        : lengths[static_cast<size_t>(code)];
    // The last string may run past the pixel count; that is accepted.
    decoded += length;
    if (previous >= 0 && next < kMaxCodes) {
      lengths[static_cast<size_t>(next)] = lengths[static_cast<size_t>(previous)] + 1;
      ++next;
      // With a minimum of 8, codes start at 9 bits and entries at 258; making entry 511 brings
      // next to 512 and the width to 10.
      if (next == (1 << width) && width < 12) ++width;
    }
    previous = code;
  }
  codes.SkipRest();
}

}  // namespace

TGifFirstFrame ReadGifFirstFrame(const TByteReader& read) {
  GifInput input(read);
  uint8_t signature[6];
  for (uint8_t& b : signature) b = input.Byte();
  if (signature[0] != 'G' || signature[1] != 'I' || signature[2] != 'F') Damaged("no GIF header");
  TGifFirstFrame frame;
  frame.ScreenWidth = input.Word();
  frame.ScreenHeight = input.Word();
  const uint8_t flags = input.Byte();
  input.Skip(2);
  // The low three bits give the table size: 0 means 2 colours, 7 means 256.
  const int globalColours = (flags & 0x80) != 0 ? 2 << (flags & 7) : 0;
  input.Skip(3 * static_cast<size_t>(globalColours));
  for (;;) {
    const uint8_t kind = input.Byte();
    if (kind == 0x21) {  // an extension: its label, then sub-blocks
      input.Byte();
      input.SkipSubBlocks();
    } else if (kind == 0x2C) {
      break;
    } else if (kind == 0x3B) {
      Damaged("no picture before the end");
    } else {
      Damaged("unknown block");
    }
  }
  frame.Left = input.Word();
  frame.Top = input.Word();
  frame.Width = input.Word();
  frame.Height = input.Word();
  const uint8_t frameFlags = input.Byte();
  const int localColours = (frameFlags & 0x80) != 0 ? 2 << (frameFlags & 7) : 0;
  input.Skip(3 * static_cast<size_t>(localColours));
  CheckPictureData(input, int64_t{frame.Width} * frame.Height,
                   localColours > 0 ? localColours : globalColours);
  return frame;
}
