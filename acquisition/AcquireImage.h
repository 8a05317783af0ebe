#pragma once
// TAcquireImage: the non-visual component through which the program takes images from a
// scanner. It carries the application identity sent to the TWAIN source manager, the
// switch for the scanner's own interface, and the event OnTwainError that reports every
// failed step. Its operations are the TWAIN driver steps (acquisition/TwainDriver.h, with
// their result codes and calling order) plus AcquireBitmap.
//
// Reporting: when a step with a state number ends with a result other than 0 and a handler
// is set, the handler is called with (this component, state, result) before the step
// returns. It runs synchronously inside the step and may call the component's operations
// again (the scan flow retries steps from it); nothing guards against that re-entry.
// While the library is not loaded every step returns 1 (SelectSource: an empty name)
// without reporting, and UnloadSourceManager returns false.
//
// The component shows nothing and raises nothing. It needs a QCoreApplication while
// acquiring, because AcquireNative runs a nested event loop.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/GlobalMemory.h"
#include "acquisition/TwainDriver.h"
#include "acquisition/TwainTypes.h"
#include "imaging/Picture.h"

class TAcquireImage;

// state: the step number of the failed step (2 opening the manager, 3 selecting or finding
// the source, 4 opening it, 5 enabling it or a request to close it, 6 processing events,
// 7 a transfer); error: the step's result code.
using TTwainErrorEvent = std::function<void(TAcquireImage& sender, int32_t state, int32_t error)>;

class TAcquireImage {
 public:
  TAcquireImage();
  TAcquireImage(const TAcquireImage&) = delete;
  TAcquireImage& operator=(const TAcquireImage&) = delete;

  // Published properties. The texts live in the 34-byte fields of the application
  // identity: a value keeps at most its first 33 characters.
  bool SHOWhideUI() const { return driver_.ShowUI(); }
  void SetSHOWhideUI(bool show) { driver_.SetShowUI(show); }
  uint16_t AppVersionMajorNum() const { return driver_.AppIdentity().Version.MajorNum; }
  void SetAppVersionMajorNum(uint16_t value) { driver_.AppIdentity().Version.MajorNum = value; }
  uint16_t AppVersionMinorNum() const { return driver_.AppIdentity().Version.MinorNum; }
  void SetAppVersionMinorNum(uint16_t value) { driver_.AppIdentity().Version.MinorNum = value; }
  uint16_t Language() const { return driver_.AppIdentity().Version.Language; }
  void SetLanguage(uint16_t value) { driver_.AppIdentity().Version.Language = value; }
  uint16_t Country() const { return driver_.AppIdentity().Version.Country; }
  void SetCountry(uint16_t value) { driver_.AppIdentity().Version.Country = value; }
  std::string AppInfo() const { return TwainText(driver_.AppIdentity().Version.Info); }
  void SetAppInfo(const std::string& text) {
    StoreTwainText(driver_.AppIdentity().Version.Info, text);
  }
  std::string AppManufacturer() const { return TwainText(driver_.AppIdentity().Manufacturer); }
  void SetAppManufacturer(const std::string& text) {
    StoreTwainText(driver_.AppIdentity().Manufacturer, text);
  }
  std::string AppProductFamily() const { return TwainText(driver_.AppIdentity().ProductFamily); }
  void SetAppProductFamily(const std::string& text) {
    StoreTwainText(driver_.AppIdentity().ProductFamily, text);
  }
  std::string AppProductName() const { return TwainText(driver_.AppIdentity().ProductName); }
  void SetAppProductName(const std::string& text) {
    StoreTwainText(driver_.AppIdentity().ProductName, text);
  }
  const TTwainErrorEvent& OnTwainError() const { return onTwainError_; }
  void SetOnTwainError(TTwainErrorEvent handler) { onTwainError_ = std::move(handler); }

  // See TTwainDriver::SetActiveWindowQuery.
  void SetActiveWindowQuery(std::function<TW_HANDLE()> query) {
    driver_.SetActiveWindowQuery(std::move(query));
  }
  // The source chosen by the last SelectSource or FindSource, as the manager described it.
  const TW_IDENTITY& SourceIdentity() const { return driver_.SourceIdentity(); }

  bool LoadSourceManager() { return driver_.LoadSourceManager(); }
  uint16_t OpenSourceManager(TW_HANDLE parentWindow);  // reports state 2
  std::string SelectSource(bool useDefault);           // reports state 3; "" on failure
  uint16_t FindSource(const std::string& name);        // reports state 3
  // Names of all sources (see TTwainDriver::SourceNames); reports nothing.
  uint16_t SourceNames(std::vector<std::string>& names);
  uint16_t OpenSource();  // reports state 4
  // Enables the source and takes its images; reports state 5, 6 or 7. `dibs` receives
  // every transferred DIB in order (the first is the one a single-image source delivers),
  // also when a later step failed; the caller owns them.
  uint16_t AcquireNative(std::vector<TGlobalBlock>& dibs);
  // AcquireNative, then every DIB turned into a bitmap and freed. `bitmaps` receives every
  // image that was taken, in transfer order: all of them on 0, and after a failure (a jam
  // on the third sheet of a feeder, a cancel, a DIB that cannot be read) the ones taken
  // before it, so no scanned page is lost. When no image was taken it is left as it was.
  // The result is AcquireNative's; when that succeeded but a DIB could not be read (or the
  // source delivered none) it is 1, reported with state 7. One call reports at most once.
  uint16_t AcquireBitmap(std::vector<TBitmap>& bitmaps);
  uint16_t CloseSourceManager();
  bool UnloadSourceManager();

 private:
  uint16_t Reported(int32_t state, uint16_t result);

  TTwainDriver driver_;
  TTwainErrorEvent onTwainError_;
};
