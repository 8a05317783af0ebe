#pragma once
// Scanning for the batch tool: a series of scans through the scan flow straight into the
// project, from the named source or the source manager's default one, and the list of
// sources. No dialogs: a step that fails is an error, not a prompt.
#include <QStringList>
#include <optional>
#include <string>

#include "cli/CommandLine.h"

class Project;

// How a series of scans ended.
struct TScanOutcome {
  // Which scan failed and how ("scan 2 of 3: the document feeder jammed after 1 sheet", the
  // TWAIN state and result code, the source manager that could not be loaded, or that the
  // user cancelled it at the scanner); none when every scan ran.
  std::optional<std::string> Failure;
  int Sheets = 0;  // the pages the series added, failed scans' earlier sheets included
};

// Runs command.ScanCount scans and adds one pool entry and one page per delivered image
// (every sheet of a document feeder) after the project's pages, in order. Needs a
// QCoreApplication: the event loop runs while the source works and between the scans.
// "temp.jpg" goes to a temporary folder of the call's own. Throws Exception before scanning
// when the source manager lists no source or not the one named. A scan that fails ends the
// series; the sheets that came before it stay in the project, and the outcome says what
// happened.
TScanOutcome ScanIntoProject(const TBatchCommand& command, Project& project);

// The names of the sources the source manager offers, in its order. Throws Exception when
// the source manager cannot be loaded or opened, or does not list its sources.
QStringList ScannerSourceNames();
