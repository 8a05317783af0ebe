#pragma once
// The command line of the batch tool:
//   paperloom-cli [options] FILE... -o OUT.pdf
// Option values stay texts, as the options window keeps them; the parser checks that the
// numbers are decimal integers in range so that a typing error is a usage error at once.
#include <QString>
#include <QStringList>
#include <optional>

#include "base/Exception.h"

// A command line that cannot be run: the tool prints the message and ends with status 2.
class EUsageError : public Exception {
 public:
  using Exception::Exception;
};

struct TBatchCommand {
  enum class TAction { Convert, ListSources, Help, Version };
  TAction Action = TAction::Convert;

  QStringList Files;  // in the order given
  QString Output;
  QString SettingsFile;  // empty: none
  // Options given on the line; they win over the settings file.
  std::optional<QString> Width;
  std::optional<QString> Height;
  std::optional<QString> Margin;
  // --dpi, or the resolution of --paper; --paper also sets Width and Height.
  std::optional<QString> Resolution;
  std::optional<QString> Quality;
  std::optional<QString> Title;
  std::optional<int> LayoutIndex;
  bool Grayscale = false;
  bool Stretch = false;
  // --direct: pages rendered from the decoded files, not from their pool JPEGs.
  bool Direct = false;

  // --scan N: a series of N scans whose pages go between Files[ScanPosition - 1] and
  // Files[ScanPosition], as the option stood among the files on the line.
  std::optional<int> ScanCount;
  int ScanPosition = 0;
  std::optional<QString> SourceName;  // none: the source manager's default source
  bool ShowUI = false;                // the scanner's own dialog

  QString OcrLanguages;  // --ocr: Tesseract's codes joined by "+"; empty: no text layer
  bool OcrOrientation = false;

  bool Force = false;
  bool Quiet = false;
  int Jobs = 0;  // 0: one per processor core
};

// Parses the arguments after the program name. Throws EUsageError with a one-line reason
// for unknown options, missing or malformed values, and a missing FILE (without --scan) or
// -o (unless --help or --version is asked for, which wins over everything else, or
// --list-sources, which needs neither).
TBatchCommand ParseCommandLine(const QStringList& arguments);

// The text --help prints.
QString UsageText();

// The page-size check shared with the settings file: a decimal integer of at least
// `minimum`. Throws Exception naming `what` otherwise.
void CheckIntegerAtLeast(const QString& what, const QString& text, int minimum);
