#pragma once
// The text layer of an exported page: the words recognised on its placed pictures, mapped
// through each placement onto the page, then the words of its labels as the user typed them.
#include <QRect>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ocr/OcrRecogniser.h"
#include "ocr/OcrTypes.h"
#include "pdf/PdfTextLayer.h"

class Project;
class TProjectPicture;

// How an export recognises text; off while Languages is empty.
struct TOcrSettings {
  std::string Languages;  // Tesseract's codes joined by "+"
  bool DetectOrientation = false;
  bool On() const { return !Languages.empty(); }
};

// Bounds in page units of an object placed at `bounds` (screen pixels at zoom percent): the
// left and top edges and the right and bottom edges each rounded, so neighbours stay joined.
QRect PageBoundsOf(const QRect& bounds, int zoom);

// Recognised pictures by pool picture, quarter turns and recognition settings, so that a
// picture placed several times or exported again is recognised once. An entry lives as long
// as its pool picture: entries whose picture is gone are dropped at the next lookup. Safe to
// use from several threads at once.
class TOcrCache {
 public:
  // The recognised text of the picture (turned as it is), recognised by `recogniser` when
  // the cache has none. Errors of the recognition (EOcrCancelled when `cancelled` stopped
  // it) pass on and store nothing.
  TOcrPage Recognised(const TProjectPicture& picture, const TOcrSettings& settings,
                      TOcrRecogniser& recogniser, const TOcrCancel& cancelled = {});
  // Entries kept (dropped pictures are counted until the next lookup drops them).
  size_t Size() const;

 private:
  struct TKey {
    const void* Source;
    int QuarterTurns;
    std::string Languages;
    bool DetectOrientation;
    auto operator<=>(const TKey&) const = default;
  };
  struct TEntry {
    std::weak_ptr<const void> Alive;
    TOcrPage Text;
  };
  void DropGone();

  mutable std::mutex mutex_;
  std::map<TKey, TEntry> entries_;
};

// The text layer of page `page` in page units (y down from the page's top-left corner): the
// recognised lines of every alive placed picture in placement order, words cut to the page
// where their picture is (a word whose middle lies off the page is left out); then one line
// per label with a caption. The lines of one recognised block share one font size (the median
// of theirs). Reads the project only, so that several pages are made at once. A recognition
// that `cancelled` stops throws EOcrCancelled.
std::vector<TPdfTextLine> PageTextLayer(const Project& project, int page,
                                        const TOcrSettings& settings, TOcrCache& cache,
                                        TOcrRecogniser& recogniser,
                                        const TOcrCancel& cancelled = {});

// The recognised lines of a picture of pictureWidth x pictureHeight pixels placed at `placed`
// (page units) on a page of pageWidth x pageHeight units, mapped onto the page.
std::vector<TPdfTextLine> MapRecognisedText(const TOcrPage& text, const QRect& placed,
                                            int pageWidth, int pageHeight);
