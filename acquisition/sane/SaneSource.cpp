/*
 * Drives one SANE device as a TWAIN source, with `state_` following TWAIN's numbering: 4 open, 5
 * enabled, 6 a page is ready, 7 a page was handed over. Enable leads to 5, where a batch is
 * started by the dialog or, without one, at once. ProcessEvent notices a waiting page and moves to
 * 6, NativeTransfer takes it and moves to 7, and EndTransfer returns to 6 for another page or to
 * 5. Disable leads back to 4. Calls made in the wrong state are answered with a sequence error,
 * and the scanning itself goes through the worker client and the batch.
 */
#include "acquisition/sane/SaneSource.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <cstring>
#include <utility>

#include "acquisition/DeviceConditions.h"
#include "acquisition/GlobalMemory.h"
#include "acquisition/sane/IdentityText.h"
#include "acquisition/sane/SaneBatch.h"
#include "acquisition/sane/SaneStatus.h"
#include "acquisition/sane/SaneWorkerClient.h"
#include "acquisition/sane/ScanDialog.h"

namespace {

// How long disabling waits for a batch to wind down before its worker is killed.
constexpr std::chrono::milliseconds kBatchBound(1000);
constexpr TW_UINT16 kUnknownCount = 0xffff;  // TW_PENDINGXFERS.Count -1: more, number unknown
constexpr double kFallbackDotsPerInch = 72.0;

TTwainAnswer Failure(TW_UINT16 condition) {
  return TTwainAnswer{TWRC_FAILURE, condition};
}
TTwainAnswer Success(TW_UINT16 result = TWRC_SUCCESS) {
  return TTwainAnswer{result, TWCC_SUCCESS};
}
TTwainAnswer OutOfSequence() {
  return Failure(TWCC_SEQERROR);
}

// While a transfer waits for the device: repaint and run timers, but take no user input,
// so that nothing re-enters the source manager from a click.
void KeepWindowsPainted() {
  // Events are processed only on the application's own thread; on another thread, or without a Qt
  // application, this does nothing.
  QCoreApplication* application = QCoreApplication::instance();
  if (application != nullptr && QThread::currentThread() == application->thread()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

// A plain QCoreApplication cannot show widgets, so the cast to QApplication decides whether a
// dialog is possible.
bool WidgetsAvailable() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Whether a scan source of this name feeds sheets (a document feeder, duplex or not).
bool FeederSource(std::string source) {
  // Matching ignores case: "ADF Duplex" counts as a feeder, "Flatbed" and an empty name do not.
  // The unsigned char parameter keeps bytes above 127 valid for tolower.
  std::transform(source.begin(), source.end(), source.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* word : {"adf", "feeder", "duplex"}) {
    if (source.find(word) != std::string::npos) return true;
  }
  return false;
}

// A lost worker has no meaningful SANE status, so it is tested first.
TW_UINT16 ConditionOfPage(const TScannedPage& page) {
  return page.WorkerLost ? kConditionDriverStopped : ConditionCodeForSaneStatus(page.Status);
}

}  // namespace

TSaneSource::TSaneSource(const TSaneSourceEntry& entry, std::unique_ptr<TSaneWorkerClient> worker)
    : entry_(entry), worker_(std::move(worker)) {}

TTwainAnswer TSaneSource::Open(const TSaneSourceEntry& entry,
                               std::unique_ptr<TSaneWorkerClient> worker,
                               std::unique_ptr<TSaneSource>& source) {
  // A worker handed in is reused unless it is gone; otherwise a new one is launched. `source` is
  // set only when the device opened, so after a failure the caller's pointer is unchanged.
  if (worker == nullptr || worker->Lost()) {
    std::string problem;
    worker = TSaneWorkerClient::Launch(problem);
    if (worker == nullptr) return Failure(kConditionNoDriverProcess);
  }
  const std::optional<SANE_Status> status = worker->Open(entry.DeviceName);
  if (!status) return Failure(kConditionDriverStopped);
  if (*status != SANE_STATUS_GOOD) return Failure(ConditionCodeForSaneStatus(*status));
  source.reset(new TSaneSource(entry, std::move(worker)));
  return Success();
}

TSaneSource::~TSaneSource() {
  ForceDisable();
}

void TSaneSource::ForceDisable() {
  if (state_ < 5) return;
  // Disable accepts only state 5, so a transfer in state 6 or 7 is first put back there.
  state_ = 5;
  Disable();
}

TTwainAnswer TSaneSource::GetTransferCount(TW_UINT16 message, TW_CAPABILITY& capability) {
  // The default is -1, any number of pages, whatever has been set.
  const TW_INT16 value = message == MSG_GETDEFAULT ? TW_INT16{-1} : transferCount_;
  TGlobalBlock container(GlobalBlockAlloc(sizeof(TW_ONEVALUE)));
  const TGlobalBlockLock lock(container.get());
  if (lock.Data() == nullptr) return Failure(TWCC_LOWMEMORY);
  // An INT16 item travels sign-extended in the 32-bit field, as applications send it.
  const TW_ONEVALUE item{TWTY_INT16, static_cast<TW_UINT32>(static_cast<TW_INT32>(value))};
  std::memcpy(lock.Data(), &item, sizeof item);
  capability.ConType = TWON_ONEVALUE;
  // The application owns the block from here on; on the earlier failure return it is still freed
  // by `container`.
  capability.hContainer = container.release();
  return Success();
}

TTwainAnswer TSaneSource::SetTransferCount(const TW_CAPABILITY& capability) {
  if (state_ != 4) return OutOfSequence();
  const TGlobalBlockLock lock(capability.hContainer);
  if (capability.ConType != TWON_ONEVALUE || lock.Size() < sizeof(TW_ONEVALUE)) {
    return Failure(TWCC_BADVALUE);
  }
  TW_ONEVALUE item;
  std::memcpy(&item, lock.Data(), sizeof item);
  // Only the low 16 bits count, so both 0x0000ffff and 0xffffffff are read as -1. Zero and values
  // below -1 are refused.
  const auto value = static_cast<TW_INT16>(item.Item & 0xffff);
  if (item.ItemType != TWTY_INT16 || value == 0 || value < -1) return Failure(TWCC_BADVALUE);
  transferCount_ = value;
  return Success();
}

TTwainAnswer TSaneSource::Capability(TW_UINT16 message, TW_CAPABILITY* capability) {
  if (capability == nullptr) return Failure(TWCC_BADVALUE);
  if (capability->Cap != CAP_XFERCOUNT) return Failure(TWCC_BADCAP);
  switch (message) {
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT:
      return GetTransferCount(message, *capability);
    case MSG_SET:
      return SetTransferCount(*capability);
    case MSG_RESET:
      if (state_ != 4) return OutOfSequence();
      transferCount_ = -1;
      // A reset also answers with the value now in force, in a new container.
      return GetTransferCount(MSG_GETCURRENT, *capability);
    default:
      return Failure(TWCC_BADPROTOCOL);
  }
}

TTwainAnswer TSaneSource::Enable(const TW_USERINTERFACE* ui) {
  if (state_ != 4) return OutOfSequence();
  if (ui == nullptr) return Failure(TWCC_BADVALUE);
  showUI_ = ui->ShowUI != 0;
  closeRequested_ = closeSent_ = false;
  if (showUI_) {
    if (!WidgetsAvailable()) return Failure(TWCC_BUMMER);
    dialog_ = std::make_unique<TScanDialog>(
        IdentityText(entry_.Identity.ProductName), *worker_, [this] { StartBatch(); },
        [this] { RequestClose(); });
    dialog_->Show(ui->ModalUI != 0);
  }
  // StartBatch does nothing outside state 5, so the state must change before it is called.
  state_ = 5;
  if (!showUI_) StartBatch();
  return Success();
}

void TSaneSource::StartBatch() {
  // A request is ignored while a batch still runs or a page is being transferred.
  if (state_ != 5 || (batch_ != nullptr && !batch_->Ended())) return;
  batch_.reset();
  // Options are read anew for each batch. If the worker gives none, the source counts as no feeder
  // and the fallback resolution is used.
  const TSaneOptionState options = worker_->Options().value_or(TSaneOptionState{});
  batch_ = std::make_unique<TSaneBatch>(*worker_, FeederSource(options.Source), transferCount_,
                                        options.Resolution.value_or(kFallbackDotsPerInch));
  transferred_ = 0;
  batchCancelled_ = false;
  batch_->Start();
  UpdateDialog();
}

// Only records the wish and stops the batch; ProcessEvent later sends the close request to the
// application, which then disables the source.
void TSaneSource::RequestClose() {
  closeRequested_ = true;
  if (batch_ != nullptr) batch_->Stop();
}

void TSaneSource::StopBatch() {
  if (batch_ == nullptr) return;
  batch_->Finish(kBatchBound);
  batch_.reset();
}

TTwainAnswer TSaneSource::Disable() {
  if (state_ != 5) return OutOfSequence();
  StopBatch();
  dialog_.reset();
  state_ = 4;
  return Success();
}

void TSaneSource::UpdateDialog() {
  if (dialog_ == nullptr) return;
  const bool scanning = batch_ != nullptr && !batch_->BatchOver();
  dialog_->SetScanning(scanning, transferred_);
}

TTwainAnswer TSaneSource::ProcessEvent(TW_EVENT* event) {
  if (state_ < 5) return OutOfSequence();
  if (event == nullptr) return Failure(TWCC_BADVALUE);
  event->TWMessage = MSG_NULL;
  UpdateDialog();
  // In states 6 and 7 the application already knows of a page, so no further message is raised.
  if (state_ != 5) return Success(TWRC_NOTDSEVENT);
  const bool batchOver = batch_ == nullptr || batch_->BatchOver();
  if (!closeRequested_ && batch_ != nullptr && batch_->PageReady()) {
    event->TWMessage = MSG_XFERREADY;
    state_ = 6;
    return Success(TWRC_DSEVENT);
  }
  // Without a dialog of its own the source is done once its batch is.
  if (!showUI_ && batchOver) closeRequested_ = true;
  // `closeSent_` lets the request out once per Enable.
  if (closeRequested_ && !closeSent_) {
    closeSent_ = true;
    event->TWMessage = MSG_CLOSEDSREQ;
    return Success(TWRC_DSEVENT);
  }
  return Success(TWRC_NOTDSEVENT);
}

TTwainAnswer TSaneSource::NativeTransfer(TW_HANDLE* dib) {
  if (state_ != 6) return OutOfSequence();
  if (dib == nullptr) return Failure(TWCC_BADVALUE);
  *dib = nullptr;
  // May block until a page arrives. A failure other than a cancel leaves the state at 6, from
  // where ResetTransfers can drop the rest.
  TScannedPage page = batch_->TakeNext(KeepWindowsPainted);
  if (page.Dib != nullptr) {
    *dib = page.Dib.release();
    ++transferred_;
    state_ = 7;
    return Success(TWRC_XFERDONE);
  }
  if (page.Status == SANE_STATUS_CANCELLED) {
    batchCancelled_ = true;
    batch_->Stop();
    // A cancel also moves to 7, so the application finishes it through EndTransfer, which then
    // sees `batchCancelled_` and reports no more pages.
    state_ = 7;
    return Success(TWRC_CANCEL);
  }
  return Failure(ConditionOfPage(page));
}

TW_UINT16 TSaneSource::PendingCount() const {
  if (state_ < 6) return 0;
  // With a limit of 5 and 2 pages transferred this gives 3. It is an upper bound, since a feeder
  // may run empty sooner.
  if (transferCount_ > 0) return static_cast<TW_UINT16>(transferCount_ - transferred_);
  return kUnknownCount;
}

TTwainAnswer TSaneSource::EndTransfer(TW_PENDINGXFERS* pending) {
  if (state_ != 7) return OutOfSequence();
  if (pending == nullptr) return Failure(TWCC_BADVALUE);
  // The cheap tests come first, so a cancelled or completed batch does not wait in MorePages.
  const bool more = !batchCancelled_ && (transferCount_ < 0 || transferred_ < transferCount_) &&
                    batch_->MorePages(KeepWindowsPainted);
  // The state must be set before PendingCount is asked, because that gives 0 below state 6: a
  // batch that ends early reports 0, not the unused rest of its limit.
  state_ = more ? 6 : 5;
  if (!more) batch_->Stop();
  *pending = TW_PENDINGXFERS{PendingCount(), 0};
  UpdateDialog();
  return Success();
}

TTwainAnswer TSaneSource::ResetTransfers(TW_PENDINGXFERS* pending) {
  if (state_ != 6) return OutOfSequence();
  if (pending == nullptr) return Failure(TWCC_BADVALUE);
  // The batch is only stopped here; the object stays until Disable or the next StartBatch.
  batch_->Stop();
  state_ = 5;
  *pending = TW_PENDINGXFERS{0, 0};
  UpdateDialog();
  return Success();
}

// Reports the count without changing the state; in states 4 and 5 it is 0.
TTwainAnswer TSaneSource::PendingTransfers(TW_PENDINGXFERS* pending) {
  if (state_ < 4) return OutOfSequence();
  if (pending == nullptr) return Failure(TWCC_BADVALUE);
  *pending = TW_PENDINGXFERS{PendingCount(), 0};
  return Success();
}
