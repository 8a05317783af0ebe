#pragma once
// The import of image files into the project: every file is decoded, stored as "temp.jpg"
// at the options' compression and added to the image pool; outside Pro-Mode each image also
// gets a new page of its own.
#include <QString>
#include <vector>

#include "editor/Dialogs.h"

class Project;

// The filter list of the picture open dialog, the first entry shown at first.
const std::vector<TFileFilter>& ImportFilters();

// Asks for files in the picture open dialog and imports them in the dialog's order; nothing
// when it is cancelled. The first file that fails ends the command with its Exception (the
// caller shows it); the files before it stay imported, the ones after it are not read.
void ImportImageFiles(Project& project, TDialogs& dialogs, const QString& folder, bool proMode);

// Imports one file: one pool entry per picture in it (every page of a multi-page TIFF, in
// order), each followed by a new page holding it unless proMode. "temp.jpg" in `folder`
// (ending with "/") is the intermediate file. Throws Exception when the file cannot be read,
// the compression or the page size is not an integer, or "temp.jpg" cannot be written; no
// pool entry or page is added for the picture that failed.
void ImportImageFile(Project& project, const QString& path, const QString& folder, bool proMode);
