#pragma once
// One open SANE device as a TWAIN data source, from its opening (state 4) through enabling
// (5), a page ready (6) and a transfer (7). Each call checks that it fits the state and
// answers TWRC_FAILURE with TWCC_SEQERROR when it does not.
//
// Enabled with ShowUI, the source shows its own scan dialog; each Scan there starts a batch,
// and closing the dialog asks the application to close the source (MSG_CLOSEDSREQ).
// Without ShowUI a batch starts at once with the device's current options and the source
// asks to be closed when the batch is over. The device is open in a worker process of its
// own (TSaneWorkerClient), which ends when the source closes. A batch is scanned on a
// thread of its own (TSaneBatch); the
// application learns of a ready page through MSG_PROCESSEVENT (MSG_XFERREADY) and takes
// each page with a native transfer. A document feeder's pages are all pending in one
// batch; a transfer that has to wait for the device's next page keeps the windows painted.
//
// Everything here runs on the application's thread, inside DSM_Entry.
#include <memory>
#include <string>

#include "acquisition/TwainTypes.h"
#include "acquisition/sane/SaneDevices.h"

class TSaneBatch;
class TSaneWorkerClient;
class TScanDialog;

struct TTwainAnswer {
  TW_UINT16 Result = TWRC_SUCCESS;
  TW_UINT16 Condition = TWCC_SUCCESS;
};

class TSaneSource {
 public:
  // Opens the device in `worker` (null: a fresh one is started), which the source then
  // owns; on failure `source` stays empty and the answer says why.
  static TTwainAnswer Open(const TSaneSourceEntry& entry, std::unique_ptr<TSaneWorkerClient> worker,
                           std::unique_ptr<TSaneSource>& source);
  ~TSaneSource();  // disables when still enabled, then closes the device and ends the worker
  TSaneSource(const TSaneSource&) = delete;
  TSaneSource& operator=(const TSaneSource&) = delete;

  int State() const { return state_; }
  const TW_IDENTITY& Identity() const { return entry_.Identity; }

  TTwainAnswer Capability(TW_UINT16 message, TW_CAPABILITY* capability);
  TTwainAnswer Enable(const TW_USERINTERFACE* ui);
  TTwainAnswer Disable();
  // Ends an enabled session in whatever state it is (the application left without
  // disabling); the source is in state 4 afterwards.
  void ForceDisable();
  TTwainAnswer ProcessEvent(TW_EVENT* event);
  TTwainAnswer NativeTransfer(TW_HANDLE* dib);
  TTwainAnswer EndTransfer(TW_PENDINGXFERS* pending);
  TTwainAnswer ResetTransfers(TW_PENDINGXFERS* pending);
  TTwainAnswer PendingTransfers(TW_PENDINGXFERS* pending);

 private:
  TSaneSource(const TSaneSourceEntry& entry, std::unique_ptr<TSaneWorkerClient> worker);

  TTwainAnswer GetTransferCount(TW_UINT16 message, TW_CAPABILITY& capability);
  TTwainAnswer SetTransferCount(const TW_CAPABILITY& capability);
  void StartBatch();
  void RequestClose();
  void StopBatch();
  TW_UINT16 PendingCount() const;
  void UpdateDialog();

  TSaneSourceEntry entry_;
  std::unique_ptr<TSaneWorkerClient> worker_;
  int state_ = 4;
  TW_INT16 transferCount_ = -1;  // CAP_XFERCOUNT: -1 any number
  bool showUI_ = false;
  bool closeRequested_ = false;
  bool closeSent_ = false;
  bool batchCancelled_ = false;
  int transferred_ = 0;  // pages transferred in the current batch
  std::unique_ptr<TSaneBatch> batch_;
  std::unique_ptr<TScanDialog> dialog_;
};
