#pragma once
// The TWAIN protocol steps of the application side: load the source manager, open it,
// choose and open a source, enable it and take its images by native transfer, close
// everything again. Every step ends with one result code:
//   0           the step succeeded
//   1 ... 7     the TWAIN return code that ended it (1: a failure without condition code)
//   0x8000 + n  a failure for which the source manager's status gave condition code n
//               (a source's own code n, 0x8000 and up, is passed on as n)
// A step sends nothing and returns 1 when the source manager's entry point is not there.
//
// The steps are meant to be called in this order: LoadSourceManager, OpenSourceManager,
// SelectSource and/or FindSource, OpenSource, AcquireNative, CloseSourceManager,
// UnloadSourceManager. Nothing enforces it: a step out of order is sent anyway and the
// source manager refuses it (usually 0x800B, TWCC_SEQERROR). After a failed step nothing
// is undone; the caller still runs CloseSourceManager and UnloadSourceManager.
//
// Everything runs on the thread of the Qt event loop (a QCoreApplication must exist for
// AcquireNative to wait between its questions to the source). AcquireNative runs a nested
// event loop, so other code, including other steps of this driver, may run inside it.
// Between two turns of that loop the source is asked for its events with a null pEvent
// (see TwainTypes.h); a Windows source that needs each native window message would have to
// be fed from a native event filter, which this driver does not install.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/GlobalMemory.h"
#include "acquisition/SourceManagerLibrary.h"
#include "acquisition/TwainTypes.h"

// First result code of failures that carry a condition code.
constexpr uint16_t kTwainConditionBase = 0x8000;

// TW_STR32 fields hold at most 33 characters and a terminating zero; longer texts are cut.
void StoreTwainText(TW_STR32& field, std::string_view text);
// The text of a TW_STR32 field up to its terminating zero (all 34 bytes when it has none).
std::string TwainText(const TW_STR32& field);

// What one AcquireNative brought: the result code, the step number under which a failure
// is reported (5 enabling or a request to close, 6 processing events, 7 a transfer) and
// every image transferred, in transfer order, also when a later step failed.
struct TNativeAcquisition {
  uint16_t Result = TWRC_FAILURE;
  int Step = 5;
  std::vector<TGlobalBlock> Images;  // packed DIBs
};

class TTwainDriver {
 public:
  // Milliseconds between two questions to an enabled source when the program is idle.
  static constexpr int kEventPollMs = 10;

  TTwainDriver();

  bool LoadSourceManager();
  bool UnloadSourceManager();
  // True from a LoadSourceManager that found the library (with or without its entry
  // point) until UnloadSourceManager.
  bool LibraryLoaded() const { return library_.Loaded(); }

  // Opens the source manager for the given parent window.
  uint16_t OpenSourceManager(TW_HANDLE parentWindow);
  // The manager's default source (useDefault) or its selection dialog. `name` receives the
  // chosen source's name, empty unless the result is 0. The result is the manager's code as
  // returned (3 when the user cancels the dialog).
  uint16_t SelectSource(bool useDefault, std::string& name);
  // Makes the source of that exact name the source identity; an empty name shows the
  // manager's selection dialog. 7 when no source has the name. The source is not opened.
  uint16_t FindSource(const std::string& name);
  // The names of all sources, in the manager's order. The result is 0 when the list
  // ended normally, else the code that ended it. The source identity is left as it was.
  uint16_t SourceNames(std::vector<std::string>& names);
  // Opens the source of the source identity and asks it for any number of images.
  uint16_t OpenSource();
  // Enables the source (with its own interface when ShowUI is set) and runs the event
  // loop until the source has delivered its images, asked to be closed, or failed. When a
  // transfer ends with more images pending, the next one is transferred at once. The
  // source is left enabled; CloseSourceManager disables it.
  TNativeAcquisition AcquireNative();
  // Disables and closes the source and closes the source manager; only the last result
  // counts, the first two are refused harmlessly when they do not fit the state.
  uint16_t CloseSourceManager();
  // The result code that the source manager's status gives after a failure.
  uint16_t StatusCode();

  TW_IDENTITY& AppIdentity() { return app_; }
  const TW_IDENTITY& AppIdentity() const { return app_; }
  const TW_IDENTITY& SourceIdentity() const { return source_; }

  bool ShowUI() const { return showUI_; }
  void SetShowUI(bool show) { showUI_ = show; }
  // Supplies the window that is active when the source is enabled (its parent). Without
  // it the parent window given to OpenSourceManager is used.
  void SetActiveWindowQuery(std::function<TW_HANDLE()> query) { activeWindow_ = std::move(query); }

 private:
  uint16_t Call(TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
  uint16_t CallFailureToStatus(TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg,
                               TW_MEMREF data);
  void ClearSourceIdentity();
  uint16_t SetTransferCount();
  uint16_t AskTransferCount();
  uint16_t ProcessEvent(TW_UINT16& sourceMessage);
  uint16_t TransferImage(std::vector<TGlobalBlock>& images, bool& done);
  void EndTransfer();
  void ResetTransfers();

  TSourceManagerLibrary library_;
  TW_IDENTITY app_{};
  TW_IDENTITY source_{};
  TW_HANDLE parent_ = nullptr;
  TW_USERINTERFACE ui_{};
  TW_CAPABILITY capability_{};
  TW_EVENT event_{};
  TW_PENDINGXFERS pending_{};
  TW_STATUS status_{};
  bool showUI_ = true;
  std::function<TW_HANDLE()> activeWindow_;
};
