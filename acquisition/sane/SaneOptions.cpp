/*
 * Finds a device's scan options by name and reads or sets them through sane_control_option. The
 * public methods start with Find, which walks the device's option table anew, so no index or
 * descriptor is kept between calls; this matters because setting one option can change which
 * others are active. Resolutions come as integers or as SANE fixed-point words, and callers see
 * them in dots per inch.
 */
#include "acquisition/sane/SaneOptions.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCommonResolutions[] = {50, 75, 100, 150, 200, 240, 300, 400, 600, 1200};

// An active option can still be read-only, so both tests are needed before a value is offered or
// set.
bool Settable(const SANE_Option_Descriptor& option) {
  return SANE_OPTION_IS_ACTIVE(option.cap) && SANE_OPTION_IS_SETTABLE(option.cap);
}

// Fixed-point words carry 16 fraction bits: 300 dots per inch is stored as 19660800. Rounding
// turns 299.99 into 300, where truncation would give 299.
int ToDotsPerInch(const SANE_Option_Descriptor& option, SANE_Word word) {
  return option.type == SANE_TYPE_FIXED ? static_cast<int>(std::lround(SANE_UNFIX(word))) : word;
}

SANE_Word FromDotsPerInch(const SANE_Option_Descriptor& option, int dotsPerInch) {
  return option.type == SANE_TYPE_FIXED ? SANE_FIX(dotsPerInch) : dotsPerInch;
}

}  // namespace

int TSaneOptions::Find(const char* name, const SANE_Option_Descriptor*& descriptor) const {
  descriptor = nullptr;
  SANE_Int count = 0;
  // Option 0 holds the number of options, itself included, so the others run from 1 to count - 1.
  if (sane_control_option(device_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) {
    return -1;
  }
  for (int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* option = sane_get_option_descriptor(device_, i);
    if (option != nullptr && option->name != nullptr && std::string(option->name) == name &&
        SANE_OPTION_IS_ACTIVE(option->cap)) {
      descriptor = option;
      return i;
    }
  }
  return -1;
}

std::vector<std::string> TSaneOptions::Choices(const char* name) const {
  const SANE_Option_Descriptor* option = nullptr;
  std::vector<std::string> choices;
  if (Find(name, option) < 0 || !Settable(*option) || option->type != SANE_TYPE_STRING ||
      option->constraint_type != SANE_CONSTRAINT_STRING_LIST) {
    return choices;
  }
  // The list carries no length; a null pointer ends it.
  for (const SANE_String_Const* item = option->constraint.string_list; *item != nullptr; ++item) {
    choices.emplace_back(*item);
  }
  return choices;
}

std::optional<std::string> TSaneOptions::Text(const char* name) const {
  const SANE_Option_Descriptor* option = nullptr;
  const int index = Find(name, option);
  if (index < 0 || option->type != SANE_TYPE_STRING || option->size <= 0) return std::nullopt;
  std::string value(static_cast<size_t>(option->size), '\0');
  if (sane_control_option(device_, index, SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
      SANE_STATUS_GOOD) {
    return std::nullopt;
  }
  // The buffer has the option's full size, so a shorter text is cut at its first zero: "Gray" read
  // into 10 bytes becomes 4 characters.
  value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
  return value;
}

bool TSaneOptions::SetText(const char* name, const std::string& value) {
  const SANE_Option_Descriptor* option = nullptr;
  const int index = Find(name, option);
  if (index < 0 || !Settable(*option) || option->type != SANE_TYPE_STRING) return false;
  // The backend may read up to the option's size.
  std::string buffer = value;
  // "Gray" for a 10-byte option is padded to 10 bytes. The copy also gives the backend memory it
  // may write the value actually set into.
  buffer.resize(std::max(static_cast<size_t>(option->size), value.size() + 1), '\0');
  return sane_control_option(device_, index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr) ==
         SANE_STATUS_GOOD;
}

std::vector<int> TSaneOptions::Resolutions() const {
  const SANE_Option_Descriptor* option = nullptr;
  std::vector<int> values;
  if (Find(SANE_NAME_SCAN_RESOLUTION, option) < 0 || !Settable(*option) ||
      (option->type != SANE_TYPE_INT && option->type != SANE_TYPE_FIXED)) {
    return values;
  }
  if (option->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
    const SANE_Word* list = option->constraint.word_list;
    // Element 0 is the number of values that follow.
    for (SANE_Word i = 1; i <= list[0]; ++i) values.push_back(ToDotsPerInch(*option, list[i]));
  } else if (option->constraint_type == SANE_CONSTRAINT_RANGE) {
    const int low = ToDotsPerInch(*option, option->constraint.range->min);
    const int high = ToDotsPerInch(*option, option->constraint.range->max);
    // A range of 75 to 600 gives 75, 100, 150, 200, 240, 300, 400 and 600.
    for (int value : kCommonResolutions) {
      if (value >= low && value <= high) values.push_back(value);
    }
  }
  if (const std::optional<double> current = Resolution()) {
    const int now = static_cast<int>(std::lround(*current));
    // A current value outside the list is appended, which is why the sort comes last.
    if (std::find(values.begin(), values.end(), now) == values.end()) values.push_back(now);
  }
  std::sort(values.begin(), values.end());
  return values;
}

std::optional<double> TSaneOptions::Resolution() const {
  const SANE_Option_Descriptor* option = nullptr;
  const int index = Find(SANE_NAME_SCAN_RESOLUTION, option);
  // The device writes option->size bytes into a single word, so an option holding an array of
  // words must be refused.
  if (index < 0 || option->size != sizeof(SANE_Word)) return std::nullopt;
  SANE_Word word = 0;
  if (sane_control_option(device_, index, SANE_ACTION_GET_VALUE, &word, nullptr) !=
      SANE_STATUS_GOOD) {
    return std::nullopt;
  }
  return option->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
}

bool TSaneOptions::SetResolution(int dotsPerInch) {
  const SANE_Option_Descriptor* option = nullptr;
  const int index = Find(SANE_NAME_SCAN_RESOLUTION, option);
  if (index < 0 || !Settable(*option) || option->size != sizeof(SANE_Word)) return false;
  SANE_Word word = FromDotsPerInch(*option, dotsPerInch);
  return sane_control_option(device_, index, SANE_ACTION_SET_VALUE, &word, nullptr) ==
         SANE_STATUS_GOOD;
}
