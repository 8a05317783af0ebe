/*
 * Checks the paper presets of the editor: finding a paper by name, filling page options from it,
 * recognising filled options as a preset again, and describing the page in millimetres and inches.
 * ApplyPaper turns a TPaper and a resolution into text fields of TOptions, and PresetIndexOf and
 * PaperSizeText read those fields back, so the tests cover both directions. The fields are
 * strings, which lets the tests store unusable values and see where they are refused.
 */
#include <gtest/gtest.h>

#include "editor/PaperSize.h"

namespace {

struct TPaperCase {
  const char* paper;
  int resolution;
  int width;
  int height;
};

TEST(PaperSize, PresetsFillWidthHeightAndResolution) {
  // A pixel size is the paper size in inches times the resolution, rounded: A4 is 210 mm wide, so
  // 210 / 25.4 * 300 = 2480.3 gives 2480, and its 297 mm give 3507.9, thus 3508. The lower-case
  // "legal" must be found as well.
  const TPaperCase cases[] = {
      {"A4", 300, 2480, 3508},   {"A4", 200, 1654, 2339},   {"A4", 150, 1240, 1754},
      {"A5", 300, 1748, 2480},   {"A5", 150, 874, 1240},    {"Letter", 300, 2550, 3300},
      {"Letter", 200, 1700, 2200}, {"Legal", 300, 2550, 4200}, {"legal", 150, 1275, 2100},
  };
  for (const TPaperCase& c : cases) {
    SCOPED_TRACE(std::string(c.paper) + " " + std::to_string(c.resolution));
    const TPaper* paper = FindPaper(c.paper);
    ASSERT_NE(paper, nullptr);
    TOptions options;
    // Set beforehand to prove that applying a paper leaves the margin alone.
    options.Margin = "10";
    ApplyPaper(*paper, c.resolution, options);
    EXPECT_EQ(options.PageWidth, QString::number(c.width));
    EXPECT_EQ(options.PageHeight, QString::number(c.height));
    EXPECT_EQ(options.PageResolution, QString::number(c.resolution));
    EXPECT_EQ(options.Margin, "10");
  }
  EXPECT_EQ(FindPaper("A3"), nullptr);
  EXPECT_EQ(FindPaper(""), nullptr);
}

TEST(PaperSize, EveryPresetIsFoundAgainAndOthersAreCustom) {
  const std::vector<TPaperPreset>& presets = PaperPresets();
  ASSERT_EQ(presets.size(), 12u);
  EXPECT_EQ(presets.front().Caption(), "A4 (150 dpi)");
  EXPECT_EQ(presets.back().Caption(), "Legal (300 dpi)");
  for (size_t i = 0; i < presets.size(); ++i) {
    SCOPED_TRACE(presets[i].Caption().toStdString());
    TOptions options;
    ApplyPaper(*presets[i].Paper, presets[i].Resolution, options);
    EXPECT_EQ(PresetIndexOf(options), static_cast<int>(i));
    // A single page unit more in width must already end the match.
    options.PageWidth = QString::number(options.WidthValue() + 1);
    EXPECT_EQ(PresetIndexOf(options), -1);
  }
  TOptions options;
  EXPECT_EQ(PresetIndexOf(options), -1);  // 1200 x 1500 at 72
  ApplyPaper(*FindPaper("A4"), 72, options);
  EXPECT_EQ(PresetIndexOf(options), -1);  // A4 at 72 dpi is no preset
  ApplyPaper(*FindPaper("A4"), 300, options);
  options.PageResolution = "300 ";
  EXPECT_EQ(PresetIndexOf(options), -1);
}

TEST(PaperSize, SizeTextIncludesTheMarginAndFollowsTheLocale) {
  const QLocale c = QLocale::c();
  TOptions options;
  EXPECT_EQ(PaperSizeText(options, c), QString::fromUtf8("423.3 \u00D7 529.2 mm (16.67 \u00D7 20.83 in)"));
  ApplyPaper(*FindPaper("A4"), 300, options);
  EXPECT_EQ(PaperSizeText(options, c), QString::fromUtf8("210.0 \u00D7 297.0 mm (8.27 \u00D7 11.69 in)"));
  // 300 units at 300 dpi are one inch, added once to each dimension: (2480 + 300) / 300 * 25.4 =
  // 235.4 mm.
  options.Margin = "300";
  EXPECT_EQ(PaperSizeText(options, c), QString::fromUtf8("235.4 \u00D7 322.4 mm (9.27 \u00D7 12.69 in)"));
  EXPECT_EQ(PaperSizeText(options, QLocale(QLocale::German)),
            QString::fromUtf8("235,4 \u00D7 322,4 mm (9,27 \u00D7 12,69 in)"));
  for (const auto& [field, text] : {std::pair{&TOptions::PageWidth, "wide"},
                                    {&TOptions::Margin, ""},
                                    {&TOptions::PageResolution, "0"},
                                    {&TOptions::PageResolution, "9601"}}) {
    // A copy per case keeps the bad fields apart. A size that cannot be computed gives an empty
    // text, not an exception.
    TOptions broken = options;
    broken.*field = text;
    EXPECT_EQ(PaperSizeText(broken, c), QString()) << text;
  }
}

TEST(PaperSize, ResolutionIsParsedWhenUsed) {
  TOptions options;
  EXPECT_EQ(options.ResolutionValue(), 72);
  options.PageResolution = "9600";
  EXPECT_EQ(options.ResolutionValue(), 9600);
  const std::pair<const char*, const char*> refused[] = {
      {"0", "The page resolution must be 1 to 9600 dpi, not 0."},
      {"9601", "The page resolution must be 1 to 9600 dpi, not 9601."},
      {"-72", "The page resolution must be 1 to 9600 dpi, not -72."},
      {"72dpi", "'72dpi' is not a valid integer value"},
  };
  for (const auto& [text, message] : refused) {
    options.PageResolution = text;
    try {
      options.ResolutionValue();
      ADD_FAILURE() << text << " was accepted";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
  // The field still holds the last refused text, so the reset has to replace a value that does not
  // parse.
  options.ResetDefaults();
  EXPECT_EQ(options.PageResolution, "72");
}

}  // namespace
