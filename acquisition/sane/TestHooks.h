#pragma once
// Test hooks: environment variables that let automated tests answer the source manager's
// dialogs. The dialogs are built and shown as usual; the hook then presses their buttons
// as a user would. Unset (the normal case), the user answers.
//
//   PAPERLOOM_SANE_SELECT       the selection dialog picks the source of this exact
//                               ProductName and presses "Select"; "cancel" presses
//                               "Cancel" (so does a name that is not listed).
//   PAPERLOOM_SANE_SCAN_DIALOG  the scan dialog presses "Scan" ("scan") or "Cancel"
//                               ("cancel") as soon as it shows.
//   PAPERLOOM_SANE_WORKER_FAULT "hang:N" or "abort:N": the worker process, in the middle of
//                               the Nth frame it starts (some of it read from the device,
//                               nothing of it sent yet), stops answering for ever or aborts.
//   PAPERLOOM_SANE_READ_STATUS  "N:STATUS" (STATUS a SANE status name, SANE_STATUS_JAMMED):
//                               before the worker starts the Nth frame, it sets the device's
//                               option "read-return-value" (the SANE test backend's fault
//                               injection) to STATUS, so that the device itself fails that
//                               sheet and the ones after it, a jam on sheet N.
#include <optional>
#include <string>

constexpr const char* kCancelAnswer = "cancel";

std::optional<std::string> SelectDialogAnswer();
std::optional<std::string> ScanDialogAnswer();

struct TWorkerFault {
  enum TKind { wfNone, wfHang, wfAbort };
  TKind Kind = wfNone;
  int Frame = 0;
};
// wfNone unless the variable is set and well formed.
TWorkerFault WorkerFaultHook();

struct TReadStatusFault {
  int Frame = 0;  // 0: none
  std::string Status;
};
// Frame 0 unless the variable is set and well formed.
TReadStatusFault ReadStatusHook();
