/*
 * Converts between paper sizes in millimetres and the page texts of the options, in both
 * directions. Applying a paper and finding the matching preset use the same rounding in
 * PaperUnits, so a page set from a preset is recognised as that preset again.
 */
#include "editor/PaperSize.h"

#include <cmath>

#include "editor/IntegerText.h"

namespace {

constexpr double kMmPerInch = 25.4;
constexpr int kPresetResolutions[] = {150, 200, 300};

}  // namespace

const std::vector<TPaper>& Papers() {
  // The list is built once and never changes, so the pointers that FindPaper and the presets hand
  // out stay valid.
  static const std::vector<TPaper> papers{
      {"A4", 210, 297},
      {"A5", 148, 210},
      {"Letter", 8.5 * kMmPerInch, 11 * kMmPerInch},
      {"Legal", 8.5 * kMmPerInch, 14 * kMmPerInch},
  };
  return papers;
}

const TPaper* FindPaper(const QString& name) {
  for (const TPaper& paper : Papers()) {
    if (name.compare(QLatin1String(paper.Name), Qt::CaseInsensitive) == 0) return &paper;
  }
  return nullptr;
}

int PaperUnits(double mm, int resolution) {
  // A4 at 300 units per inch: 210 * 300 / 25.4 = 2480.3 gives 2480, and 297 gives 3507.9, so 3508.
  return static_cast<int>(std::lround(mm * resolution / kMmPerInch));
}

QString TPaperPreset::Caption() const {
  return QStringLiteral("%1 (%2 dpi)").arg(QLatin1String(Paper->Name)).arg(Resolution);
}

const std::vector<TPaperPreset>& PaperPresets() {
  static const std::vector<TPaperPreset> presets = [] {
    std::vector<TPaperPreset> all;
    for (const TPaper& paper : Papers()) {
      for (int resolution : kPresetResolutions) all.push_back({&paper, resolution});
    }
    return all;
  }();
  return presets;
}

void ApplyPaper(const TPaper& paper, int resolution, TOptions& options) {
  options.PageHeight = QString::number(PaperUnits(paper.HeightMm, resolution));
  options.PageWidth = QString::number(PaperUnits(paper.WidthMm, resolution));
  options.PageResolution = QString::number(resolution);
}

int PresetIndexOf(const TOptions& options) {
  int height = 0;
  int width = 0;
  int resolution = 0;
  if (!TryStrToInt(options.PageHeight, height) || !TryStrToInt(options.PageWidth, width) ||
      !TryStrToInt(options.PageResolution, resolution)) {
    return -1;
  }
  const std::vector<TPaperPreset>& presets = PaperPresets();
  for (size_t i = 0; i < presets.size(); ++i) {
    const TPaperPreset& preset = presets[i];
    // The match is exact and tied to orientation: 2480 wide by 3508 high at 300 is A4, but 2481
    // wide, or the two swapped, gives -1.
    if (preset.Resolution == resolution &&
        PaperUnits(preset.Paper->HeightMm, resolution) == height &&
        PaperUnits(preset.Paper->WidthMm, resolution) == width) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

QString PaperSizeText(const TOptions& options, const QLocale& locale) {
  int height = 0;
  int width = 0;
  int margin = 0;
  int resolution = 0;
  if (!TryStrToInt(options.PageHeight, height) || !TryStrToInt(options.PageWidth, width) ||
      !TryStrToInt(options.Margin, margin) || !TryStrToInt(options.PageResolution, resolution) ||
      resolution < 1 || resolution > TOptions::kMaxResolution) {
    return {};
  }
  // The margin is added once to each dimension, in double so that large values cannot overflow an
  // int. The default 1200 x 1500 with margin 0 at 72 gives 16.67 x 20.83 in, or 423.3 x 529.2 mm.
  const double widthInches = (static_cast<double>(width) + margin) / resolution;
  const double heightInches = (static_cast<double>(height) + margin) / resolution;
  return QStringLiteral("%1 \u00D7 %2 mm (%3 \u00D7 %4 in)")
      .arg(locale.toString(widthInches * kMmPerInch, 'f', 1),
           locale.toString(heightInches * kMmPerInch, 'f', 1), locale.toString(widthInches, 'f', 2),
           locale.toString(heightInches, 'f', 2));
}
