#pragma once
// Turns the frames that SANE delivers for one page into the packed device-independent
// bitmap (DIB) of a TWAIN native transfer: a 40-byte header, a colour table where the
// format needs one, and the pixel rows bottom-up, each padded to 4 bytes.
//
//   one RGB frame, or RED + GREEN + BLUE frames (three-pass)  -> 24 bits, blue-green-red
//   one GRAY frame of depth 8 or 16                            -> 8 bits, 256 greys
//   one GRAY frame of depth 1 (line-art)                       -> 1 bit, table black, white
// Depth 16 is reduced to 8 by rounding (v * 255 / 65535); 16-bit samples are in the
// machine's byte order, as SANE delivers them. A 1-bit colour frame gives 0 or 255 per
// channel. The height is the number of complete rows received, so a hand-scanner's frame
// of unknown height (lines -1) works like any other.
#include <sane/sane.h>

#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/GlobalMemory.h"

struct TSaneFrame {
  SANE_Parameters Parameters{};
  std::vector<uint8_t> Data;  // the rows as read, bytes_per_line each
};

// The DIB as bytes. Empty when the frames do not make a page (no frames, an unknown format
// or depth, a missing colour of a three-pass page, no complete row); `problem` says why.
std::vector<uint8_t> SaneFramesToDibBytes(const std::vector<TSaneFrame>& frames, double dotsPerInch,
                                          std::string& problem);

// The same DIB in a new global memory block; null on failure or when memory is short.
TGlobalBlock SaneFramesToDib(const std::vector<TSaneFrame>& frames, double dotsPerInch,
                             std::string& problem);
