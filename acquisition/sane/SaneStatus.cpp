/*
 * Translates a SANE status into a TWAIN condition code by searching a small table.
 */
#include "acquisition/sane/SaneStatus.h"

#include <iterator>

#include "acquisition/DeviceConditions.h"

namespace {

struct TStatusCondition {
  SANE_Status Status;
  TW_UINT16 Condition;
};

constexpr TStatusCondition kConditions[] = {
    {SANE_STATUS_GOOD, TWCC_SUCCESS},
    {SANE_STATUS_CANCELLED, TWCC_SUCCESS},
    {SANE_STATUS_UNSUPPORTED, TWCC_BUMMER},
    {SANE_STATUS_DEVICE_BUSY, kConditionBusy},
    {SANE_STATUS_INVAL, TWCC_BADVALUE},
    {SANE_STATUS_EOF, TWCC_BUMMER},
    {SANE_STATUS_JAMMED, kConditionJammed},
    {SANE_STATUS_NO_DOCS, kConditionNoDocuments},
    {SANE_STATUS_COVER_OPEN, kConditionCoverOpen},
    {SANE_STATUS_IO_ERROR, kConditionIoError},
    {SANE_STATUS_NO_MEM, kConditionNoMemory},
    {SANE_STATUS_ACCESS_DENIED, kConditionAccessDenied},
};

}  // namespace

TW_UINT16 ConditionCodeForSaneStatus(SANE_Status status) {
  for (const TStatusCondition& entry : kConditions) {
    if (entry.Status == status) return entry.Condition;
  }
  // A status outside the table reads as a general failure, just as SANE_STATUS_UNSUPPORTED does.
  return TWCC_BUMMER;
}
