/*
 * Turns the batch tool's argument list into a TBatchCommand and builds the help text. Two tables
 * hold the options; the parser setup and the help read both, and the walk that places --scan reads
 * the one for options with values, while each value is copied into the command by hand in
 * ReadValues or ReadScanValues. ParseCommandLine parses first, answers help, version and the
 * source listing before any value is read, then reads the values and checks the command as a whole
 * last. Number checks throw a plain Exception, which the helpers here turn into EUsageError.
 */
#include "cli/CommandLine.h"

#include <QCommandLineParser>
#include <string>

#include "editor/IntegerText.h"
#include "editor/Options.h"
#include "editor/PaperSize.h"

namespace {

// The options that take a value, by their long name; the parser's own error texts name them.
struct TValueOption {
  // Spelled without dashes, as the parser and TakesValue expect; the help puts one dash before a
  // one-letter name and two before a longer one.
  QStringList names;
  const char* valueName;
  const char* description;
};

const TValueOption kValueOptions[] = {
    {{"o", "output"}, "OUT.pdf", "the PDF file to write; - writes it to standard output"},
    {{"width"}, "N", "page width in page units (default 1200)"},
    {{"height"}, "N", "page height in page units (default 1500)"},
    {{"margin"}, "N", "margin added around the page (default 0)"},
    {{"dpi"}, "N", "page units per inch in the PDF, 1 ... 9600 (default 72)"},
    {{"paper"}, "NAME[@DPI]", "A4, A5, Letter or Legal at DPI (default: --dpi, else 300)"},
    {{"quality"}, "N", "JPEG quality 1 ... 100 (default 80)"},
    {{"layout"}, "MODE", "fullscreen, none, outlines or thumbnails (default)"},
    {{"title"}, "TEXT", "document title (default Paperloom)"},
    {{"settings"}, "FILE", "read the options from a settings.ini first"},
    {{"j", "jobs"}, "N", "threads converting pages (default: one per core, at most 8)"},
    {{"scan"}, "N", "scan N times; the pages go where --scan stands"},
    {{"source"}, "NAME", "the scanner source (default: the system's default)"},
    {{"ocr"}, "LANGS", "make the text searchable in these languages (eng, eng+deu)"},
};

struct TFlagOption {
  QStringList names;
  const char* description;
};

// A line break inside a description continues it in the help's text column, so long descriptions
// are broken by hand.
const TFlagOption kFlagOptions[] = {
    {{"grayscale"}, "convert every page to grey"},
    {{"stretch"}, "stretch every image over its whole page"},
    {{"direct"},
     "render each page from the decoded FILE, not from\n"
     "the JPEG the desktop program keeps of it: one JPEG\n"
     "generation less (sharper pages, faster), but not\n"
     "the bytes of the desktop's \"Save to pdf\"; scans\n"
     "are unchanged"},
    {{"show-ui"}, "show the scanner's own dialog for each scan"},
    {{"ocr-orientation"}, "with --ocr, find sideways and upside-down text"},
    {{"list-sources"}, "print the scanner sources, one a line, and exit"},
    {{"f", "force"}, "overwrite OUT.pdf when it exists"},
    {{"q", "quiet"}, "print nothing but errors"},
    {{"h", "help"}, "show this help and exit"},
    {{"version"}, "show the version and exit"},
};

void AddOptions(QCommandLineParser& parser) {
  // "-fq" means -f and -q, and "-j4" means four jobs. FilesBeforeScan takes short options apart by
  // the same rule, so the two must change together.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  // Options may stand after and between the files; without this "a.jpg --scan 1 b.jpg" would turn
  // --scan into a file name.
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  for (const TValueOption& option : kValueOptions) {
    parser.addOption(QCommandLineOption(option.names, option.description, option.valueName));
  }
  for (const TFlagOption& option : kFlagOptions) {
    // With no value name the parser treats the option as a switch and leaves the next argument
    // alone.
    parser.addOption(QCommandLineOption(option.names, option.description));
  }
}

// Keeps "not given" apart from "given but empty": --title "" yields an empty text, no --title
// yields none. Of a repeated option the last value counts.
std::optional<QString> ValueOf(const QCommandLineParser& parser, const QString& name) {
  if (!parser.isSet(name)) return std::nullopt;
  return parser.value(name);
}

// The result is the position in TOptions::LayoutNames(), found without regard to case. The names
// in the error text are written out by hand and have to follow that list.
int LayoutIndexOf(const QString& text) {
  const QStringList& names = TOptions::LayoutNames();
  for (int i = 0; i < names.size(); ++i) {
    if (names[i].compare(text, Qt::CaseInsensitive) == 0) return i;
  }
  throw EUsageError("--layout: '" + text.toStdString() +
                    "' is none of fullscreen, none, outlines, thumbnails");
}

// Runs the text through a scratch TOptions, so that the line is held to the same rule as the
// options themselves. The number is dropped; the command keeps the text.
void CheckResolution(const QString& text) {
  TOptions options;
  options.PageResolution = text;
  try {
    options.ResolutionValue();
  } catch (const Exception& e) {
    throw EUsageError("--dpi: " + e.Message());
  }
}

// Checks a value given on the line; the reason becomes a usage error.
void CheckOnLine(const QString& what, const std::optional<QString>& text, int minimum) {
  // An option that was not given has nothing to check; whether it is required is decided in
  // CheckCommand.
  if (!text) return;
  try {
    CheckIntegerAtLeast(what, *text, minimum);
  } catch (const Exception& e) {
    throw EUsageError(e.Message());
  }
}

// Takes a long or a one-letter name without its dashes. An unknown name counts as taking no value,
// but the parser has refused those before FilesBeforeScan asks.
bool TakesValue(const QString& name) {
  for (const TValueOption& option : kValueOptions) {
    if (option.names.contains(name)) return true;
  }
  return false;
}

// How many FILE arguments precede the first --scan, walking the line as the parser does:
// "--" ends the options, "--name=value" and "-ovalue" carry their value, other value
// options take the next argument, and single-dash words are compacted short options.
int FilesBeforeScan(const QStringList& arguments) {
  int files = 0;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == "--") return files;  // --scan after it would be a FILE
    if (argument.startsWith("--")) {
      const QString name = argument.mid(2).section('=', 0, 0);
      if (name == "scan") return files;
      // "--width 800" uses up the next argument, which must not be counted as a file;
      // "--width=800" does not.
      if (TakesValue(name) && !argument.contains('=')) ++i;
    } else if (argument.startsWith('-') && argument.size() > 1) {
      // In "-fo out.pdf" f is a switch and o, the last letter, takes the next argument, so out.pdf
      // is skipped. A lone "-" does not come here and counts as a file.
      for (qsizetype c = 1; c < argument.size(); ++c) {
        if (!TakesValue(argument.mid(c, 1))) continue;
        if (c == argument.size() - 1) ++i;
        // The rest of the word is the value, not more options: in "-ofj" the output is "fj", and
        // going on to the j would wrongly skip the next argument.
        break;
      }
    } else {
      ++files;
    }
  }
  return files;
}

// Used when neither NAME@DPI nor --dpi names a resolution.
constexpr int kPaperResolution = 300;

// --paper NAME[@DPI]: the width, height and resolution of that paper.
void ReadPaper(const QString& text, TBatchCommand& command) {
  const QString name = text.section(u'@', 0, 0);
  const TPaper* paper = FindPaper(name);
  if (paper == nullptr) {
    throw EUsageError("--paper: '" + name.toStdString() + "' is none of A4, A5, Letter, Legal");
  }
  // Width and Height can only come from the line at this point, because ReadValues fills them
  // before it calls ReadPaper. The conflict is therefore found whichever option stands first.
  if (command.Width || command.Height) {
    throw EUsageError("--paper sets the page size; give it without --width and --height");
  }
  std::optional<QString> resolution = command.Resolution;
  if (text.contains(u'@')) {
    const QString given = text.section(u'@', 1);
    // Naming the resolution twice is accepted when both texts are the same, as in "--paper A4@300
    // --dpi 300"; with "--dpi 150" it is refused.
    if (resolution && *resolution != given) {
      throw EUsageError("--paper " + text.toStdString() + " and --dpi " +
                        resolution->toStdString() + " name different resolutions");
    }
    resolution = given;
  }
  // A scratch TOptions again: ResolutionValue checks the resolution, ApplyPaper works on the same
  // object, and the three texts are then copied into the command.
  TOptions options;
  options.PageResolution = resolution.value_or(QString::number(kPaperResolution));
  int dpi = 0;
  try {
    dpi = options.ResolutionValue();
  } catch (const Exception& e) {
    throw EUsageError("--paper: " + e.Message());
  }
  ApplyPaper(*paper, dpi, options);
  command.Width = options.PageWidth;
  command.Height = options.PageHeight;
  // Set even when no --dpi was given, so that the page size and the resolution it was worked out
  // for stay together.
  command.Resolution = options.PageResolution;
}

void ReadScanValues(const QCommandLineParser& parser, const QStringList& arguments,
                    TBatchCommand& command) {
  // FilesBeforeScan stops at the first --scan while the parser returns the last value, so two of
  // them would mix one's place with the other's count.
  if (parser.values("scan").size() > 1) throw EUsageError("--scan: given more than once");
  const std::optional<QString> scans = ValueOf(parser, "scan");
  CheckOnLine("--scan", scans, 1);
  if (scans) {
    command.ScanCount = StrToInt(*scans);
    // Needs the raw arguments, since the parser's list of files no longer tells where the options
    // stood. "a.jpg --scan 2 b.jpg" gives 1: the scans go after a.jpg.
    command.ScanPosition = FilesBeforeScan(arguments);
  }
  command.SourceName = ValueOf(parser, "source");
  // An empty name is refused here because it is not the same as none, which selects the default
  // source.
  if (command.SourceName && command.SourceName->isEmpty()) {
    throw EUsageError("--source: the source name is empty");
  }
  command.ShowUI = parser.isSet("show-ui");
  if (!scans && (command.SourceName || command.ShowUI)) {
    throw EUsageError("--source and --show-ui need --scan");
  }
}

// The order matters around --paper: ReadPaper looks at the width, height and resolution already
// stored, and overwrites them.
void ReadValues(const QCommandLineParser& parser, TBatchCommand& command) {
  command.Files = parser.positionalArguments();
  command.Output = parser.value("output");
  command.SettingsFile = parser.value("settings");
  command.Width = ValueOf(parser, "width");
  command.Height = ValueOf(parser, "height");
  command.Margin = ValueOf(parser, "margin");
  command.Resolution = ValueOf(parser, "dpi");
  // Checked before --paper is read, so that a bad --dpi is reported under its own name and not as
  // an error of --paper.
  if (command.Resolution) CheckResolution(*command.Resolution);
  if (parser.isSet("paper")) ReadPaper(parser.value("paper"), command);
  command.Quality = ValueOf(parser, "quality");
  command.Title = ValueOf(parser, "title");
  if (parser.isSet("layout")) command.LayoutIndex = LayoutIndexOf(parser.value("layout"));
  command.Grayscale = parser.isSet("grayscale");
  command.Stretch = parser.isSet("stretch");
  command.Direct = parser.isSet("direct");
  command.Force = parser.isSet("force");
  command.Quiet = parser.isSet("quiet");
  const std::optional<QString> jobs = ValueOf(parser, "jobs");
  CheckOnLine("--jobs", jobs, 1);
  // Without --jobs the field stays 0, which stands for one job per core.
  if (jobs) command.Jobs = StrToInt(*jobs);
  const std::optional<QString> ocr = ValueOf(parser, "ocr");
  // An empty OcrLanguages means no text layer, so --ocr "" would otherwise switch the option off
  // without a word.
  if (ocr && ocr->isEmpty()) throw EUsageError("--ocr: no language given");
  command.OcrLanguages = ocr.value_or(QString());
  command.OcrOrientation = parser.isSet("ocr-orientation");
  if (command.OcrOrientation && !ocr) throw EUsageError("--ocr-orientation needs --ocr");
}

// Runs after ReadScanValues because ScanCount decides whether a command without files is complete.
// A width and height set by --paper pass through the same checks as typed ones.
void CheckCommand(const TBatchCommand& command) {
  CheckOnLine("--width", command.Width, 1);
  CheckOnLine("--height", command.Height, 1);
  CheckOnLine("--margin", command.Margin, 0);
  // The settings file's 8-bit rule for odd qualities is not for the line: a typo there is
  // told, not turned into some other quality.
  CheckOnLine("--quality", command.Quality, 1);
  // The call above has already refused texts that are not integers, so StrToInt gets a number
  // here; 100 passes and 101 does not.
  if (command.Quality && StrToInt(*command.Quality) > 100) {
    throw EUsageError("--quality: " + std::to_string(StrToInt(*command.Quality)) + " is above 100");
  }
  if (command.Files.isEmpty() && !command.ScanCount) throw EUsageError("no input FILE given");
  if (command.Output.isEmpty()) throw EUsageError("no output file given (-o OUT.pdf)");
}

}  // namespace

void CheckIntegerAtLeast(const QString& what, const QString& text, int minimum) {
  int value = 0;
  if (!TryStrToInt(text, value)) {
    // The EConvertError is built only for its wording and is not thrown; callers get a plain
    // Exception with the option's name in front.
    throw Exception(what.toStdString() + ": " + EConvertError(text.toStdString()).Message());
  }
  // The minimum itself is allowed: with a minimum of 1, "1" passes and "0" is reported as below 1.
  if (value < minimum) {
    throw Exception(what.toStdString() + ": " + std::to_string(value) + " is below " +
                    std::to_string(minimum));
  }
}

TBatchCommand ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  AddOptions(parser);
  // QCommandLineParser takes the first argument as the program name.
  if (!parser.parse(QStringList{"paperloom-cli"} + arguments)) {
    throw EUsageError(parser.errorText().toStdString());
  }
  TBatchCommand command;
  // Help comes before version, and version before the source listing, when several are given.
  // Returning here skips the value checks, so "--help --width x" still shows the help.
  if (parser.isSet("help")) {
    command.Action = TBatchCommand::TAction::Help;
    return command;
  }
  if (parser.isSet("version")) {
    command.Action = TBatchCommand::TAction::Version;
    return command;
  }
  if (parser.isSet("list-sources")) {
    command.Action = TBatchCommand::TAction::ListSources;
    return command;
  }
  ReadValues(parser, command);
  ReadScanValues(parser, arguments, command);
  CheckCommand(command);
  return command;
}

QString UsageText() {
  QString text =
      "Usage: paperloom-cli [options] FILE... -o OUT.pdf\n"
      "       paperloom-cli [options] --scan N [FILE...] -o OUT.pdf\n"
      "       paperloom-cli --list-sources\n"
      "Imports every FILE (GIF, JPEG, BMP, ICO, TIFF with all its pages) in the order given,\n"
      "one page per picture, and writes them as one PDF, as \"Save to pdf\" would.\n"
      "With --scan the pages of N scans (every sheet a document feeder delivers) go before,\n"
      "between or after the files, where --scan stands among them.\n"
      "Options given here win over those of --settings.\n\nOptions:\n";
  const auto line = [&text](const QStringList& names, const QString& value, const char* about) {
    QStringList shown;
    for (const QString& name : names) shown << (name.size() == 1 ? "-" : "--") + name;
    QString left = "  " + shown.join(", ") + (value.isEmpty() ? "" : " " + value);
    const QString indent(26, ' ');
    // Descriptions start in column 26. "  -o, --output OUT.pdf" has 22 characters and gets four
    // spaces; a left part of 26 or more leaves no gap, so its description starts on the next line.
    text += left.leftJustified(26) + (left.size() >= 26 ? "\n" + indent : "") +
            QString(about).replace("\n", "\n" + indent) + "\n";
  };
  for (const TValueOption& option : kValueOptions) {
    line(option.names, option.valueName, option.description);
  }
  for (const TFlagOption& option : kFlagOptions) line(option.names, QString(), option.description);
  text +=
      "\nExit status: 0 written, 1 an error (nothing is written), 2 a usage error,\n"
      "3 a scan failed after some sheets: the PDF is written with those sheets (and every\n"
      "FILE), and the message says what failed after how many sheets.\n"
      "Environment: PAPERLOOM_IMAGE_NAME_SEED=N seeds the image names inside the PDF, so that\n"
      "runs of the same files give the same bytes apart from the dates.\n"
      "PAPERLOOM_DECODE_BUDGET_MB=N bounds the memory of the pictures decoded at once (by the\n"
      "sizes their files claim; default: half of the memory): jobs wait for it, and a larger\n"
      "picture is decoded alone.\n";
  return text;
}
