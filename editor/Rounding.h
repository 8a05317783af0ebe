#pragma once
// The coordinate rule of the editor: integer operands, the product formed as an integer,
// the division done in floating point, the result rounded to nearest with halves to even.
#include <cstdint>

// Rounds to nearest, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
// Throws Exception("Invalid floating point operation") for a value that is not finite or
// does not fit a 32-bit integer, as a division by a zero size would give.
int RoundHalfEven(double value);

// round((a × b) / divisor): screen = ScaleRound(page, ZoomPercent, 100),
// page = ScaleRound(screen, 100, ZoomPercent). The product is formed in 64 bits, so it
// cannot wrap.
inline int ScaleRound(int a, int b, double divisor) {
  return RoundHalfEven(static_cast<double>(int64_t{a} * b) / divisor);
}
