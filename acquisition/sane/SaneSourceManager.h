#pragma once
// The TWAIN source manager over SANE: states 2 (loaded) and 3 (open) of its own, 4 to 7
// from the open source (TSaneSource). Every SANE device is a source (see SaneDevices.h).
// No SANE call is made in this process: a worker process (TSaneWorkerClient) lists the
// devices once per open period, at the first question about sources, and that worker then
// serves the first source opened; each later open starts a fresh one.
//
// Each call answers with a TWAIN return code; a failure leaves its condition code for
// DAT_STATUS (manager and source share it, there being only one of each). A call that does
// not fit the state fails with TWCC_SEQERROR. A call made while the manager waits inside
// another call (a transfer keeps the windows painted) fails with TWCC_SEQERROR too.
//
// One source can be open at a time. The default source is the last one selected or opened
// in this run of the program, else the first device.
#include <memory>
#include <string>
#include <vector>

#include "acquisition/TwainTypes.h"
#include "acquisition/sane/SaneDevices.h"
#include "acquisition/sane/SaneSource.h"
#include "acquisition/sane/SaneWorkerClient.h"

class TSaneSourceManager {
 public:
  TSaneSourceManager() = default;
  ~TSaneSourceManager();  // closes whatever the application left open
  TSaneSourceManager(const TSaneSourceManager&) = delete;
  TSaneSourceManager& operator=(const TSaneSourceManager&) = delete;

  TW_UINT16 Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 dat,
                  TW_UINT16 message, TW_MEMREF data);

 private:
  using THandler = TTwainAnswer (TSaneSourceManager::*)(TW_IDENTITY* origin, TW_IDENTITY* dest,
                                                        TW_MEMREF data);
  struct TTriplet;
  static const TTriplet kTriplets[];

  int State() const { return source_ != nullptr ? source_->State() : state_; }
  TTwainAnswer Dispatch(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 dat,
                        TW_UINT16 message, TW_MEMREF data);

  TTwainAnswer OpenManager(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer CloseManager(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer FirstSource(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer NextSource(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer DefaultSource(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer UserSelect(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer OpenSource(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer CloseSource(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer Status(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer Capability(TW_UINT16 message, TW_MEMREF data);
  TTwainAnswer CapabilityGet(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer CapabilityGetCurrent(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer CapabilityGetDefault(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer CapabilitySet(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer CapabilityReset(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer EnableSource(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer DisableSource(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer ProcessEvent(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer EndTransfer(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer ResetTransfers(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer PendingTransfers(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);
  TTwainAnswer NativeTransfer(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_MEMREF data);

  // The cached device list, read on first use in an open period.
  const std::vector<TSaneSourceEntry>& Sources();
  size_t DefaultIndex();
  // The source an identity names: its Id when that is one of ours, else its ProductName,
  // else (both empty) the default. Null when none matches.
  const TSaneSourceEntry* SourceFor(const TW_IDENTITY& identity);
  void CloseOpenSource();
  void ForgetSources();

  int state_ = 2;
  TW_UINT16 condition_ = TWCC_SUCCESS;
  bool listed_ = false;
  std::unique_ptr<TSaneWorkerClient> lister_;  // the worker that listed, until a source takes it
  std::vector<TSaneSourceEntry> sources_;
  size_t next_ = 0;
  std::string defaultName_;
  std::unique_ptr<TSaneSource> source_;
  bool inCall_ = false;
};
