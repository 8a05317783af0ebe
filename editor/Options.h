#pragma once
// The options: every value of the options window as the user typed it. Texts stay texts and
// are parsed as decimal integers only by the code that uses them, so a bad value fails where
// it is used, with the conversion error naming the text.
#include <QString>
#include <QStringList>

class TOptions {
 public:
  // Items of the "PDF-Layout:" list, by index.
  static const QStringList& LayoutNames();

  int LayoutIndex = 3;             // "PDF-Layout:" selected index; -1 when a text was typed
  QString Compression = "80";      // "Compression:" (Edit6), JPEG quality text
  QString Sharpness = "3";         // hidden "Sharpeness:" (Edit7), stored only
  bool ShowScanInterface = false;  // "Show scan-interface" (CheckBox1)
  bool Stretch = false;            // "Stretch" (CheckBox2)
  QString PageHeight = "1500";     // "Height:" (Edit1), page units
  QString PageWidth = "1200";      // "Width:" (Edit2), page units
  QString Margin = "0";            // "Margin:" (Edit4)
  bool Grayscale = false;          // "Convert image to grayscale-picture" (CheckBox3)
  QString Title = "Paperloom";     // "Title:" (Edit3), not stored in the settings file
  // "Page resolution (dpi)": page units per inch in the PDF; kept in "preferences.ini".
  QString PageResolution = "72";
  // Text recognition on export, kept in "preferences.ini": "Make text searchable (OCR)", the
  // chosen languages (Tesseract's codes joined by "+") and "Detect page orientation".
  bool Ocr = false;
  QString OcrLanguages = "eng";
  bool OcrOrientation = false;

  // The parsed fields; each throws EConvertError when its text is not a decimal integer.
  int HeightValue() const;
  int WidthValue() const;
  int MarginValue() const;
  // The page resolution; beyond the conversion error, Exception when it is outside
  // 1 ... kMaxResolution.
  int ResolutionValue() const;
  static constexpr int kMaxResolution = 9600;

  // Puts the PDF and hardware options back to their defaults. The title is not touched.
  void ResetDefaults();
};
