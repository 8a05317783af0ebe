#include "acquisition/sane/TestHooks.h"

#include <cstdlib>

namespace {

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> SelectDialogAnswer() {
  return Variable("PAPERLOOM_SANE_SELECT");
}

std::optional<std::string> ScanDialogAnswer() {
  return Variable("PAPERLOOM_SANE_SCAN_DIALOG");
}
