#pragma once
// How a SANE status reads in TWAIN: the condition code of a failed transfer or open.
#include <sane/sane.h>

#include "acquisition/TwainTypes.h"

// The condition code for a failure with this status. What happened at the scanner (a jam,
// an open cover, an empty feeder, a busy device, an I/O error, no memory, access denied)
// keeps its reason as one of our own codes (DeviceConditions.h); the rest map to TWAIN's.
// SANE_STATUS_GOOD gives TWCC_SUCCESS; SANE_STATUS_CANCELLED is no failure in TWAIN (the
// transfer answers TWRC_CANCEL) and gives TWCC_SUCCESS too.
TW_UINT16 ConditionCodeForSaneStatus(SANE_Status status);
