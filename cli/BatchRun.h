#pragma once
// One run of the batch tool: the options (settings file first, then the command line), the
// import of every file into a project of its own, and the export of that project into the
// output file, as the desktop program's import and "Save to pdf" do.
#include <optional>
#include <string>

#include "cli/CommandLine.h"
#include "editor/Options.h"
#include "editor/Settings.h"

class TProgressDisplay;

// The output name that stands for standard output.
inline const QString kStandardOutput = QStringLiteral("-");

// The options and the zoom the run uses: the defaults, then the settings file when one is
// named, then the options given on the line. Throws Exception naming the settings file when
// it cannot be read or one of its numbers is not usable.
void BatchOptions(const TBatchCommand& command, TOptions& options, TSessionValues& session);

// What a run wrote.
struct TBatchResult {
  int Pages = 0;
  // A scan that failed after the series had brought some sheets: what happened (as
  // TScanOutcome says it). The output holds those sheets and every file all the same.
  std::optional<std::string> ScanFailure;
  int ScannedSheets = 0;
};

// Converts command.Files, and with command.ScanCount the pages of that many scans placed
// among them at command.ScanPosition, into command.Output.
// The files are read, encoded and their pages rendered on command.Jobs threads, and the
// pages printed in the order given, so the file does not depend on the number of jobs. A
// file's pictures are dropped once its pages are printed, and the pages' image data waits
// in a nameless scratch file beside the output: memory holds the files in flight, not the
// document. Intermediate pictures stay in memory: runs side by side share nothing.
// Throws Exception naming the file and the reason when a file cannot be imported, or the
// scan and its TWAIN state and result code when a scan fails before the series brought any
// sheet (nothing is written then; after some sheets the output is written and the result
// says what failed), when
// Output exists and command.Force is off, or when the PDF cannot be written; Output is then left as
// it was and no temporary file remains. An Output that exists but is no regular file (a FIFO, a
// device) or is one of the input files is refused before any file is read.
TBatchResult RunBatch(const TBatchCommand& command, TProgressDisplay& display);

// Jobs when none are asked for: one per core, at most kMostDefaultJobs (more threads add
// memory for little speed).
constexpr int kMostDefaultJobs = 8;
int BatchDefaultJobs();

// The seed of the image-name generator from PAPERLOOM_IMAGE_NAME_SEED, when set. Throws
// EUsageError when it is set but not a decimal number below 2^32.
std::optional<uint32_t> ImageNameSeed();
