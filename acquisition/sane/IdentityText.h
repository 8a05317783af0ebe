#pragma once
// The 34-byte text fields of TWAIN identities as the source manager fills and reads them:
// at most 33 characters and a terminating zero.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "acquisition/TwainTypes.h"

inline void StoreIdentityText(TW_STR32& field, std::string_view text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

inline std::string IdentityText(const TW_STR32& field) {
  return std::string(field, strnlen(field, sizeof field));
}
