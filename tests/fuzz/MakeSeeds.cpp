// Writes the generated seed inputs of every fuzz target: small, valid files in the variants
// each reader handles, one folder per target (<out>/<target>/). bench/fuzz.sh adds the image
// suites that Debian packages ship and the shipped language files.
//
// Usage: paperloom_fuzz_seeds OUTPUT-FOLDER
#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acquisition/sane/WorkerProtocol.h"
#include "editor/Options.h"
#include "editor/Settings.h"
#include "tests/acquisition/DibTestSupport.h"
#include "tests/imaging/JpegTestData.h"
#include "tests/imaging/PictureTestData.h"
#include "tests/imaging/Jpeg2000TestData.h"
#include "tests/imaging/TiffTestData.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace imagingtest;

// Passed to each seed function in turn, so all of them write under one root and share one count.
// Existing files of the same name are replaced, so a second run into the same folder leaves no
// doubles.
class TSeedWriter {
 public:
  explicit TSeedWriter(fs::path root) : root_(std::move(root)) {}

  // Creates the target's folder on demand, which does nothing when it already exists; seed
  // functions need not prepare it.
  void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(root_ / target);
    std::ofstream out(root_ / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ++count_;
  }
  // Copies the characters one to one, with no change of encoding or line ends, so a string may
  // carry raw bytes such as 0xE9.
  void Put(const std::string& target, const std::string& name, const std::string& text) {
    Put(target, name, Bytes(text.begin(), text.end()));
  }
  const fs::path& Root() const { return root_; }
  int Count() const { return count_; }

 private:
  fs::path root_;
  int count_ = 0;
};

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators take the raw bytes, whitespace included. A file that cannot be opened
  // gives an empty result, not an error.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Tries each kind with each compression in three layouts: 7 * 5 * 3 = 105, less the 5 tiled
// bilevel ones, so at most 100 files before the two added at the end.
void TiffSeeds(TSeedWriter& out) {
  const TTiffKind kinds[] = {TTiffKind::Rgb,     TTiffKind::Rgba,    TTiffKind::Grey,
                             TTiffKind::Bilevel, TTiffKind::Palette, TTiffKind::Cmyk,
                             TTiffKind::Rgb16};
  // none, LZW, JPEG, Deflate, PackBits
  const uint16_t compressions[] = {1, 5, 7, 8, 32773};
  // WriteTiff needs a path, so each picture is written here and read back. The file lies beside
  // the target folders, not in one, and so never becomes a seed itself.
  const fs::path scratch = out.Root() / "tiff-scratch.tif";
  int n = 0;
  for (TTiffKind kind : kinds) {
    for (uint16_t compression : compressions) {
      // Layout 1 is tiled, 2 has separate planes, and 0 sets neither flag.
      for (int layout = 0; layout < 3; ++layout) {
        // The test builder writes tiles of whole bytes per pixel only.
        if (layout == 1 && kind == TTiffKind::Bilevel) continue;
        TiffFixture f;
        f.kind = kind;
        f.compression = compression;
        f.tiled = layout == 1;
        f.planar = layout == 2;
        // Walks through the orientations 1 to 8: n = 0 gives 1, n = 7 gives 8 and n = 8 starts
        // again at 1.
        f.orientation = static_cast<uint16_t>(1 + n % 8);
        try {
          WriteTiff(scratch.string(), {f});
        } catch (const std::exception&) {
          continue;  // a combination libtiff cannot write (JPEG of bilevel ...)
        }
        // The number advances only after a successful write, so skipped combinations leave no gap
        // in the names or the orientations.
        out.Put("tiff", "generated-" + std::to_string(n++) + ".tif", ReadBytes(scratch));
      }
    }
  }
  // Pages of different kinds in one file, to reach the reader's handling of several pages. This
  // call is outside the try, so a failure here ends the program.
  WriteTiff(scratch.string(),
            {TiffFixture{}, TiffFixture{TTiffKind::Grey}, TiffFixture{TTiffKind::Palette, 5}});
  out.Put("tiff", "three-pages.tif", ReadBytes(scratch));
  out.Put("tiff", "raw-grey.tif", RawGreyTiff(4, 3, 12, Bytes(12, 0x80)));
  fs::remove(scratch);
}

// Makes 5 * 4 = 20 files: each colour space plain, progressive, arithmetic coded and with restart
// rows.
void JpegSeeds(TSeedWriter& out) {
  const TStoredSpace spaces[] = {TStoredSpace::Grey, TStoredSpace::YCbCr, TStoredSpace::Rgb,
                                 TStoredSpace::Cmyk, TStoredSpace::Ycck};
  int n = 0;
  for (TStoredSpace space : spaces) {
    for (int mode = 0; mode < 4; ++mode) {
      JpegFixture f;
      f.space = space;
      f.progressive = mode == 1;
      f.arithmetic = mode == 2;
      f.restartRows = mode == 3 ? 1 : 0;
      // Gives (1,1), (2,1), (1,2) and (2,2) in turn. As there are also four modes, n % 4 equals
      // the mode: progressive files always get (2,1) and arithmetic ones (1,2). Adding or removing
      // a mode shifts these pairs.
      f.lumaH = 1 + n % 2;
      f.lumaV = 1 + (n / 2) % 2;
      f.quality = 50;
      out.Put("jpeg", "generated-" + std::to_string(n++) + ".jpg", MakeJpeg(f));
    }
  }
}

void Jpeg2000Seeds(TSeedWriter& out) {
  int n = 0;
  for (int components = 1; components <= 4; ++components) {
    for (const int precision : {8, 12}) {
      for (const bool codestream : {false, true}) {
        Jpeg2000Fixture f;
        f.components = components;
        f.precision = precision;
        f.codestream = codestream;
        out.Put("jpeg2000", "generated-" + std::to_string(n++) + (codestream ? ".j2k" : ".jp2"),
                MakeJpeg2000(f));
      }
    }
  }
}

void PictureSeeds(TSeedWriter& out) {
  // Relies on the kinds being numbered from 0 without gaps and on Bits32Alpha being the last; a
  // kind added after it would get no seed.
  for (int kind = 0; kind <= static_cast<int>(TBmpKind::Bits32Alpha); ++kind) {
    out.Put("bmp", "generated-" + std::to_string(kind) + ".bmp",
            MakeBmp(static_cast<TBmpKind>(kind)));
  }
  out.Put("gif", "generated-two-frames.gif", MakeGif());
  out.Put("ico", "generated-three-sizes.ico", MakeIcon());
}

void DibSeeds(TSeedWriter& out) {
  using acquisitiontest::BuildDib;
  using acquisitiontest::DibRecipe;
  const std::vector<uint8_t> row8 = {0, 1, 2, 3};
  // Covers palette, 16, 24 and 32 bit pixels, a negative height and colour masks. In the first
  // recipe 0xa0 starts with the bits 1010, so its four pixels pick white, black, white, black. The
  // two 16 bit recipes differ in green: the bytes e0 03 are 0x03e0, five bits, and e0 07 are
  // 0x07e0, the six bits of the mask.
  const std::vector<DibRecipe> recipes = {
      {4, 2, 1, DIB_RGB, 0, 40, {}, {0x000000, 0xffffff}, {{0xa0}, {0x50}}},
      {4, 2, 4, DIB_RGB, 3, 40, {}, {0xff0000, 0x00ff00, 0x0000ff}, {{0x01, 0x22}, {0x10, 0x02}}},
      {4, -2, 8, DIB_RGB, 4, 40, {}, {0x102030, 0x405060, 0x708090, 0xa0b0c0}, {row8, row8}},
      {2, 2, 16, DIB_RGB, 0, 40, {}, {}, {{0x1f, 0x00, 0xe0, 0x03}, {0x00, 0x7c, 0xff, 0x7f}}},
      {2,
       2,
       16,
       DIB_BITFIELDS,
       0,
       40,
       {0xf800, 0x07e0, 0x001f},
       {},
       {{0x1f, 0x00, 0xe0, 0x07}, {0x00, 0xf8, 0xff, 0xff}}},
      {2, 1, 24, DIB_RGB, 0, 40, {}, {}, {{1, 2, 3, 4, 5, 6}}},
      {2, 1, 32, DIB_RGB, 0, 40, {}, {}, {{1, 2, 3, 0, 4, 5, 6, 0}}},
      {1, 1, 32, DIB_BITFIELDS, 0, 108, {0xff000000, 0x00ff0000, 0x0000ff00}, {}, {{0, 1, 2, 3}}},
  };
  for (size_t i = 0; i < recipes.size(); ++i) {
    out.Put("dib", "generated-" + std::to_string(i) + ".dib", BuildDib(recipes[i]));
  }
}

// One conversation of a scan, as the bridge reads it, and each reply on its own.
void WorkerSeeds(TSeedWriter& out) {
  // The header's length comes from the payload itself, so the two always agree; an empty payload
  // leaves just the header.
  const auto message = [](TWorkerMessage type, const Bytes& payload) {
    uint8_t header[kMessageHeaderSize];
    StoreMessageHeader(type, payload.size(), header);
    Bytes bytes(header, header + sizeof header);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
  };
  TSaneOptionState options{{"Gray", "Color"}, "Color", {"Flatbed", "ADF"}, "Flatbed", {75, 300},
                           300.0};
  // The 6 bytes match the frame in the "started" reply below: one line of 2 RGB pixels at 8 bits
  // is 2 * 3 = 6.
  const Bytes data = EncodeData(SANE_STATUS_EOF, 6);
  // A vector, not a map, because the order here is also the order of the messages in the
  // conversation.
  const std::vector<std::pair<std::string, Bytes>> replies = {
      {"hello", message(TWorkerMessage::wmHello, {})},
      {"devices", message(TWorkerMessage::wmDevices,
                          EncodeDevices({{"test:0", "Noname", "frontend-tester", "virtual"}}))},
      {"status", message(TWorkerMessage::wmStatus, EncodeStatus(SANE_STATUS_JAMMED))},
      {"options", message(TWorkerMessage::wmOptions, EncodeOptions(options))},
      {"started", message(TWorkerMessage::wmStarted,
                          EncodeStarted(SANE_STATUS_GOOD, {SANE_FRAME_RGB, SANE_TRUE, 6, 2, 1, 8}))},
      {"data", message(TWorkerMessage::wmData, data)},
      {"choice", message(TWorkerMessage::wmSetOptions, EncodeChoice({"Color", "ADF", 150}))},
      {"read", message(TWorkerMessage::wmRead, EncodeRead({kFrameChunk, 1}))},
  };
  Bytes conversation;
  for (const auto& [name, bytes] : replies) {
    out.Put("worker", name + ".msg", bytes);
    // Messages are joined with nothing between them; a reader finds the next header by the length
    // in the last one.
    conversation.insert(conversation.end(), bytes.begin(), bytes.end());
  }
  out.Put("worker", "conversation.msg", conversation);
}

void LanguageSeeds(TSeedWriter& out) {
  std::u16string text;
  for (int i = 0; i < 80; ++i) {
    text += u"Line " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u" \u00e9\u2028";
    // CR LF, LF and CR take turns. Each line starts with "L", so a lone CR is never followed by an
    // LF that would turn it into a CR LF.
    text += i % 3 == 0 ? u"\r\n" : i % 3 == 1 ? u"\n" : u"\r";
  }
  // Both start with the byte order mark U+FEFF, stored low byte first in one and high byte first
  // in the other.
  Bytes le = {0xFF, 0xFE};
  Bytes be = {0xFE, 0xFF};
  // Splits each code unit into two bytes: U+2028 becomes 28 20 in the first list and 20 28 in the
  // second.
  for (char16_t c : text) {
    le.push_back(static_cast<uint8_t>(c & 0xff));
    le.push_back(static_cast<uint8_t>(c >> 8));
    be.push_back(static_cast<uint8_t>(c >> 8));
    be.push_back(static_cast<uint8_t>(c & 0xff));
  }
  out.Put("language", "utf16le.txt", le);
  out.Put("language", "utf16be.txt", be);
  const std::string utf8 = QString::fromStdU16String(text).toStdString();
  out.Put("language", "utf8-bom.txt", "\xEF\xBB\xBF" + utf8);
  // No byte order mark, and E9 followed by "t" is not valid UTF-8, so this must be read as a
  // single-byte encoding. A hex escape runs on over hex digits; "t" is none, so it ends in time.
  out.Put("language", "ansi.txt", "Datei\r\nOptionen\r\n\xE9t\xE9\r\n");
}

void SettingsSeeds(TSeedWriter& out) {
  const fs::path scratch = out.Root() / "settings-scratch.ini";
  TOptions options;
  TSessionValues session;
  SaveSettings(QString::fromStdString(scratch.string()), options, session);
  // Must be read back before the second SaveSettings overwrites the same scratch file.
  out.Put("settings", "defaults.ini", ReadBytes(scratch));
  // The lowest layout index that the settings entry accepts.
  options.LayoutIndex = -1;
  options.Compression = "300";
  options.Stretch = true;
  session.ProMode = true;
  session.SourceName = "Flatbed \u00e9";
  session.ZoomPercent = 150;
  SaveSettings(QString::fromStdString(scratch.string()), options, session);
  out.Put("settings", "changed.ini", ReadBytes(scratch));
  // Written by hand, not by SaveSettings: three lines ended by LF alone, the first of them empty.
  out.Put("settings", "short-lf.ini", "\n2\n95\n");
  fs::remove(scratch);
}

}  // namespace

int main(int argc, char** argv) {
  // Takes argc by reference and may remove options that Qt knows, so the arguments are counted
  // afterwards.
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  TSeedWriter out{fs::path(argv[1])};
  // Needed before TiffSeeds, which writes its scratch file straight into the root before any Put
  // has created a folder.
  fs::create_directories(out.Root());
  TiffSeeds(out);
  JpegSeeds(out);
  Jpeg2000Seeds(out);
  PictureSeeds(out);
  DibSeeds(out);
  WorkerSeeds(out);
  LanguageSeeds(out);
  SettingsSeeds(out);
  std::printf("%d seed files written to %s\n", out.Count(), argv[1]);
  return 0;
}
