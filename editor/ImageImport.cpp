#include "editor/ImageImport.h"

#include <QFile>
#include <QFileInfo>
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
      {"PNG (*.png)", "*.png"},
      {"WebP (*.webp)", "*.webp"},
      {"Portable Anymap (*.pbm;*.pgm;*.ppm;*.pnm)", "*.pbm;*.pgm;*.ppm;*.pnm"},
      {"JPEG 2000 (*.jp2;*.j2k)", "*.jp2;*.j2k"},
  };
  return filters;
}

namespace {

// Collects the pages an import leaves out and tells them in one message at its end, also when
// a later file ends the command with an error.
class TLeftOutPages {
 public:
  explicit TLeftOutPages(TDialogs& dialogs) : dialogs_(dialogs) {}
  ~TLeftOutPages() {
    if (!pages_.isEmpty()) dialogs_.ShowMessage(pages_.join("\n"));
  }
  TLeftOutPages(const TLeftOutPages&) = delete;
  TLeftOutPages& operator=(const TLeftOutPages&) = delete;
  void operator+=(const QStringList& pages) { pages_ += pages; }

 private:
  TDialogs& dialogs_;
  QStringList pages_;
};

}  // namespace

void ImportImageFiles(Project& project, TDialogs& dialogs, const QString& folder, bool proMode) {
  ImportImageFileList(project, dialogs.OpenFiles(TFileDialog::OpenPicture, ImportFilters()), folder,
                      proMode, dialogs);
}

void ImportImageFileList(Project& project, const QStringList& files, const QString& folder,
                         bool proMode, TDialogs& dialogs) {
  const Project::TStepScope step(project, Project::tr("Load Images"));
  TLeftOutPages leftOut(dialogs);
  for (const QString& path : files) leftOut += ImportImageFile(project, path, folder, proMode);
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

}  // namespace

namespace {

QString LeftOutPage(const QString& fileName, int page, const std::string& reason) {
  return "Page " + QString::number(page) + " of '" + fileName +
         "' was not imported: " + QString::fromStdString(reason);
}

// Hands each picture of the file to `add`, in order. A TIFF goes page by page, so that only
// one decoded page is held at a time; the pages of it that do not read are left out and
// returned.
QStringList ForEachPicture(const QString& path, const std::function<void(const TBitmap&)>& add) {
  QStringList leftOut;
  if (!ReadsAsTiffPages(path)) {
    for (const TBitmap& picture : LoadPictureFile(path)) add(picture);
    return leftOut;
  }
  const QString name = QFileInfo(path).fileName();
  ReadTiffPages(
      QFile::encodeName(path).toStdString(), [&](TBitmap&& page) { add(page); },
      [&](int page, const std::string& reason) {
        leftOut += LeftOutPage(name, page, reason);
      });
  return leftOut;
}

// Each picture of the file goes through "temp.jpg" into the pool; `check` runs before and
// `place` after, with the new entry; the TIFF pages left out are returned.
QStringList ImportPictures(Project& project, const QString& path, const QString& folder,
                           const std::function<void()>& check,
                           const std::function<void(int)>& place) {
  const std::string compression = project.Options().Compression.toStdString();
  const std::string folderName = QFile::encodeName(folder).toStdString();
  const auto add = [&](const TBitmap& picture) {
    check();
    StoreAsTempJpeg(picture, folderName, compression);
    place(project.AddPoolImage(folder));
  };
  return ForEachPicture(path, add);
}

}  // namespace

QStringList ImportImageFile(Project& project, const QString& path, const QString& folder,
                            bool proMode) {
  return ImportPictures(
      project, path, folder, [&] { CheckPageSize(project, proMode); },
      [&](int entry) { PlaceOnNewPage(project, entry, proMode); });
}

void ImportImageFilesOnPage(Project& project, const QStringList& files, const QString& folder,
                            int page, TDialogs& dialogs) {
  project.Page(page);  // a bad page imports nothing
  const Project::TStepScope step(project, Project::tr("Load Images"));
  TLeftOutPages leftOut(dialogs);
  for (const QString& path : files) {
    leftOut += ImportPictures(
        project, path, folder, [] {}, [&](int entry) { project.PlacePoolImage(entry, page); });
  }
}

std::vector<TJPEGImage> EncodeImageFile(const QString& path, const std::string& compression) {
  const int quality = JpegQualityOf(compression);
  std::vector<TJPEGImage> encoded;
  if (ReadsAsTiffPages(path)) {
    ReadTiffPages(
        QFile::encodeName(path).toStdString(),
        [&](TBitmap&& page) { encoded.push_back(EncodeJpeg(page, quality)); }, FailOnBadTiffPage);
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

TImportedFile ReadImportFile(const QString& path, int quality) {
  TImportedFile file;
  const auto add = [&](const TBitmap& picture) {
    file.Pictures.push_back(JpegFromData(EncodeJpeg(picture, quality).Data));
  };
  file.LeftOut = ForEachPicture(path, add);
  return file;
}

void AddImportedFile(Project& project, TImportedFile file, const QString& folder,
                     const TImportPlace& place) {
  const std::string tempJpeg = QFile::encodeName(folder).toStdString() + "temp.jpg";
  for (TJPEGImage& picture : file.Pictures) {
    if (place.Page < 0) CheckPageSize(project, place.ProMode);
    WriteJpegFile(picture, tempJpeg);
    const int entry = project.AddPoolPicture(std::move(picture));
    if (place.Page >= 0) {
      project.PlacePoolImage(entry, place.Page);
    } else {
      PlaceOnNewPage(project, entry, place.ProMode);
    }
  }
}
