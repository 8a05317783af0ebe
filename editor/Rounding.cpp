#include "editor/Rounding.h"

#include <cmath>
#include <limits>

#include "base/Exception.h"

int RoundHalfEven(double value) {
  // nearbyint follows the current rounding mode, which is round-to-nearest-even by default.
  const double rounded = std::nearbyint(value);
  if (!std::isfinite(rounded) || rounded < std::numeric_limits<int>::min() ||
      rounded > std::numeric_limits<int>::max()) {
    throw Exception("Invalid floating point operation");
  }
  return static_cast<int>(rounded);
}
