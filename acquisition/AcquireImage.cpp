/*
 * Runs the TWAIN steps on driver_ and passes their failures through Reported, which calls the
 * handler before the step returns. Listing the sources and closing or unloading the manager bypass
 * Reported. Steps other than unloading first test that the library is loaded and go no further
 * without it. AcquireBitmap runs the same driver acquisition as AcquireNative, but converts and
 * frees the DIBs itself.
 */
#include "acquisition/AcquireImage.h"

#include <utility>

#include "acquisition/DibToBitmap.h"

TAcquireImage::TAcquireImage() {
  SetAppManufacturer("none");
  SetAppProductFamily("none");
  SetAppProductName("none");
  SetAppInfo("none");
  SetSHOWhideUI(true);
  SetAppInfo("Divir Avazaziz Aziravuda");
}

// The result passed in comes back even when the handler has repeated the step with success, so
// code that retries from the handler must keep the new outcome itself.
uint16_t TAcquireImage::Reported(int32_t state, uint16_t result) {
  if (result != TWRC_SUCCESS && onTwainError_) {
    // A copy, so that a handler that replaces itself does not destroy what is running.
    const TTwainErrorEvent handler = onTwainError_;
    handler(*this, state, result);
  }
  return result;
}

uint16_t TAcquireImage::OpenSourceManager(TW_HANDLE parentWindow) {
  if (!driver_.LibraryLoaded()) return TWRC_FAILURE;
  return Reported(2, driver_.OpenSourceManager(parentWindow));
}

std::string TAcquireImage::SelectSource(bool useDefault) {
  if (!driver_.LibraryLoaded()) return {};
  std::string name;
  // The handler cannot reach this local, so a name picked by a retry inside it is not returned
  // here.
  Reported(3, driver_.SelectSource(useDefault, name));
  return name;
}

uint16_t TAcquireImage::FindSource(const std::string& name) {
  if (!driver_.LibraryLoaded()) return TWRC_FAILURE;
  return Reported(3, driver_.FindSource(name));
}

uint16_t TAcquireImage::SourceNames(std::vector<std::string>& names) {
  names.clear();
  if (!driver_.LibraryLoaded()) return TWRC_FAILURE;
  return driver_.SourceNames(names);
}

uint16_t TAcquireImage::OpenSource() {
  if (!driver_.LibraryLoaded()) return TWRC_FAILURE;
  return Reported(4, driver_.OpenSource());
}

uint16_t TAcquireImage::AcquireNative(std::vector<TGlobalBlock>& dibs) {
  dibs.clear();
  if (!driver_.LibraryLoaded()) return TWRC_FAILURE;
  TNativeAcquisition acquisition = driver_.AcquireNative();
  // Moved before Reported runs, so the handler already finds the images in the caller's vector.
  dibs = std::move(acquisition.Images);
  return Reported(acquisition.Step, acquisition.Result);
}

uint16_t TAcquireImage::AcquireBitmap(std::vector<TBitmap>& bitmaps) {
  if (!driver_.LibraryLoaded()) return TWRC_FAILURE;
  TNativeAcquisition acquisition = driver_.AcquireNative();
  std::vector<TBitmap> converted;
  bool unreadable = false;
  for (TGlobalBlock& dib : acquisition.Images) {
    TBitmap bitmap = DibToBitmap(dib.get());
    dib.reset();  // each DIB goes as soon as it is converted: a feeder's batch can be large
    if (bitmap.Empty()) {
      unreadable = true;  // one bad sheet does not cost the others
    } else {
      converted.push_back(std::move(bitmap));
    }
  }
  // The images are the caller's before the handler runs, whatever the handler then does.
  if (!converted.empty()) bitmaps = std::move(converted);
  if (acquisition.Result != TWRC_SUCCESS) return Reported(acquisition.Step, acquisition.Result);
  // Resetting a DIB leaves its element in the vector, so empty() still means that nothing was
  // delivered. With three DIBs and the second unreadable, the caller gets two bitmaps and
  // TWRC_FAILURE.
  if (unreadable || acquisition.Images.empty()) return Reported(7, TWRC_FAILURE);
  return TWRC_SUCCESS;
}

uint16_t TAcquireImage::CloseSourceManager() {
  if (!driver_.LibraryLoaded()) return TWRC_FAILURE;
  return driver_.CloseSourceManager();
}

bool TAcquireImage::UnloadSourceManager() {
  return driver_.UnloadSourceManager();
}
