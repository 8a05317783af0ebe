/*
 * Turns TWAIN calls into operations on SANE devices. Entry refuses nested calls and records the
 * condition code, and Dispatch looks the operation up in kTriplets and runs its handler. The
 * handlers for choosing a source work on a device list that Sources reads once and keeps until
 * ForgetSources. OpenSource makes one entry of that list into source_, whose state then stands in
 * for the manager's own; the handlers from Capability on hand their data to it. An application
 * opens the manager before a source and closes them in the reverse order.
 */
#include "acquisition/sane/SaneSourceManager.h"

#include <QApplication>
#include <QSettings>
#include <optional>
#include <utility>

#include "acquisition/sane/IdentityText.h"
#include "acquisition/sane/SaneWorkerClient.h"
#include "acquisition/sane/SelectSourceDialog.h"

namespace {

TTwainAnswer Failure(TW_UINT16 condition) {
  return TTwainAnswer{TWRC_FAILURE, condition};
}
// The result can also be TWRC_ENDOFLIST or TWRC_CANCEL: neither is a failure, so both leave
// TWCC_SUCCESS for DAT_STATUS.
TTwainAnswer Success(TW_UINT16 result = TWRC_SUCCESS) {
  return TTwainAnswer{result, TWCC_SUCCESS};
}

// The default source outlives the library, which the program loads anew for every use.
QSettings DefaultSourceSettings() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Paperloom"),
                   QStringLiteral("SaneSourceManager"));
}
const QString kDefaultSourceKey = QStringLiteral("DefaultSource");

// A key that was never written reads as an empty string, which DefaultIndex takes as "not loaded
// yet".
std::string StoredDefault() {
  return DefaultSourceSettings().value(kDefaultSourceKey).toString().toStdString();
}

// The value is written out when the local QSettings is destroyed on return.
void StoreDefault(const std::string& name) {
  QSettings settings = DefaultSourceSettings();
  settings.setValue(kDefaultSourceKey, QString::fromStdString(name));
}

}  // namespace

// One row of the dispatch table: the first four fields are the key, Handler is what runs when all
// four match.
struct TSaneSourceManager::TTriplet {
  TW_UINT32 Group;
  TW_UINT16 Dat;
  TW_UINT16 Message;
  bool ToSource;  // sent with the source as destination
  THandler Handler;
};

using M = TSaneSourceManager;
// No key occurs twice, so the order of the rows does not matter. A new operation needs a row here;
// whatever has none is answered with TWCC_BADPROTOCOL.
const M::TTriplet M::kTriplets[] = {
    {DG_CONTROL, DAT_PARENT, MSG_OPENDSM, false, &M::OpenManager},
    {DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, false, &M::CloseManager},
    {DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, false, &M::FirstSource},
    {DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, false, &M::NextSource},
    {DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, false, &M::DefaultSource},
    {DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, false, &M::UserSelect},
    {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, false, &M::OpenSource},
    {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, false, &M::CloseSource},
    {DG_CONTROL, DAT_STATUS, MSG_GET, false, &M::Status},
    {DG_CONTROL, DAT_STATUS, MSG_GET, true, &M::Status},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GET, true, &M::CapabilityGet},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, true, &M::CapabilityGetCurrent},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETDEFAULT, true, &M::CapabilityGetDefault},
    {DG_CONTROL, DAT_CAPABILITY, MSG_SET, true, &M::CapabilitySet},
    {DG_CONTROL, DAT_CAPABILITY, MSG_RESET, true, &M::CapabilityReset},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, true, &M::EnableSource},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, true, &M::DisableSource},
    {DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, true, &M::ProcessEvent},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, true, &M::EndTransfer},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, true, &M::ResetTransfers},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, true, &M::PendingTransfers},
    {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, true, &M::NativeTransfer},
};

TSaneSourceManager::~TSaneSourceManager() {
  CloseOpenSource();
  ForgetSources();
}

TW_UINT16 TSaneSourceManager::Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 group,
                                    TW_UINT16 dat, TW_UINT16 message, TW_MEMREF data) {
  // A successful status call leaves condition_ alone: after MSG_OPENDS fails with TWCC_NODS, two
  // status calls in a row both read TWCC_NODS. The next call of another kind overwrites it, with
  // TWCC_SUCCESS if it succeeds.
  const bool status = dat == DAT_STATUS;
  TTwainAnswer answer;
  // A handler may process events while it waits, so the application can call in again before the
  // first call has returned. Such a call, even DAT_STATUS, is refused before it can change the
  // list or the source the outer call is using.
  if (inCall_) {
    answer = Failure(TWCC_SEQERROR);
  } else {
    inCall_ = true;
    answer = Dispatch(origin, dest, group, dat, message, data);
    inCall_ = false;
  }
  // DAT_STATUS reads the condition code of the call before it.
  if (!status || answer.Result == TWRC_FAILURE) condition_ = answer.Condition;
  return answer.Result;
}

TTwainAnswer TSaneSourceManager::Dispatch(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 group,
                                          TW_UINT16 dat, TW_UINT16 message, TW_MEMREF data) {
  if (origin == nullptr) return Failure(TWCC_BADPROTOCOL);
  const bool toSource = dest != nullptr;
  for (const TTriplet& triplet : kTriplets) {
    if (triplet.Group != group || triplet.Dat != dat || triplet.Message != message ||
        triplet.ToSource != toSource) {
      continue;
    }
    // Status is exempt because it reads only condition_, so it can be asked with a destination
    // even when no source is open, as after a failed open.
    if (toSource && triplet.Handler != &M::Status) {
      if (State() < 3) return Failure(TWCC_SEQERROR);
      // The handlers that forward to the source rely on this check and use source_ without testing
      // it.
      if (source_ == nullptr || dest->Id != source_->Identity().Id) return Failure(TWCC_BADDEST);
    }
    return (this->*triplet.Handler)(origin, dest, data);
  }
  return Failure(TWCC_BADPROTOCOL);
}

TTwainAnswer TSaneSourceManager::OpenManager(TW_IDENTITY* origin, TW_IDENTITY*, TW_MEMREF) {
  if (State() != 2) return Failure(TWCC_SEQERROR);
  origin->Id = 1;  // the one application of this manager
  listed_ = false;
  // An application that starts with MSG_GETNEXT thus gets the first source too.
  next_ = 0;
  state_ = 3;
  return Success();
}

TTwainAnswer TSaneSourceManager::CloseManager(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF) {
  // With a source open State() is at least 4, so the source has to be closed first.
  if (State() != 3) return Failure(TWCC_SEQERROR);
  ForgetSources();
  state_ = 2;
  return Success();
}

void TSaneSourceManager::ForgetSources() {
  sources_.clear();
  listed_ = false;
  // Ends the listing worker if no source has taken it; otherwise lister_ is already null.
  lister_.reset();
}

// A worker that cannot be started or that fails while listing lists no devices.
const std::vector<TSaneSourceEntry>& TSaneSourceManager::Sources() {
  if (!listed_) {
    std::string problem;
    lister_ = TSaneWorkerClient::Launch(problem);
    std::optional<std::vector<TSaneDeviceInfo>> devices;
    if (lister_ != nullptr) devices = lister_->ListDevices();
    sources_ = DescribeSaneDevices(devices.value_or(std::vector<TSaneDeviceInfo>{}));
    // An empty list is kept as well, so a device connected later shows up only after the manager
    // has been closed and opened again. Pointers into sources_ stay valid until ForgetSources.
    listed_ = true;
  }
  return sources_;
}

// The default is remembered by product name because positions can change from one listing to the
// next. Without a match the answer is 0, so callers must first make sure that the list is not
// empty.
size_t TSaneSourceManager::DefaultIndex() {
  // The stored name is consulted only while this manager has had no selection or open of its own.
  if (defaultName_.empty()) defaultName_ = StoredDefault();
  const std::vector<TSaneSourceEntry>& sources = Sources();
  for (size_t i = 0; i < sources.size(); ++i) {
    if (IdentityText(sources[i].Identity.ProductName) == defaultName_) return i;
  }
  return 0;
}

TTwainAnswer TSaneSourceManager::FirstSource(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  if (State() < 3) return Failure(TWCC_SEQERROR);
  if (data == nullptr) return Failure(TWCC_BADVALUE);
  next_ = 0;
  return NextSource(nullptr, nullptr, data);
}

TTwainAnswer TSaneSourceManager::NextSource(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  if (State() < 3) return Failure(TWCC_SEQERROR);
  if (data == nullptr) return Failure(TWCC_BADVALUE);
  const std::vector<TSaneSourceEntry>& sources = Sources();
  // next_ stays at the end, so with two sources the third call and each one after it answer
  // TWRC_ENDOFLIST, leaving the caller's identity untouched.
  if (next_ >= sources.size()) return Success(TWRC_ENDOFLIST);
  *static_cast<TW_IDENTITY*>(data) = sources[next_++].Identity;
  return Success();
}

TTwainAnswer TSaneSourceManager::DefaultSource(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  if (State() < 3) return Failure(TWCC_SEQERROR);
  if (data == nullptr) return Failure(TWCC_BADVALUE);
  // This call also fills sources_, which the next line uses directly.
  if (Sources().empty()) return Failure(TWCC_NODS);
  *static_cast<TW_IDENTITY*>(data) = sources_[DefaultIndex()].Identity;
  return Success();
}

TTwainAnswer TSaneSourceManager::UserSelect(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  if (State() < 3) return Failure(TWCC_SEQERROR);
  if (data == nullptr) return Failure(TWCC_BADVALUE);
  if (Sources().empty()) return Failure(TWCC_NODS);
  // The dialog needs a QApplication; a plain QCoreApplication, or none at all, cannot show
  // widgets.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    return Failure(TWCC_BUMMER);
  }
  const std::optional<size_t> picked = RunSelectSourceDialog(sources_, DefaultIndex());
  // Cancelling changes neither the default nor the caller's identity.
  if (!picked) return Success(TWRC_CANCEL);
  const TW_IDENTITY& identity = sources_[*picked].Identity;
  defaultName_ = IdentityText(identity.ProductName);
  // Only a choice made in the dialog is kept for later runs.
  StoreDefault(defaultName_);
  *static_cast<TW_IDENTITY*>(data) = identity;
  return Success();
}

const TSaneSourceEntry* TSaneSourceManager::SourceFor(const TW_IDENTITY& identity) {
  const std::vector<TSaneSourceEntry>& sources = Sources();
  const std::string name = IdentityText(identity.ProductName);
  // An identity with neither Id nor name asks for the default source.
  if (identity.Id == 0 && name.empty()) {
    return sources.empty() ? nullptr : &sources[DefaultIndex()];
  }
  for (const TSaneSourceEntry& source : sources) {
    // A non-zero Id decides alone: Id 7 with a known product name still finds nothing if no source
    // has Id 7. The name counts only when Id is 0.
    if (identity.Id != 0 ? source.Identity.Id == identity.Id
                         : IdentityText(source.Identity.ProductName) == name) {
      return &source;
    }
  }
  return nullptr;
}

TTwainAnswer TSaneSourceManager::OpenSource(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  if (State() < 3) return Failure(TWCC_SEQERROR);
  if (State() > 3) return Failure(TWCC_MAXCONNECTIONS);  // one source at a time
  if (data == nullptr) return Failure(TWCC_BADVALUE);
  auto* identity = static_cast<TW_IDENTITY*>(data);
  const TSaneSourceEntry* entry = SourceFor(*identity);
  if (entry == nullptr) return Failure(TWCC_NODS);
  // The move empties lister_ even when the open fails, so the next attempt passes null and gets a
  // fresh worker.
  const TTwainAnswer answer = TSaneSource::Open(*entry, std::move(lister_), source_);
  if (answer.Result != TWRC_SUCCESS) return answer;
  *identity = entry->Identity;
  // Makes this source the default for the rest of the run, without storing it as UserSelect does.
  defaultName_ = IdentityText(entry->Identity.ProductName);
  return answer;
}

// state_ has stayed 3 while the source was open, so State() falls back to 3 as soon as source_ is
// empty.
void TSaneSourceManager::CloseOpenSource() {
  if (source_ == nullptr) return;
  source_->ForceDisable();
  source_.reset();
}

TTwainAnswer TSaneSourceManager::CloseSource(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  // An enabled source must be disabled first. State 4 also implies that source_ is set, since
  // state_ itself is only ever 2 or 3.
  if (State() != 4) return Failure(TWCC_SEQERROR);
  const auto* identity = static_cast<const TW_IDENTITY*>(data);
  // The source to close is named in the data, not in the destination, so Dispatch has not checked
  // its Id.
  if (identity == nullptr || identity->Id != source_->Identity().Id) return Failure(TWCC_BADDEST);
  CloseOpenSource();
  return Success();
}

TTwainAnswer TSaneSourceManager::Status(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  if (data == nullptr) return Failure(TWCC_BADVALUE);
  *static_cast<TW_STATUS*>(data) = TW_STATUS{condition_, 0};
  return Success();
}

TTwainAnswer TSaneSourceManager::Capability(TW_UINT16 message, TW_MEMREF data) {
  return source_->Capability(message, static_cast<TW_CAPABILITY*>(data));
}
// A handler is not told which message it serves, so each capability message has a small one of its
// own that passes it on.
TTwainAnswer TSaneSourceManager::CapabilityGet(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  return Capability(MSG_GET, data);
}
TTwainAnswer TSaneSourceManager::CapabilityGetCurrent(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  return Capability(MSG_GETCURRENT, data);
}
TTwainAnswer TSaneSourceManager::CapabilityGetDefault(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  return Capability(MSG_GETDEFAULT, data);
}
TTwainAnswer TSaneSourceManager::CapabilitySet(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  return Capability(MSG_SET, data);
}
TTwainAnswer TSaneSourceManager::CapabilityReset(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  return Capability(MSG_RESET, data);
}
// Whether the call fits the state is left to the source, here and in the handlers below; Dispatch
// has only matched the destination.
TTwainAnswer TSaneSourceManager::EnableSource(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  return source_->Enable(static_cast<const TW_USERINTERFACE*>(data));
}
TTwainAnswer TSaneSourceManager::DisableSource(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF) {
  return source_->Disable();
}
TTwainAnswer TSaneSourceManager::ProcessEvent(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  return source_->ProcessEvent(static_cast<TW_EVENT*>(data));
}
TTwainAnswer TSaneSourceManager::EndTransfer(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  return source_->EndTransfer(static_cast<TW_PENDINGXFERS*>(data));
}
TTwainAnswer TSaneSourceManager::ResetTransfers(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  return source_->ResetTransfers(static_cast<TW_PENDINGXFERS*>(data));
}
TTwainAnswer TSaneSourceManager::PendingTransfers(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  return source_->PendingTransfers(static_cast<TW_PENDINGXFERS*>(data));
}
// The one operation of group DG_IMAGE; its data points to the handle that receives the page.
TTwainAnswer TSaneSourceManager::NativeTransfer(TW_IDENTITY*, TW_IDENTITY*, TW_MEMREF data) {
  return source_->NativeTransfer(static_cast<TW_HANDLE*>(data));
}
