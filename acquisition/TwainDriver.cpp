#include "acquisition/TwainDriver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace {

constexpr TW_BOOL kAllBits = 0xffff;  // TW_BOOL true as the sources expect it: all bits set
constexpr TW_UINT32 kAnyNumberOfImages = 0xffffffff;  // TW_INT16 -1, all 32 bits set

// A block that a source handed over without completing the transfer. Only a block that
// reports a size is freed: anything else is not a block of ours to release.
void ReleaseUnwanted(TW_HANDLE dib) {
  if (GlobalBlockSize(dib) != 0) GlobalBlockFree(dib);
}

}  // namespace

void StoreTwainText(TW_STR32& field, std::string_view text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

std::string TwainText(const TW_STR32& field) {
  return std::string(field, strnlen(field, sizeof field));
}

TTwainDriver::TTwainDriver() {
  app_.ProtocolMajor = TWON_PROTOCOLMAJOR;
  app_.ProtocolMinor = TWON_PROTOCOLMINOR;
  app_.SupportedGroups = DG_IMAGE;
}

bool TTwainDriver::LoadSourceManager() {
  return library_.Load();
}

bool TTwainDriver::UnloadSourceManager() {
  return library_.Unload();
}

uint16_t TTwainDriver::Call(TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg,
                            TW_MEMREF data) {
  const DSMENTRYPROC entry = library_.Entry();
  if (entry == nullptr) return TWRC_FAILURE;
  return entry(&app_, dest, group, dat, msg, data);
}

uint16_t TTwainDriver::CallFailureToStatus(TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 dat,
                                           TW_UINT16 msg, TW_MEMREF data) {
  const uint16_t result = Call(dest, group, dat, msg, data);
  return result == TWRC_FAILURE ? StatusCode() : result;
}

uint16_t TTwainDriver::StatusCode() {
  status_ = {};
  const uint16_t result = Call(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status_);
  if (result != TWRC_SUCCESS) return result;
  if (status_.ConditionCode == TWCC_SUCCESS) return TWRC_FAILURE;
  // A source's own condition codes (TWCC_CUSTOMBASE and up) have the top bit set already;
  // adding the base would wrap them round into 0 (success) or a return code such as 3.
  return static_cast<uint16_t>(kTwainConditionBase | status_.ConditionCode);
}

uint16_t TTwainDriver::OpenSourceManager(TW_HANDLE parentWindow) {
  app_.Id = 0;
  app_.ProtocolMajor = TWON_PROTOCOLMAJOR;
  app_.ProtocolMinor = TWON_PROTOCOLMINOR;
  app_.SupportedGroups = DG_IMAGE;
  parent_ = parentWindow;
  return CallFailureToStatus(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent_);
}

void TTwainDriver::ClearSourceIdentity() {
  source_.Id = 0;
  StoreTwainText(source_.ProductName, "");
}

uint16_t TTwainDriver::SelectSource(bool useDefault, std::string& name) {
  ClearSourceIdentity();
  const uint16_t result = Call(nullptr, DG_CONTROL, DAT_IDENTITY,
                               useDefault ? MSG_GETDEFAULT : MSG_USERSELECT, &source_);
  name = result == TWRC_SUCCESS ? TwainText(source_.ProductName) : std::string();
  return result;
}

uint16_t TTwainDriver::FindSource(const std::string& name) {
  ClearSourceIdentity();
  if (name.empty()) return Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &source_);
  uint16_t result = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &source_);
  while (result == TWRC_SUCCESS && TwainText(source_.ProductName) != name) {
    result = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &source_);
  }
  return result;
}

uint16_t TTwainDriver::SourceNames(std::vector<std::string>& names) {
  names.clear();
  TW_IDENTITY listed{};
  uint16_t result = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &listed);
  while (result == TWRC_SUCCESS) {
    names.push_back(TwainText(listed.ProductName));
    result = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &listed);
  }
  return result == TWRC_ENDOFLIST ? TWRC_SUCCESS : result;
}

uint16_t TTwainDriver::SetTransferCount() {
  const TGlobalBlock container(GlobalBlockAlloc(sizeof(TW_ONEVALUE)));
  if (const TGlobalBlockLock lock(container.get()); lock.Data() != nullptr) {
    const TW_ONEVALUE value{TWTY_INT16, kAnyNumberOfImages};
    std::memcpy(lock.Data(), &value, sizeof value);
  }
  capability_ = TW_CAPABILITY{CAP_XFERCOUNT, TWON_ONEVALUE, container.get()};
  return Call(&source_, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability_);
}

// Some sources answer the request with TWRC_CHECKSTATUS; asking for the value that they
// did set completes the negotiation. The value itself is not needed.
uint16_t TTwainDriver::AskTransferCount() {
  capability_ = TW_CAPABILITY{CAP_XFERCOUNT, TWON_DONTCARE16, nullptr};
  const uint16_t result = Call(&source_, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &capability_);
  GlobalBlockFree(capability_.hContainer);
  capability_.hContainer = nullptr;
  return result;
}

uint16_t TTwainDriver::OpenSource() {
  uint16_t result = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_);
  if (result == TWRC_SUCCESS) {
    result = SetTransferCount();
    if (result == TWRC_CHECKSTATUS) result = AskTransferCount();
  }
  return result == TWRC_FAILURE ? StatusCode() : result;
}

uint16_t TTwainDriver::ProcessEvent(TW_UINT16& sourceMessage) {
  event_ = TW_EVENT{nullptr, MSG_NULL};
  const uint16_t result = Call(&source_, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event_);
  sourceMessage = event_.TWMessage;
  return result;
}

void TTwainDriver::EndTransfer() {
  pending_ = {};
  Call(&source_, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending_);
}

void TTwainDriver::ResetTransfers() {
  pending_ = {};
  Call(&source_, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending_);
}

uint16_t TTwainDriver::TransferImage(std::vector<TGlobalBlock>& images, bool& done) {
  done = true;
  TW_HANDLE dib = nullptr;
  const uint16_t result = Call(&source_, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
  switch (result) {
    case TWRC_XFERDONE:
      images.emplace_back(dib);
      EndTransfer();
      if (pending_.Count != 0) {
        done = false;
      } else {
        ResetTransfers();
      }
      return TWRC_SUCCESS;
    case TWRC_CANCEL:
      ReleaseUnwanted(dib);
      EndTransfer();
      if (pending_.Count != 0) ResetTransfers();
      return TWRC_CANCEL;
    case TWRC_FAILURE: {
      const uint16_t status = StatusCode();
      ReleaseUnwanted(dib);
      ResetTransfers();
      return status;
    }
    case TWRC_SUCCESS:
      // Not the code a native transfer should end with, but the source did hand over an
      // image; the transfer is not ended, as that code does not ask for it.
      if (dib != nullptr) images.emplace_back(dib);
      return result;
    default:
      ReleaseUnwanted(dib);
      return result;
  }
}

TNativeAcquisition TTwainDriver::AcquireNative() {
  TNativeAcquisition acquisition;
  const TW_BOOL show = showUI_ ? kAllBits : 0;
  ui_ = TW_USERINTERFACE{show, show, activeWindow_ ? activeWindow_() : parent_};
  if (Call(&source_, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui_) != TWRC_SUCCESS) {
    acquisition.Result = StatusCode();
    return acquisition;
  }
  // Wakes the wait below regularly, so the source is asked even when nothing else happens.
  QTimer wake;
  if (QCoreApplication::instance() != nullptr) wake.start(kEventPollMs);
  for (bool done = false; !done;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    TW_UINT16 sourceMessage = MSG_NULL;
    uint16_t result = ProcessEvent(sourceMessage);
    if (result == TWRC_DSEVENT && sourceMessage == MSG_XFERREADY) {
      // While images are pending the source waits in its transfer-ready state for the next
      // transfer; it sends no second MSG_XFERREADY.
      acquisition.Step = 7;
      bool transferred = false;
      while (!transferred) result = TransferImage(acquisition.Images, transferred);
      done = true;
    } else if (result == TWRC_DSEVENT && sourceMessage == MSG_CLOSEDSREQ) {
      result = TWRC_CANCEL;
      done = true;
    }
    if (result == TWRC_FAILURE) {
      result = StatusCode();
      acquisition.Step = 6;
      done = true;
    }
    acquisition.Result = result;
  }
  return acquisition;
}

uint16_t TTwainDriver::CloseSourceManager() {
  Call(&source_, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui_);
  Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
  return CallFailureToStatus(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent_);
}
