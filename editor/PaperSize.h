#pragma once
// Paper sizes for the page options: a page of W x H page units at R units per inch is
// W / R x H / R inches in the PDF. The presets fill the page height, width and resolution.
#include <QLocale>
#include <QString>
#include <vector>

#include "editor/Options.h"

struct TPaper {
  const char* Name;  // as shown and as the batch tool takes it ("A4", "Letter")
  double WidthMm;
  double HeightMm;
};

// A4, A5, Letter and Legal, upright.
const std::vector<TPaper>& Papers();
// The paper of that name, case-insensitive; null when there is none.
const TPaper* FindPaper(const QString& name);

// Page units that cover `mm` at `resolution` units per inch, rounded to the nearest unit.
int PaperUnits(double mm, int resolution);

struct TPaperPreset {
  const TPaper* Paper;
  int Resolution;
  QString Caption() const;  // "A4 (300 dpi)"
};

// Every paper at 150, 200 and 300 dpi, paper by paper.
const std::vector<TPaperPreset>& PaperPresets();

// Sets the page height, width and resolution texts to the paper at that resolution.
void ApplyPaper(const TPaper& paper, int resolution, TOptions& options);
// The index in PaperPresets() whose height, width and resolution the options hold as
// decimal texts; -1 for none (a custom size).
int PresetIndexOf(const TOptions& options);

// The PDF page the options make, margin included, as "210.0 x 297.0 mm (8.27 x 11.69 in)"
// with the locale's digits; empty while a field is not a valid number.
QString PaperSizeText(const TOptions& options, const QLocale& locale);
