#include "acquisition/sane/SaneSource.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstring>
#include <utility>

#include "acquisition/GlobalMemory.h"
#include "acquisition/sane/IdentityText.h"
#include "acquisition/sane/LibraryPin.h"
#include "acquisition/sane/SaneOptions.h"
#include "acquisition/sane/SaneScanWorker.h"
#include "acquisition/sane/SaneStatus.h"
#include "acquisition/sane/ScanDialog.h"

namespace {

// How long disabling waits for a batch's thread to wind down before leaving it behind.
constexpr std::chrono::milliseconds kWorkerBound(5000);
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
  QCoreApplication* application = QCoreApplication::instance();
  if (application != nullptr && QThread::currentThread() == application->thread()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

bool WidgetsAvailable() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

TSaneSource::TSaneSource(const TSaneSourceEntry& entry, SANE_Handle device)
    : entry_(entry), device_(device) {}

TTwainAnswer TSaneSource::Open(const TSaneSourceEntry& entry,
                               std::unique_ptr<TSaneSource>& source) {
  SANE_Handle device = nullptr;
  const SANE_Status status = sane_open(entry.DeviceName.c_str(), &device);
  if (status != SANE_STATUS_GOOD) return Failure(ConditionCodeForSaneStatus(status));
  source.reset(new TSaneSource(entry, device));
  return Success();
}

TSaneSource::~TSaneSource() {
  ForceDisable();
  if (!abandoned_) sane_close(device_);
}

void TSaneSource::ForceDisable() {
  if (state_ < 5) return;
  state_ = 5;
  Disable();
}

TTwainAnswer TSaneSource::GetTransferCount(TW_UINT16 message, TW_CAPABILITY& capability) {
  const TW_INT16 value = message == MSG_GETDEFAULT ? TW_INT16{-1} : transferCount_;
  TGlobalBlock container(GlobalBlockAlloc(sizeof(TW_ONEVALUE)));
  const TGlobalBlockLock lock(container.get());
  if (lock.Data() == nullptr) return Failure(TWCC_LOWMEMORY);
  // An INT16 item travels sign-extended in the 32-bit field, as applications send it.
  const TW_ONEVALUE item{TWTY_INT16, static_cast<TW_UINT32>(static_cast<TW_INT32>(value))};
  std::memcpy(lock.Data(), &item, sizeof item);
  capability.ConType = TWON_ONEVALUE;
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
        IdentityText(entry_.Identity.ProductName), device_, [this] { StartBatch(); },
        [this] { RequestClose(); });
    dialog_->Show(ui->ModalUI != 0);
  }
  state_ = 5;
  if (!showUI_) StartBatch();
  return Success();
}

void TSaneSource::StartBatch() {
  if (state_ != 5 || (worker_ != nullptr && !worker_->Ended())) return;
  worker_.reset();
  const TSaneOptions options(device_);
  worker_ = std::make_unique<TSaneScanWorker>(device_, options.FeederSelected(), transferCount_,
                                              options.Resolution().value_or(kFallbackDotsPerInch));
  transferred_ = 0;
  batchCancelled_ = false;
  worker_->Start();
  UpdateDialog();
}

void TSaneSource::RequestClose() {
  closeRequested_ = true;
  if (worker_ != nullptr) worker_->Stop();
}

void TSaneSource::StopBatch() {
  if (worker_ == nullptr) return;
  if (!worker_->Finish(kWorkerBound)) {
    abandoned_ = true;
    PinLibrary();
  }
  worker_.reset();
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
  const bool scanning = worker_ != nullptr && !worker_->BatchOver();
  dialog_->SetScanning(scanning, transferred_);
}

TTwainAnswer TSaneSource::ProcessEvent(TW_EVENT* event) {
  if (state_ < 5) return OutOfSequence();
  if (event == nullptr) return Failure(TWCC_BADVALUE);
  event->TWMessage = MSG_NULL;
  UpdateDialog();
  if (state_ != 5) return Success(TWRC_NOTDSEVENT);
  const bool batchOver = worker_ == nullptr || worker_->BatchOver();
  if (!closeRequested_ && worker_ != nullptr && worker_->PageReady()) {
    event->TWMessage = MSG_XFERREADY;
    state_ = 6;
    return Success(TWRC_DSEVENT);
  }
  // Without a dialog of its own the source is done once its batch is.
  if (!showUI_ && batchOver) closeRequested_ = true;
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
  TScannedPage page = worker_->TakeNext(KeepWindowsPainted);
  if (page.Dib != nullptr) {
    *dib = page.Dib.release();
    ++transferred_;
    state_ = 7;
    return Success(TWRC_XFERDONE);
  }
  if (page.Status == SANE_STATUS_CANCELLED) {
    batchCancelled_ = true;
    worker_->Stop();
    state_ = 7;
    return Success(TWRC_CANCEL);
  }
  return Failure(ConditionCodeForSaneStatus(page.Status));
}

TW_UINT16 TSaneSource::PendingCount() const {
  if (state_ < 6) return 0;
  if (transferCount_ > 0) return static_cast<TW_UINT16>(transferCount_ - transferred_);
  return kUnknownCount;
}

TTwainAnswer TSaneSource::EndTransfer(TW_PENDINGXFERS* pending) {
  if (state_ != 7) return OutOfSequence();
  if (pending == nullptr) return Failure(TWCC_BADVALUE);
  const bool more = !batchCancelled_ && (transferCount_ < 0 || transferred_ < transferCount_) &&
                    worker_->MorePages(KeepWindowsPainted);
  state_ = more ? 6 : 5;
  if (!more) worker_->Stop();
  *pending = TW_PENDINGXFERS{PendingCount(), 0};
  UpdateDialog();
  return Success();
}

TTwainAnswer TSaneSource::ResetTransfers(TW_PENDINGXFERS* pending) {
  if (state_ != 6) return OutOfSequence();
  if (pending == nullptr) return Failure(TWCC_BADVALUE);
  worker_->Stop();
  state_ = 5;
  *pending = TW_PENDINGXFERS{0, 0};
  UpdateDialog();
  return Success();
}

TTwainAnswer TSaneSource::PendingTransfers(TW_PENDINGXFERS* pending) {
  if (state_ < 4) return OutOfSequence();
  if (pending == nullptr) return Failure(TWCC_BADVALUE);
  *pending = TW_PENDINGXFERS{PendingCount(), 0};
  return Success();
}
