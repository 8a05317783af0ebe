#pragma once
// Lanczos-3 resampling of a whole bitmap into a rectangle of another bitmap, as the PDF
// export draws placed images into its page bitmap.
//
// The filter is separable and fixed point: per output position a table of normalised
// 14-bit weights, the vertical pass over whole rows first (into a 16-bit intermediate row
// with 6 fractional bits), then the horizontal pass. When shrinking, the kernel widens with
// the scale factor so that it antialiases; when enlarging it is a plain Lanczos-3. Source
// samples outside the picture are dropped and the remaining weights renormalised, so a
// constant picture stays exactly constant and a picture drawn at its own size is copied.
//
// Two code paths give bit-identical results: a portable one, and one with AVX2 intrinsics
// that is chosen at run time when the processor has AVX2.
#include "imaging/Picture.h"

enum class TResamplePath { Auto, Portable, Avx2 };

// Draws `source` resampled to width × height into the rectangle whose top-left corner is
// (left, top) in `target`, replacing the pixels there (opaque). Both bitmaps must have 24 or
// 32 bits per pixel; in a 32-bit target the fourth byte of every drawn pixel is set to 255.
// The rectangle is clipped to the target: it may reach partly or wholly outside it, and only
// the visible part is computed, giving exactly the pixels a large enough target would have
// there. A zero or negative width or height draws nothing.
// Throws Exception when a format is not 24 or 32 bits, when source and target are the same
// bitmap, when the source is empty but something would be drawn, or when the AVX2 path is
// forced on a processor (or build) without it; the target is untouched then.
void ResampleInto(const TBitmap& source, TBitmap& target, int left, int top, int width, int height);

// The same with a chosen code path, for tests and benchmarks. Auto takes AVX2 when available.
void ResampleInto(const TBitmap& source, TBitmap& target, int left, int top, int width, int height,
                  TResamplePath path);

// True when this build has the AVX2 path and the processor runs it.
bool ResampleAvx2Available();
