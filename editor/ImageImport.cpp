#include "editor/ImageImport.h"

#include <QFile>

#include "editor/Project.h"
#include "imaging/TempJpeg.h"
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
  const QStringList files = dialogs.OpenFiles(TFileDialog::OpenPicture, ImportFilters());
  for (const QString& path : files) ImportImageFile(project, path, folder, proMode);
}

void ImportImageFile(Project& project, const QString& path, const QString& folder, bool proMode) {
  const std::vector<TBitmap> pictures = LoadPictureFile(path);
  const std::string compression = project.Options().Compression.toStdString();
  for (const TBitmap& picture : pictures) {
    // The page size is checked before the pool grows, so a bad "Width:" or "Height:" adds
    // neither a pool entry nor a page.
    if (!proMode) {
      project.Options().HeightValue();
      project.Options().WidthValue();
    }
    StoreAsTempJpeg(picture, QFile::encodeName(folder).toStdString(), compression);
    const int entry = project.AddPoolImage(folder);
    if (!proMode) {
      project.CreatePage();
      project.PlaceImage(project.Pool(entry).Picture, project.CurrentPage());
    }
  }
}
