/*
 * Runs a block of bytes through one decoder or parser and turns the result into a verdict. A
 * caller looks an entry up by name in the table of targets and calls it. Entries whose reader
 * takes memory pass the bytes straight on; the others first write them to a file in the scratch
 * folder, so that folder must be set beforehand. The folder is the only changeable state the
 * entries share. Most entries run their reader inside Guarded, while Worker catches its own
 * protocol error and Dib catches nothing.
 */
#include "tests/fuzz/FuzzEntries.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "acquisition/DibToBitmap.h"
#include "acquisition/GlobalMemory.h"
#include "acquisition/sane/WorkerProtocol.h"
#include "base/Exception.h"
#include "editor/Options.h"
#include "editor/Settings.h"
#include "imaging/JpegCodec.h"
#include "imaging/Picture.h"
#include "imaging/Jpeg2000Reader.h"
#include "imaging/TiffReader.h"
#include "imaging/qt/PictureLoader.h"
#include "localisation/LanguageFile.h"

namespace {

// Built on first call and handed out by reference, so SetFuzzScratchFolder writes the same object
// that the entries read. It stays empty until then, which is what WriteScratchFile tests for.
std::filesystem::path& ScratchFolder() {
  static std::filesystem::path folder;
  return folder;
}

TFuzzOutcome Accepted() {
  return {TFuzzVerdict::fvAccepted, {}};
}

TFuzzOutcome Broken(std::string rule) {
  return {TFuzzVerdict::fvBroken, std::move(rule)};
}

// A refusal must say why; an empty message is no clear error.
TFuzzOutcome Refused(std::string message) {
  if (message.empty()) return Broken("refused with an empty message");
  return {TFuzzVerdict::fvRefused, std::move(message)};
}

// Runs one reader; the system's errors are refusals, everything else passes through.
template <typename Body>
TFuzzOutcome Guarded(Body body) {
  // A verdict the body reaches itself is returned as it stands. The exception's text goes through
  // Refused, so an Exception without a message ends as a broken result.
  try {
    return body();
  } catch (const Exception& e) {
    return Refused(e.Message());
  }
}

// A new input replaces the last one of the same name, so two runs of one entry must not share a
// folder at the same time. Callers write outside Guarded, and failures here are standard
// exceptions: a full disk must not pass for a reader's refusal.
std::filesystem::path WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  if (ScratchFolder().empty()) throw std::logic_error("SetFuzzScratchFolder was not called");
  const std::filesystem::path path = ScratchFolder() / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Buffered bytes may be written out only on closing, so the stream is tested after this and not
  // before.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

QString QPath(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// What is wrong with a reader's bitmap, or "" when it keeps TBitmap's contract.
std::string BitmapProblem(const TBitmap& bitmap, int pixelFormat) {
  // Emptiness is tested first so that an empty bitmap is named as such and not reported as a wrong
  // pixel format.
  if (bitmap.Empty()) return "an empty bitmap was returned as a picture";
  if (bitmap.PixelFormat() != pixelFormat) {
    return "pixel format " + std::to_string(bitmap.PixelFormat()) + " instead of " +
           std::to_string(pixelFormat);
  }
  // The buffer must hold exactly this many bytes, neither fewer nor more. Widening the height
  // makes the product a size_t calculation, which a large bitmap needs.
  if (bitmap.Pixels().size() != bitmap.RowStride() * static_cast<size_t>(bitmap.Height())) {
    return "pixel buffer does not match the bitmap's size";
  }
  return {};
}

TFuzzOutcome FromProblem(const std::string& problem) {
  return problem.empty() ? Accepted() : Broken(problem);
}

// A reader that returns normally owes at least one picture, so an empty list is broken, not
// refused. The first bad page decides the message.
TFuzzOutcome CheckPages(const std::vector<TBitmap>& pages, int pixelFormat) {
  if (pages.empty()) return Broken("no picture and no error");
  for (const TBitmap& page : pages) {
    if (const std::string problem = BitmapProblem(page, pixelFormat); !problem.empty()) {
      return Broken(problem);
    }
  }
  return Accepted();
}

TFuzzOutcome Tiff(const uint8_t* data, size_t size) {
  // TIFF pages must have pixel format 32, where the other picture entries demand 24. No file is
  // written here; "input.tif" is just a name passed along with the bytes.
  return Guarded([&] { return CheckPages(ReadTiffPagesFromMemory(data, size, "input.tif"), 32); });
}

TFuzzOutcome Jpeg2000(const uint8_t* data, size_t size) {
  return Guarded([&] {
    std::vector<TBitmap> pictures;
    pictures.push_back(DecodeJpeg2000(data, size));
    return CheckPages(pictures, 24);
  });
}

// Rounds up, for a value of zero or more and a positive divisor: 23 by 8 gives 30 / 8 = 3, where
// plain division gives 2.
int CeilDiv(int value, int divisor) {
  return (value + divisor - 1) / divisor;
}

// A picture that decodes has a readable header of the same size, and the decoder's reduced
// sizes are the ones its scale promises.
TFuzzOutcome Jpeg(const uint8_t* data, size_t size) {
  return Guarded([&] {
    const TBitmap full = DecodeJpeg(data, size);
    if (const std::string problem = BitmapProblem(full, 24); !problem.empty()) {
      return Broken(problem);
    }
    int width = 0;
    int height = 0;
    JpegSize(data, size, width, height);
    if (width != full.Width() || height != full.Height()) {
      return Broken("decoded size differs from the header's size");
    }
    // A fifth of each side, but at least 1: a side of 100 gives 20, while 3 / 5 is 0 and is raised
    // to 1.
    const int maxWidth = std::max(1, width / 5);
    const int maxHeight = std::max(1, height / 5);
    // Asked with the same limits as the decode below, so both must settle on the same scale. With
    // a denominator of 4, a 101 by 60 picture must come out as 26 by 15, both sides rounded up.
    const int denominator = JpegScaleDenominator(width, height, maxWidth, maxHeight);
    const TBitmap reduced = DecodeJpeg(data, size, maxWidth, maxHeight);
    if (reduced.Width() != CeilDiv(width, denominator) ||
        reduced.Height() != CeilDiv(height, denominator)) {
      return Broken("reduced decode has the wrong size");
    }
    return FromProblem(BitmapProblem(reduced, 24));
  });
}

TFuzzOutcome LoadedBy(const char* fileName, const uint8_t* data, size_t size) {
  const QString path = QPath(WriteScratchFile(fileName, data, size));
  return Guarded([&] {
    const std::vector<TBitmap> pictures = LoadPictureFile(path);
    // A file that holds several images, such as an animated GIF or an icon in several sizes, must
    // still load as one picture.
    if (pictures.size() != 1) return Broken("not exactly one picture");
    return CheckPages(pictures, 24);
  });
}

TFuzzOutcome Gif(const uint8_t* data, size_t size) {
  return LoadedBy("input.gif", data, size);
}
TFuzzOutcome Bmp(const uint8_t* data, size_t size) {
  return LoadedBy("input.bmp", data, size);
}
TFuzzOutcome Ico(const uint8_t* data, size_t size) {
  return LoadedBy("input.ico", data, size);
}

std::string LanguageLineProblem(const QString& line) {
  // U+2028 is Unicode's line separator, so it counts as a line end beside CR and LF.
  static const QChar kForbidden[] = {u'\r', u'\n', QChar(0x2028), u'\0'};
  for (QChar c : kForbidden) {
    if (line.contains(c)) return "a line holds a line end or NUL";
  }
  return {};
}

TFuzzOutcome Language(const uint8_t* data, size_t size) {
  const QString path = QPath(WriteScratchFile("input.txt", data, size));
  return Guarded([&] {
    const QStringList lines = ReadLanguageFile(path);
    // Just the upper limit is a rule; a short list, even an empty one, passes.
    if (lines.size() > kLanguageLineCount) return Broken("more than 72 lines");
    for (const QString& line : lines) {
      if (const std::string problem = LanguageLineProblem(line); !problem.empty()) {
        return Broken(problem);
      }
    }
    return Accepted();
  });
}

// Compares exactly, without tolerance. A setting missing from this list could change on the way
// through the file unnoticed, so new ones must be added here.
bool SameSettings(const TOptions& a, const TSessionValues& sa, const TOptions& b,
                  const TSessionValues& sb) {
  return a.LayoutIndex == b.LayoutIndex && a.Compression == b.Compression &&
         a.Sharpness == b.Sharpness && a.ShowScanInterface == b.ShowScanInterface &&
         a.Stretch == b.Stretch && a.PageHeight == b.PageHeight && a.PageWidth == b.PageWidth &&
         a.Margin == b.Margin && a.Grayscale == b.Grayscale && sa.ProMode == sb.ProMode &&
         sa.SourceName == sb.SourceName && sa.ZoomPercent == sb.ZoomPercent;
}

// Whatever a file holds, the values read from it are in range and survive being written and
// read again unchanged.
TFuzzOutcome Settings(const uint8_t* data, size_t size) {
  const QString path = QPath(WriteScratchFile("settings.ini", data, size));
  const QString again = QPath(ScratchFolder() / "settings-again.ini");
  return Guarded([&] {
    TOptions options;
    TSessionValues session;
    if (!LoadSettings(path, options, session)) return Broken("an existing file was not read");
    // -1 is allowed besides the real indexes: with three layouts the range is -1 to 2.
    if (options.LayoutIndex < -1 || options.LayoutIndex >= TOptions::LayoutNames().size()) {
      return Broken("layout index out of range");
    }
    if (session.ZoomPercent <= 0) return Broken("zoom percent not positive");
    SaveSettings(again, options, session);
    // Fresh objects, so nothing from the first load can hide a value that the second file lost.
    TOptions reread;
    TSessionValues rereadSession;
    LoadSettings(again, reread, rereadSession);
    if (!SameSettings(options, session, reread, rereadSession)) {
      return Broken("values changed when written and read again");
    }
    return Accepted();
  });
}

// The scanner hands its DIB over in a global memory block; nothing is raised, an unreadable
// DIB gives an empty bitmap, a readable one its header's size.
TFuzzOutcome Dib(const uint8_t* data, size_t size) {
  TGlobalBlock block(GlobalBlockAlloc(size));
  {
    // The inner braces end the lock before DibToBitmap is given the block, which it takes by
    // handle and not by this pointer.
    const TGlobalBlockLock lock(block.get());
    if (lock.Data() == nullptr) throw std::runtime_error("cannot lock a global block");
    // An empty input may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size > 0) std::memcpy(lock.Data(), data, size);
  }
  const TBitmap bitmap = DibToBitmap(block.get());
  if (bitmap.Empty()) return Accepted();
  DibInfoHeader header;
  if (size < sizeof header) return Broken("a picture from fewer bytes than a header");
  // Copied out because the input bytes need not be aligned for a header struct.
  std::memcpy(&header, data, sizeof header);
  // A negative biHeight marks a DIB stored top row first, so -2 must give a bitmap of height 2.
  if (bitmap.Width() != header.biWidth ||
      bitmap.Height() != (header.biHeight < 0 ? -header.biHeight : header.biHeight)) {
    return Broken("bitmap size differs from the header's size");
  }
  return FromProblem(BitmapProblem(bitmap, 24));
}

// A stream of worker messages as the bridge reads them: each header, then its payload
// decoded by its type. A decoded device list or option choice must encode back to the same
// bytes (the format has one spelling).
TFuzzOutcome WorkerMessagePayload(TWorkerMessage type, const std::vector<uint8_t>& payload) {
  SANE_Parameters parameters{};
  size_t length = 0;
  // Status, options and started messages have no rule beyond decoding without an exception, which
  // Worker would catch. Types without a case pass whatever their payload holds.
  switch (type) {
    case TWorkerMessage::wmDevices:
      if (EncodeDevices(DecodeDevices(payload)) != payload) return Broken("devices re-encode");
      break;
    case TWorkerMessage::wmSetOptions:
      if (EncodeChoice(DecodeChoice(payload)) != payload) return Broken("choice re-encodes");
      break;
    case TWorkerMessage::wmRead:
      if (EncodeRead(DecodeRead(payload)) != payload) return Broken("read re-encodes");
      break;
    case TWorkerMessage::wmStatus:
      DecodeStatus(payload);
      break;
    case TWorkerMessage::wmOptions:
      DecodeOptions(payload);
      break;
    case TWorkerMessage::wmStarted:
      DecodeStarted(payload, parameters);
      break;
    case TWorkerMessage::wmData:
      DecodeData(payload, length);
      // The length is a count taken from the message, not the payload's own size; kFrameChunk
      // itself is still allowed.
      if (length > kFrameChunk) return Broken("frame bytes past the shared block");
      break;
    default:
      break;
  }
  return Accepted();
}

TFuzzOutcome Worker(const uint8_t* data, size_t size) {
  size_t at = 0;
  try {
    // The position never passes the end, so this subtraction cannot wrap. The length test below
    // subtracts too, as adding a length to the position could overflow.
    while (size - at >= kMessageHeaderSize) {
      uint8_t header[kMessageHeaderSize];
      std::memcpy(header, data + at, sizeof header);
      const TWorkerMessageHeader parsed = ParseMessageHeader(header);
      // Tested before the payload is copied, so the limit also bounds that copy.
      if (parsed.Length > kMaxPayload) return Broken("a header past the limit was accepted");
      at += kMessageHeaderSize;
      if (parsed.Length > size - at) return Refused("the stream ends inside a message");
      const std::vector<uint8_t> payload(data + at, data + at + parsed.Length);
      at += parsed.Length;
      if (TFuzzOutcome outcome = WorkerMessagePayload(parsed.Type, payload);
          outcome.Verdict != TFuzzVerdict::fvAccepted) {
        return outcome;
      }
    }
  } catch (const EWorkerProtocol& e) {
    return Refused(e.what());
  }
  // Fewer bytes than a header are left here. None left means the stream ended cleanly between
  // messages, which also makes an empty input accepted.
  return at == size ? Accepted() : Refused("the stream ends inside a header");
}

}  // namespace

const std::vector<TFuzzTarget>& FuzzTargets() {
  // Built once and never changed, so a reference or pointer to an entry stays valid and callers
  // may keep it.
  static const std::vector<TFuzzTarget> targets = {
      {"tiff", Tiff}, {"jpeg", Jpeg},         {"gif", Gif},           {"bmp", Bmp},
      {"ico", Ico},   {"language", Language}, {"settings", Settings}, {"dib", Dib},
      {"worker", Worker}, {"jpeg2000", Jpeg2000},
  };
  return targets;
}

const TFuzzTarget& FuzzTargetNamed(std::string_view name) {
  const auto& targets = FuzzTargets();
  // Comparing with a string_view compares the characters, not the pointers.
  const auto it = std::find_if(targets.begin(), targets.end(),
                               [&](const TFuzzTarget& t) { return name == t.Name; });
  if (it == targets.end()) throw std::out_of_range("no fuzz target " + std::string(name));
  return *it;
}

// Just stores the path. The folder is neither created nor checked, so a bad one first shows as a
// failed write in WriteScratchFile.
void SetFuzzScratchFolder(const std::filesystem::path& folder) {
  ScratchFolder() = folder;
}
