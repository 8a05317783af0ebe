/*
 * Reads each hook from the environment on every call and turns a missing or malformed value into
 * the "no hook" result.
 */
#include "acquisition/sane/TestHooks.h"

#include <cstdlib>
#include <string_view>

namespace {

// A variable set to an empty text counts as unset.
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

TWorkerFault WorkerFaultHook() {
  const std::optional<std::string> value = Variable("PAPERLOOM_SANE_WORKER_FAULT");
  if (!value) return {};
  const struct {
    std::string_view Prefix;
    TWorkerFault::TKind Kind;
  } kinds[] = {{"hang:", TWorkerFault::wfHang}, {"abort:", TWorkerFault::wfAbort}};
  for (const auto& kind : kinds) {
    if (value->rfind(kind.Prefix, 0) != 0) continue;
    char* end = nullptr;
    const long frame = std::strtol(value->c_str() + kind.Prefix.size(), &end, 10);
    // The number must fill the rest of the value: "hang:3" gives frame 3, while "hang:3x", "hang:"
    // and "hang:0" give no fault.
    if (*end == '\0' && frame > 0 && frame < 1000000) return {kind.Kind, static_cast<int>(frame)};
  }
  return {};
}

TReadStatusFault ReadStatusHook() {
  const std::optional<std::string> value = Variable("PAPERLOOM_SANE_READ_STATUS");
  if (!value) return {};
  char* end = nullptr;
  const long frame = std::strtol(value->c_str(), &end, 10);
  // "2:SANE_STATUS_JAMMED" stops the number at the colon and gives frame 2. end[1] is read only
  // once *end is known to be the colon, so never past the terminator.
  if (*end != ':' || frame <= 0 || frame >= 1000000 || end[1] == '\0') return {};
  return {static_cast<int>(frame), std::string(end + 1)};
}
