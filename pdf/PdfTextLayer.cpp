/*
 * Turns lines of words into PDF text operators. For each line TLineWriter builds one text object,
 * asking TCodeBook to split each word into runs of one font, and writes it to the canvas in one
 * piece. The code book and the writer live for one DrawInvisibleText call, but the fonts belong to
 * the document, so later calls find the codes given out earlier.
 */
#include "pdf/PdfTextLayer.h"

#include <array>

#include "pdf/PdfCodePage.h"
#include "pdf/PdfDoc.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfInvisibleFont.h"

namespace {

// The text matrix's first four numbers by quarter turns: the run direction, then "up".
constexpr std::array<std::array<int, 4>, 4> kTurnMatrices = {{
    {1, 0, 0, 1},
    {0, -1, 1, 0},
    {-1, 0, 0, -1},
    {0, 1, -1, 0},
}};

// Characters of one font in a row.
struct TRun {
  TPdfInvisibleFont* Font;
  std::string Codes;
};

// Hands out codes in the document's invisible fonts: a character keeps the code it got
// first; a new one goes to the last font while it has room, else to a new font.
class TCodeBook {
 public:
  explicit TCodeBook(TPdfDoc& doc) : doc_(doc) {
    for (const auto& font : doc.Fonts()) {
      if (auto* invisible = dynamic_cast<TPdfInvisibleFont*>(font.get()))
        fonts_.push_back(invisible);
    }
  }

  std::vector<TRun> Encode(const std::u32string& text) {
    std::vector<TRun> runs;
    for (char32_t character : text) {
      auto [font, code] = Find(character);
      // A new run starts only where the font changes, so characters in fonts 1, 1, 2, 1 give three
      // runs.
      if (runs.empty() || runs.back().Font != font) runs.push_back({font, {}});
      runs.back().Codes += static_cast<char>(code);
    }
    return runs;
  }

 private:
  // Every font is searched before a new code is given out, or a character could get a second code.
  // Only the last font can have room, because a new one is added just when that one is full.
  std::pair<TPdfInvisibleFont*, int> Find(char32_t character) {
    for (TPdfInvisibleFont* font : fonts_) {
      const int code = font->FindCode(character);
      if (code >= 0) return {font, code};
    }
    if (fonts_.empty() || fonts_.back()->CodesUsed() == TPdfInvisibleFont::kCodeCount) {
      fonts_.push_back(
          static_cast<TPdfInvisibleFont*>(doc_.CreateFont(TPdfInvisibleFont::kKindName)));
    }
    return {fonts_.back(), fonts_.back()->CodeOf(character)};
  }

  TPdfDoc& doc_;
  std::vector<TPdfInvisibleFont*> fonts_;
};

std::string Number(double value) {
  return FormatCoordinate(value);
}

class TLineWriter {
 public:
  TLineWriter(TPdfCanvas& canvas, TCodeBook& codes) : canvas_(canvas), codes_(codes) {}

  void Write(const TPdfTextLine& line) {
    std::string text;
    // The mask brings any turn count into 0 to 3: 5 becomes 1 and -1 becomes 3.
    const std::array<int, 4>& m = kTurnMatrices[static_cast<size_t>(line.QuarterTurns & 3)];
    for (const TPdfTextWord& word : line.Words) {
      const std::u32string characters = UnicodeOfUtf8(word.Text);
      if (characters.empty() || word.Length <= 0 || line.FontSize <= 0) continue;
      const double advance = line.FontSize * TPdfInvisibleFont::kGlyphWidth / 1000.0;
      // The percentage that stretches the fixed glyph advance to the word's length. With an
      // advance of 5, a word of 4 characters and length 30 gets 100 * 30 / (5 * 4) = 150.
      const double scale = 100.0 * word.Length / (advance * static_cast<double>(characters.size()));
      double along = 0;
      for (const TRun& run : codes_.Encode(characters)) {
        if (run.Font != font_) {
          UseFont(*run.Font);
          text += "/" + run.Font->Data()->NameOf("Name")->Value() + " " + Number(line.FontSize) +
                  " Tf\n";
        }
        text += Number(scale) + " Tz\n";
        text += std::to_string(m[0]) + " " + std::to_string(m[1]) + " " + std::to_string(m[2]) +
                " " + std::to_string(m[3]) + " " + Number(word.X + m[0] * along) + " " +
                Number(word.Y + m[1] * along) + " Tm\n";
        text += "<" + HexOfBytes(run.Codes) + "> Tj\n";
        // Each code is one byte, so the run's byte count is its character count. In a word of 4
        // characters and length 40, a first run of 3 puts the second 30 along.
        along += word.Length * static_cast<double>(run.Codes.size()) /
                 static_cast<double>(characters.size());
      }
    }
    if (text.empty()) return;
    canvas_.WriteContent("BT\n3 Tr\n" + text + "ET\n");
    // Makes the next line select its font again; without this it would keep the size of this line,
    // as Tf sets both.
    font_ = nullptr;
  }

 private:
  void UseFont(TPdfInvisibleFont& font) {
    font_ = &font;
    const std::string resource = font.Data()->NameOf("Name")->Value();
    TPdfDictionary* fonts = ResourceOf(*canvas_.GetPage(), "Font");
    // The page may already list this font from an earlier line or call.
    if (fonts->Find(resource) == nullptr) fonts->Put(resource, font.Data());
  }

  TPdfCanvas& canvas_;
  TCodeBook& codes_;
  TPdfInvisibleFont* font_ = nullptr;
};

}  // namespace

void DrawInvisibleText(TPdfCanvas& canvas, const std::vector<TPdfTextLine>& lines) {
  if (lines.empty()) return;
  TCodeBook codes(*canvas.GetDoc());
  TLineWriter writer(canvas, codes);
  canvas.SaveState();
  for (const TPdfTextLine& line : lines) writer.Write(line);
  canvas.RestoreState();
}
