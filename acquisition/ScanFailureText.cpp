#include "acquisition/ScanFailureText.h"

#include "acquisition/DeviceConditions.h"
#include "acquisition/TwainDriver.h"

namespace {

struct TStateActivity {
  int32_t State;
  const char* Activity;
};

// What a failed step of each TWAIN state was doing.
const TStateActivity kStateActivities[] = {
    {2, "opening the source manager"}, {3, "selecting or finding the source"},
    {4, "opening the source"},         {5, "enabling the source"},
    {6, "waiting for the source"},     {7, "transferring an image"},
};

struct TConditionWords {
  TW_UINT16 Condition;
  const char* Words;  // "%s" stands for the source's name
};

const TConditionWords kConditionWords[] = {
    {kConditionJammed, "the document feeder jammed"},
    {kConditionCoverOpen, "the cover of the scanner is open"},
    {kConditionNoDocuments, "the document feeder is empty"},
    {kConditionBusy, "the scanner is busy (in use by another program?)"},
    {kConditionIoError, "the scanner reported an input/output error"},
    {kConditionNoMemory, "the scanner ran out of memory"},
    {kConditionAccessDenied, "access to the scanner was denied"},
    {kConditionDriverStopped, "the driver of scanner '%s' stopped responding"},
    {kConditionNoDriverProcess, "the driver process for scanner '%s' could not be started"},
};

std::string SheetsText(int sheets) {
  if (sheets <= 0) return {};
  return " after " + std::to_string(sheets) + (sheets == 1 ? " sheet" : " sheets");
}

std::string WithSource(std::string words, const std::string& source) {
  const size_t at = words.find("%s");
  if (at != std::string::npos) words.replace(at, 2, source);
  return words;
}

}  // namespace

std::string TwainCodesText(int32_t state, int32_t error) {
  const std::string code = error >= kTwainConditionBase
                               ? "condition code " + std::to_string(error - kTwainConditionBase)
                               : "return code " + std::to_string(error);
  return "(TWAIN state " + std::to_string(state) + ", " + code + ")";
}

std::string DescribeScanFailure(int32_t state, int32_t error, int sheetsBefore,
                                const std::string& source) {
  // A source cancels when its own window is closed (before any sheet) or its cancel button
  // is pressed during a transfer: the user's answer, not a fault of the device.
  if (error == TWRC_CANCEL && state >= 5) {
    return (state == 7 ? "the scan was cancelled at the scanner"
                       : "the scan was cancelled (the scanner's window was closed)") +
           SheetsText(sheetsBefore);
  }
  for (const TConditionWords& known : kConditionWords) {
    // A source's own condition code is the result code itself (TwainDriver.h).
    if (known.Condition == error) return WithSource(known.Words, source) + SheetsText(sheetsBefore);
  }
  for (const TStateActivity& known : kStateActivities) {
    if (known.State == state) {
      return std::string("failed while ") + known.Activity + SheetsText(sheetsBefore) + " " +
             TwainCodesText(state, error);
    }
  }
  return "failed " + TwainCodesText(state, error);
}
