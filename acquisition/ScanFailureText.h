#pragma once
// The words for a failed scan step, as the batch tool prints them: what happened at the
// scanner when the source said so with one of our condition codes (DeviceConditions.h),
// for example "the document feeder jammed after 3 sheets", that the user cancelled it at the
// scanner ("the scan was cancelled (the scanner's window was closed)"), else which TWAIN step
// failed and its codes, for example "failed while transferring an image (TWAIN state 7, condition
// code 20)".
#include <cstdint>
#include <string>

// `state` and `error` as OnTwainError gives them; `sheetsBefore` the images the failing
// acquisition delivered before it failed; `source` the source's name.
std::string DescribeScanFailure(int32_t state, int32_t error, int sheetsBefore,
                                const std::string& source);

// "(TWAIN state S, return code R)" or "(TWAIN state S, condition code C)".
std::string TwainCodesText(int32_t state, int32_t error);
