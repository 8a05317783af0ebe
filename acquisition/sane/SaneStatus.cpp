#include "acquisition/sane/SaneStatus.h"

#include <iterator>

namespace {

struct TStatusCondition {
  SANE_Status Status;
  TW_UINT16 Condition;
};

// TWAIN 1.8 has no codes for an open cover or an empty feeder; both mean "make the device
// ready and try again", which TWCC_CHECKDEVICEONLINE says best. A busy device is in use by
// someone else, which is what TWCC_MAXCONNECTIONS reports.
constexpr TStatusCondition kConditions[] = {
    {SANE_STATUS_GOOD, TWCC_SUCCESS},
    {SANE_STATUS_CANCELLED, TWCC_SUCCESS},
    {SANE_STATUS_UNSUPPORTED, TWCC_BUMMER},
    {SANE_STATUS_DEVICE_BUSY, TWCC_MAXCONNECTIONS},
    {SANE_STATUS_INVAL, TWCC_BADVALUE},
    {SANE_STATUS_EOF, TWCC_BUMMER},
    {SANE_STATUS_JAMMED, TWCC_PAPERJAM},
    {SANE_STATUS_NO_DOCS, TWCC_CHECKDEVICEONLINE},
    {SANE_STATUS_COVER_OPEN, TWCC_CHECKDEVICEONLINE},
    {SANE_STATUS_IO_ERROR, TWCC_BUMMER},
    {SANE_STATUS_NO_MEM, TWCC_LOWMEMORY},
    {SANE_STATUS_ACCESS_DENIED, TWCC_DENIED},
};

}  // namespace

TW_UINT16 ConditionCodeForSaneStatus(SANE_Status status) {
  for (const TStatusCondition& entry : kConditions) {
    if (entry.Status == status) return entry.Condition;
  }
  return TWCC_BUMMER;
}
