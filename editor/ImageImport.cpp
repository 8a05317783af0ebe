#include "editor/ImageImport.h"

#include <QFile>
#include <functional>

#include "editor/Project.h"
#include "imaging/Conversions.h"
#include "imaging/JpegCodec.h"
#include "imaging/TempJpeg.h"
#include "imaging/TiffReader.h"
#include "imaging/qt/PictureLoader.h"

const std::vector<TFileFilter>& ImportFilters() {
  static const std::vector<TFileFilter> filters{
      {"Alle (*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf, *.tif, *.tiff)",
       "*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf; *.tif; *.tiff"},
      {"CompuServe GIF Image (*.gif)", "*.gif"},
      {"JPEG-Grafikdatei (*.jpg)", "*.jpg"},
      {"JPEG-Grafikdatei (*.jpeg)", "*.jpeg"},
      {"Bitmaps (*.bmp)", "*.bmp"},
      {"Symbole (*.ico)", "*.ico"},
      {"Erweiterte Metadateien (*.emf)", "*.emf"},
      {"Metadateien (*.wmf)", "*.wmf"},
      {"Tiff", "*.tif; *.tiff"},
  };
  return filters;
}

void ImportImageFiles(Project& project, TDialogs& dialogs, const QString& folder, bool proMode) {
  ImportImageFileList(project, dialogs.OpenFiles(TFileDialog::OpenPicture, ImportFilters()), folder,
                      proMode);
}

void ImportImageFileList(Project& project, const QStringList& files, const QString& folder,
                         bool proMode) {
  const Project::TStepScope step(project, Project::tr("Load Images"));
  for (const QString& path : files) ImportImageFile(project, path, folder, proMode);
}

namespace {

// The page size is checked before the pool grows, so a bad "Width:" or "Height:" adds
// neither a pool entry nor a page.
void CheckPageSize(const Project& project, bool proMode) {
  if (proMode) return;
  project.Options().HeightValue();
  project.Options().WidthValue();
}

void PlaceOnNewPage(Project& project, int entry, bool proMode) {
  if (proMode) return;
  project.PlaceOnNewPage(entry);
}

bool IsTiff(const QString& path) {
  const QString extension = PictureFileExtension(path);
  return extension == ".tif" || extension == ".tiff";
}

}  // namespace

namespace {

// Each picture of the file goes through "temp.jpg" into the pool; `check` runs before and
// `place` after, with the new entry.
void ImportPictures(Project& project, const QString& path, const QString& folder,
                    const std::function<void()>& check, const std::function<void(int)>& place) {
  const std::vector<TBitmap> pictures = LoadPictureFile(path);
  const std::string compression = project.Options().Compression.toStdString();
  for (const TBitmap& picture : pictures) {
    check();
    StoreAsTempJpeg(picture, QFile::encodeName(folder).toStdString(), compression);
    place(project.AddPoolImage(folder));
  }
}

}  // namespace

void ImportImageFile(Project& project, const QString& path, const QString& folder, bool proMode) {
  ImportPictures(
      project, path, folder, [&] { CheckPageSize(project, proMode); },
      [&](int entry) { PlaceOnNewPage(project, entry, proMode); });
}

void ImportImageFilesOnPage(Project& project, const QStringList& files, const QString& folder,
                            int page) {
  project.Page(page);  // a bad page imports nothing
  const Project::TStepScope step(project, Project::tr("Load Images"));
  for (const QString& path : files) {
    ImportPictures(
        project, path, folder, [] {}, [&](int entry) { project.PlacePoolImage(entry, page); });
  }
}

std::vector<TJPEGImage> EncodeImageFile(const QString& path, const std::string& compression) {
  const int quality = JpegQualityOf(compression);
  std::vector<TJPEGImage> encoded;
  if (IsTiff(path)) {
    ReadTiffPages(QFile::encodeName(path).toStdString(),
                  [&](TBitmap&& page) { encoded.push_back(EncodeJpeg(page, quality)); });
    return encoded;
  }
  for (const TBitmap& picture : LoadPictureFile(path)) {
    encoded.push_back(EncodeJpeg(picture, quality));
  }
  return encoded;
}

void AddEncodedPictures(Project& project, std::vector<TJPEGImage> pictures, bool proMode) {
  for (TJPEGImage& picture : pictures) {
    CheckPageSize(project, proMode);
    PlaceOnNewPage(project, project.AddPoolPicture(std::move(picture)), proMode);
  }
}
