#pragma once
// One run of the batch tool: the options (settings file first, then the command line), the
// import of every file into a project of its own, and the export of that project into the
// output file, as the desktop program's import and "Save to pdf" do.
#include "cli/CommandLine.h"
#include "editor/Options.h"
#include "editor/Settings.h"

class TProgressDisplay;

// The options and the zoom the run uses: the defaults, then the settings file when one is
// named, then the options given on the line. Throws Exception naming the settings file when
// it cannot be read or one of its numbers is not usable.
void BatchOptions(const TBatchCommand& command, TOptions& options, TSessionValues& session);

// Converts command.Files, and with command.ScanCount the pages of that many scans placed
// among them at command.ScanPosition, into command.Output; returns the number of pages
// written.
// The files are read and encoded on command.Jobs threads, the pages rendered likewise; pool
// entries and pages are added, and pages printed, in the order given, so the file does not
// depend on the number of jobs. Every intermediate picture stays in memory: runs side by
// side share nothing.
// Throws Exception naming the file and the reason when a file cannot be imported, or the
// scan and its TWAIN state and result code when a scan fails (before anything is written), when
// Output exists and command.Force is off, or when the PDF cannot be written; Output is then left as
// it was and no temporary file remains. An Output that exists but is no regular file (a FIFO, a
// device) or is one of the input files is refused before any file is read.
int RunBatch(const TBatchCommand& command, TProgressDisplay& display);

// The seed of the image-name generator from PAPERLOOM_IMAGE_NAME_SEED, when set. Throws
// EUsageError when it is set but not a decimal number below 2^32.
std::optional<uint32_t> ImageNameSeed();
