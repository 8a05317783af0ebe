#pragma once
// Scanning for the batch tool: a series of scans through the scan flow straight into the
// project, from the named source or the source manager's default one, and the list of
// sources. No dialogs: a step that fails is an error, not a prompt.
#include <QStringList>

#include "cli/CommandLine.h"

class Project;

// Runs command.ScanCount scans and adds one pool entry and one page per delivered image
// (every sheet of a document feeder) after the project's pages, in order. Needs a
// QCoreApplication: the event loop runs while the source works and between the scans.
// "temp.jpg" goes to a temporary folder of the call's own. Throws Exception before scanning
// when the source manager lists no source or not the one named, and afterwards saying which
// scan failed and how (the TWAIN state and result code, or the source manager that could
// not be loaded); the project may then hold pages of the scans before.
void ScanIntoProject(const TBatchCommand& command, Project& project);

// The names of the sources the source manager offers, in its order. Throws Exception when
// the source manager cannot be loaded or opened, or does not list its sources.
QStringList ScannerSourceNames();
