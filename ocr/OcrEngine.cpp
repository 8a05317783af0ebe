#include "ocr/OcrEngine.h"

#include <dlfcn.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "imaging/Conversions.h"
#include "imaging/PixelFormats.h"

namespace {

// Messages of Tesseract go nowhere: failures are reported through our own exceptions.
constexpr char kQuiet[] = "/dev/null";

std::vector<std::string> SplitLanguages(const std::string& languages) {
  std::vector<std::string> codes;
  std::stringstream stream(languages);
  std::string code;
  while (std::getline(stream, code, '+')) {
    if (!code.empty()) codes.push_back(code);
  }
  return codes;
}

// Every data set of the data folder, orientation detection ("osd") included, sorted. Tesseract
// lists the folder once an Init has found it, whether or not the data asked for loads.
std::vector<std::string> InstalledData() {
  tesseract::TessBaseAPI api;
  api.SetVariable("debug_file", kQuiet);
  api.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY);
  std::vector<std::string> data;
  api.GetAvailableLanguagesAsVector(&data);
  std::sort(data.begin(), data.end());
  return data;
}

void CheckInstalled(const std::vector<std::string>& wanted) {
  const std::vector<std::string> installed = InstalledData();
  for (const std::string& code : wanted) {
    if (!std::binary_search(installed.begin(), installed.end(), code)) {
      throw EOcrError("The text recognition language '" + code +
                      "' is not installed; install the Debian package " +
                      OcrPackageOf(code) + ".");
    }
  }
}

// One grey byte per pixel, rows packed: the form Tesseract reads fastest, the same whatever
// the picture's own format.
struct TGrey {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;
};

TGrey GreyOf(const TBitmap& picture) {
  TGrey grey{picture.Width(), picture.Height(), {}};
  grey.Pixels.resize(static_cast<size_t>(grey.Width) * static_cast<size_t>(grey.Height));
  std::vector<uint8_t> bgr(static_cast<size_t>(grey.Width) * 3);
  for (int y = 0; y < grey.Height; ++y) {
    ReadRowBgr(picture, y, bgr.data());
    uint8_t* out = grey.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(grey.Width);
    for (size_t x = 0; x < static_cast<size_t>(grey.Width); ++x) {
      out[x] = static_cast<uint8_t>(GrayValueOf(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]));
    }
  }
  return grey;
}

// The picture turned clockwise by quarter turns (0 ... 3).
TGrey Turned(const TGrey& grey, int quarterTurns) {
  if (quarterTurns == 0) return grey;
  const bool sideways = quarterTurns % 2 == 1;
  TGrey out{sideways ? grey.Height : grey.Width, sideways ? grey.Width : grey.Height, {}};
  out.Pixels.resize(grey.Pixels.size());
  const auto width = static_cast<size_t>(grey.Width);
  const auto height = static_cast<size_t>(grey.Height);
  const auto outWidth = static_cast<size_t>(out.Width);
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      size_t ox = x, oy = y;
      if (quarterTurns == 1) {
        ox = height - 1 - y;
        oy = x;
      } else if (quarterTurns == 2) {
        ox = width - 1 - x;
        oy = height - 1 - y;
      } else {
        ox = y;
        oy = width - 1 - x;
      }
      out.Pixels[oy * outWidth + ox] = grey.Pixels[y * width + x];
    }
  }
  return out;
}

// Maps a point of the picture turned by quarterTurns clockwise back into the picture, whose
// size is width x height.
void PointBack(int quarterTurns, int width, int height, int& x, int& y) {
  const int tx = x, ty = y;
  if (quarterTurns == 1) {
    x = ty;
    y = height - tx;
  } else if (quarterTurns == 2) {
    x = width - tx;
    y = height - ty;
  } else if (quarterTurns == 3) {
    x = width - ty;
    y = tx;
  }
}

TOcrRect RectBack(int quarterTurns, int width, int height, const TOcrRect& rect) {
  int x1 = rect.Left, y1 = rect.Top, x2 = rect.Right, y2 = rect.Bottom;
  PointBack(quarterTurns, width, height, x1, y1);
  PointBack(quarterTurns, width, height, x2, y2);
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Tesseract's monitor asks its cancel function for every piece it hands the recogniser: with
// the LSTM engine a whole line.
struct TCancelHook {
  const TOcrCancel* Cancelled;
  bool Fired = false;
};

bool CancelNow(void* hook, int) {
  auto* h = static_cast<TCancelHook*>(hook);
  if (!h->Fired && *h->Cancelled && (*h->Cancelled)()) h->Fired = true;
  return h->Fired;
}

void StopIfCancelled(const TOcrCancel& cancelled) {
  if (cancelled && cancelled()) throw EOcrCancelled();
}

std::string TextAt(tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
  const std::unique_ptr<char[]> text(it.GetUTF8Text(level));
  return text ? std::string(text.get()) : std::string();
}

}  // namespace

struct TOcrEngine::TState {
  tesseract::TessBaseAPI Recogniser;
  tesseract::TessBaseAPI Orientation;
  bool DetectOrientation = false;
};

TOcrEngine::TOcrEngine(const std::string& languages, bool detectOrientation)
    : state_(std::make_unique<TState>()) {
  // Tesseract's OpenMP teams would multiply every engine by the cores: two engines on two
  // threads took 40 times as long as one (measured). Its thread limit is read only when the
  // runtime loads, which Qt's own libraries already do before main(), so parallel regions
  // are turned off instead: each engine runs on the thread that calls it.
  // The runtime comes with Tesseract; asking it by name needs no OpenMP of the compiler's own.
  using TSetLevels = void (*)(int);
  const auto setLevels =
      reinterpret_cast<TSetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
  if (setLevels != nullptr) setLevels(0);
  const std::vector<std::string> codes = SplitLanguages(languages);
  if (codes.empty()) throw EOcrError("No text recognition language is chosen.");
  CheckInstalled(codes);
  state_->Recogniser.SetVariable("debug_file", kQuiet);
  if (state_->Recogniser.Init(nullptr, languages.c_str(), tesseract::OEM_DEFAULT) != 0) {
    throw EOcrError("The text recognition data for '" + languages + "' could not be loaded.");
  }
  state_->Recogniser.SetPageSegMode(tesseract::PSM_AUTO);
  if (detectOrientation) {
    CheckInstalled({"osd"});
    state_->Orientation.SetVariable("debug_file", kQuiet);
    if (state_->Orientation.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
      throw EOcrError("The orientation detection data could not be loaded.");
    }
    state_->Orientation.SetPageSegMode(tesseract::PSM_OSD_ONLY);
    state_->DetectOrientation = true;
  }
}

TOcrEngine::~TOcrEngine() = default;

std::vector<std::string> TOcrEngine::InstalledLanguages() {
  std::vector<std::string> languages = InstalledData();
  std::erase(languages, "osd");
  return languages;
}

TOcrPage TOcrEngine::Recognize(const TBitmap& picture, int resolution,
                               const TOcrCancel& cancelled) {
  TOcrPage page{picture.Width(), picture.Height(), {}};
  if (picture.Empty()) return page;
  StopIfCancelled(cancelled);
  const TGrey grey = GreyOf(picture);

  int quarterTurns = 0;  // how far the picture is turned to make its text upright
  if (state_->DetectOrientation) {
    tesseract::TessBaseAPI& osd = state_->Orientation;
    osd.SetImage(grey.Pixels.data(), grey.Width, grey.Height, 1, grey.Width);
    osd.SetSourceResolution(resolution);
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    // Too little text to tell is read as upright.
    if (osd.DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence) &&
        confidence >= 2.0f) {
      // The detected turn is the one the picture has; turning it back makes it upright.
      quarterTurns = (4 - ((degrees / 90) % 4 + 4) % 4) % 4;
    }
    osd.Clear();
  }

  StopIfCancelled(cancelled);
  const TGrey upright = Turned(grey, quarterTurns);
  tesseract::TessBaseAPI& api = state_->Recogniser;
  api.SetImage(upright.Pixels.data(), upright.Width, upright.Height, 1, upright.Width);
  api.SetSourceResolution(resolution);
  TCancelHook hook{&cancelled};
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = CancelNow;
  monitor.cancel_this = &hook;
  const int failed = api.Recognize(&monitor);
  if (failed != 0 || hook.Fired) {
    api.Clear();
    if (hook.Fired) throw EOcrCancelled();
    throw EOcrError("The text recognition failed.");
  }
  const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  int block = -1, paragraph = -1;
  if (it != nullptr && !it->Empty(tesseract::RIL_WORD)) {
    do {
      if (it->IsAtBeginningOf(tesseract::RIL_BLOCK)) ++block;
      if (it->IsAtBeginningOf(tesseract::RIL_PARA)) ++paragraph;
      if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || page.Lines.empty()) {
        TOcrLine line;
        line.Block = std::max(block, 0);
        line.Paragraph = std::max(paragraph, 0);
        line.QuarterTurns = (4 - quarterTurns) % 4;
        TOcrRect box;
        it->BoundingBox(tesseract::RIL_TEXTLINE, &box.Left, &box.Top, &box.Right, &box.Bottom);
        line.Box = RectBack(quarterTurns, grey.Width, grey.Height, box);
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!it->Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2)) {
          x1 = box.Left, y1 = box.Bottom, x2 = box.Right, y2 = box.Bottom;
        }
        PointBack(quarterTurns, grey.Width, grey.Height, x1, y1);
        PointBack(quarterTurns, grey.Width, grey.Height, x2, y2);
        line.BaselineX1 = x1, line.BaselineY1 = y1, line.BaselineX2 = x2, line.BaselineY2 = y2;
        page.Lines.push_back(std::move(line));
      }
      TOcrWord word;
      word.Text = TextAt(*it, tesseract::RIL_WORD);
      if (word.Text.empty()) continue;
      TOcrRect box;
      it->BoundingBox(tesseract::RIL_WORD, &box.Left, &box.Top, &box.Right, &box.Bottom);
      word.Box = RectBack(quarterTurns, grey.Width, grey.Height, box);
      word.Confidence = it->Confidence(tesseract::RIL_WORD);
      page.Lines.back().Words.push_back(std::move(word));
    } while (it->Next(tesseract::RIL_WORD));
  }
  api.Clear();
  // Lines whose words were all empty carry nothing.
  std::erase_if(page.Lines, [](const TOcrLine& line) { return line.Words.empty(); });
  return page;
}
