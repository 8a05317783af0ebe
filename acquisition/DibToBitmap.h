#pragma once
// Conversion of the packed device-independent bitmap (DIB) that a TWAIN source hands over in
// a native transfer into a 24-bit TBitmap, colours taken through the DIB's colour table.
//
// Readable DIBs: 1, 4 and 8 bits with a colour table; 16 and 32 bits uncompressed or with
// bit-field masks (after a 40-byte header, or inside a longer header); 24 bits; rows
// bottom-up (positive height) or top-down (negative height). Anything else (run-length or
// other compression, other depths, sizes that run past the end of the data) yields an empty
// bitmap. Nothing is raised.
#include <cstddef>
#include <cstdint>

#include "acquisition/TwainTypes.h"
#include "imaging/Picture.h"

// Entries of the colour table: biClrUsed when it is not 0, else 2 to the power biBitCount;
// 0 when that exceeds 256.
uint32_t DibColourTableEntries(const DibInfoHeader& header);

// Offset of the pixel rows from the start of the DIB: the header, the bit-field masks that
// follow a 40-byte header, and the colour table.
size_t DibPixelOffset(const DibInfoHeader& header);

// Converts the DIB held in `data` (the whole packed DIB, `size` bytes).
TBitmap DibBytesToBitmap(const uint8_t* data, size_t size);

// Converts the DIB in a global memory block. The block is locked for the conversion and
// unlocked again; it is not freed. A block that cannot be locked gives an empty bitmap.
TBitmap DibToBitmap(TW_HANDLE dib);
