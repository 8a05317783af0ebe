#pragma once
// The import of image files into the project: every file is decoded, stored as "temp.jpg"
// at the options' compression and added to the image pool; outside Pro-Mode each image also
// gets a new page of its own.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "editor/Dialogs.h"
#include "imaging/Picture.h"

class Project;

// The filter list of the picture open dialog, the first entry shown at first.
const std::vector<TFileFilter>& ImportFilters();

// Asks for files in the picture open dialog and imports them in the dialog's order; nothing
// when it is cancelled. The first file that fails ends the command with its Exception (the
// caller shows it); the files before it stay imported, the ones after it are not read. The
// pages that were left out (ImportImageFile's list) are told in one message at the end,
// before the error of a failing file reaches the caller.
void ImportImageFiles(Project& project, TDialogs& dialogs, const QString& folder, bool proMode);
// Imports the files in order and places every picture on `page` (at its top-left corner, as
// the images window's place button does), in Pro-Mode too; one undo step. Throws as
// ImportImageFiles does and tells left-out pages through `dialogs` as it does.
void ImportImageFilesOnPage(Project& project, const QStringList& files, const QString& folder,
                            int page, TDialogs& dialogs);

// Imports the files given, in order, as ImportImageFiles imports the files chosen in the
// dialog (the files given on the program's command line at start-up, files dropped on the
// windows); one undo step. Left-out pages are told through `dialogs`.
void ImportImageFileList(Project& project, const QStringList& files, const QString& folder,
                         bool proMode, TDialogs& dialogs);

// Imports one file: one pool entry per picture in it (every page of a multi-page TIFF, in
// order, read and stored one page at a time), each followed by a new page holding it unless
// proMode. "temp.jpg" in `folder` (ending with "/") is the intermediate file. A page of a
// multi-page TIFF that does not read is left out and named in the returned list ("Page 2 of
// 'scan.tif' was not imported: " + reason); the other pages are imported. Throws Exception
// when the file (or every page of it) cannot be read, the compression or the page size is
// not an integer, or "temp.jpg" cannot be written; no pool entry or page is added for the
// picture that failed.
QStringList ImportImageFile(Project& project, const QString& path, const QString& folder,
                            bool proMode);

// The road of the batch tool, whose "temp.jpg" stays in memory so that runs side by side never
// share it, in two halves:
// EncodeImageFile reads the file and encodes each of its pictures (every page of a multi-page
// TIFF, in order) as "temp.jpg" would hold it, at the quality of `compression`. It touches no
// project and may run on several threads at once; a TIFF is encoded page by page as it is
// read, so only one decoded page is held at a time. Throws Exception as ImportImageFile does,
// and for any page of a TIFF that does not read ("page 2: " + reason): nothing is left out.
std::vector<TJPEGImage> EncodeImageFile(const QString& path, const std::string& compression);
// AddEncodedPictures then adds them as ImportImageFile adds a file's pictures: one pool entry
// each, followed by a new page holding it unless proMode. Throws Exception when the page size
// is not an integer, adding nothing for the picture that failed.
void AddEncodedPictures(Project& project, std::vector<TJPEGImage> pictures, bool proMode);

// The desktop import in two halves, so that files are read on worker threads and the project
// grows on its own thread in file order (TImportRun).
// Where the pictures of an import go: each on a new page of its own unless ProMode, or all
// placed on the alive page `Page` when it is >= 0.
struct TImportPlace {
  bool ProMode = false;
  int Page = -1;
};
// A file's pictures as the pool takes them (JpegFromData of "temp.jpg"'s bytes, checked
// decodable) and the TIFF pages left out, as ImportImageFile names them.
struct TImportedFile {
  std::vector<TJPEGImage> Pictures;
  QStringList LeftOut;
};
// ReadImportFile reads and encodes the file at JPEG `quality` (JpegQualityOf's result); it
// touches no project and may run on several threads at once. Throws Exception as
// ImportImageFile does for a file that cannot be read.
TImportedFile ReadImportFile(const QString& path, int quality);
// AddImportedFile then adds the pictures as ImportImageFile adds them: for each, the page
// size is checked (new pages only), "temp.jpg" in `folder` is written, a pool entry added and
// the picture placed. Throws as ImportImageFile does, adding nothing for the picture that
// failed.
void AddImportedFile(Project& project, TImportedFile file, const QString& folder,
                     const TImportPlace& place);
