#include "editor/ImageImport.h"

#include <QFile>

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

void ImportImageFile(Project& project, const QString& path, const QString& folder, bool proMode) {
  const std::vector<TBitmap> pictures = LoadPictureFile(path);
  const std::string compression = project.Options().Compression.toStdString();
  for (const TBitmap& picture : pictures) {
    CheckPageSize(project, proMode);
    StoreAsTempJpeg(picture, QFile::encodeName(folder).toStdString(), compression);
    PlaceOnNewPage(project, project.AddPoolImage(folder), proMode);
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
