#pragma once
// Condition codes of our own (TWAIN leaves TWCC_CUSTOMBASE and up to each source) with
// which the SANE bridge says what happened at the scanner, where TWAIN's own codes would
// lose it. The program turns them into words (ScanFailureText.h); to the TWAIN layer they
// are failures like any other condition code.
//
// The TWAIN layer reports a standard condition code n as the result 0x8000 + n and one of a
// source's own codes as itself (TwainDriver.h); ours start far above every standard code so
// that the two never meet.
#include "acquisition/TwainTypes.h"

constexpr TW_UINT16 kOwnConditionBase = TWCC_CUSTOMBASE + 0x4000;
constexpr TW_UINT16 kConditionJammed = kOwnConditionBase + 1;
constexpr TW_UINT16 kConditionCoverOpen = kOwnConditionBase + 2;
constexpr TW_UINT16 kConditionNoDocuments = kOwnConditionBase + 3;
constexpr TW_UINT16 kConditionBusy = kOwnConditionBase + 4;
constexpr TW_UINT16 kConditionIoError = kOwnConditionBase + 5;
constexpr TW_UINT16 kConditionNoMemory = kOwnConditionBase + 6;
constexpr TW_UINT16 kConditionAccessDenied = kOwnConditionBase + 7;
// The driver's process crashed, ended, or sent nothing within its time bound; it was killed.
constexpr TW_UINT16 kConditionDriverStopped = kOwnConditionBase + 8;
// The process that runs the driver could not be started.
constexpr TW_UINT16 kConditionNoDriverProcess = kOwnConditionBase + 9;
