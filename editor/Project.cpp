#include "editor/Project.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <string>

#include "editor/Dialogs.h"
#include "editor/IntegerText.h"
#include "editor/Rounding.h"
#include "imaging/JpegCodec.h"

namespace {

constexpr int kFrameExtra = 30;  // the frame is this much higher than its page

template <typename Records>
void CheckIndex(const Records& records, int index) {
  if (index < 0 || index >= static_cast<int>(records.size())) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
}

template <typename Records>
void CheckSelection(const Records& records, int index) {
  if (index != -1) CheckIndex(records, index);
}

// A screen rectangle at zoom n from one at zoom o, each value scaled on its own.
QRect Rescaled(const QRect& r, int n, int o) {
  return {ScaleRound(r.x(), n, o), ScaleRound(r.y(), n, o), ScaleRound(r.width(), n, o),
          ScaleRound(r.height(), n, o)};
}

// The bounds of a picture placed on a surface: its pixel size at the zoom, then fitted into
// the surface when the picture's own pixel size exceeds the surface's screen size.
QSize PlacedSize(int pictureWidth, int pictureHeight, QSize surface, int zoom, bool stretch) {
  if (stretch) return surface;
  int w = ScaleRound(pictureWidth, zoom, 100);
  int h = ScaleRound(pictureHeight, zoom, 100);
  if (pictureWidth > surface.width() || pictureHeight > surface.height()) {
    const double rw = static_cast<double>(w) / surface.width();
    const double rh = static_cast<double>(h) / surface.height();
    if (rh < rw) {
      h = RoundHalfEven(static_cast<double>(int64_t{surface.width()} * h) / w);
      w = surface.width();
    } else {
      w = RoundHalfEven(static_cast<double>(int64_t{surface.height()} * w) / h);
      h = surface.height();
    }
  }
  return {w, h};
}

QString WithExtension(const QString& fileName, const QString& extension) {
  return QFileInfo(fileName).fileName().contains(u'.') ? fileName : fileName + extension;
}

std::string LocalPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace

Project::Project(const TOptions& options, QObject* parent) : QObject(parent), options_(options) {}

const PageRecord& Project::Page(int index) const {
  CheckIndex(pages_, index);
  return pages_[index];
}

PageRecord& Project::PageAt(int index) {
  CheckIndex(pages_, index);
  return pages_[index];
}

const PlacedImageRecord& Project::Image(int index) const {
  CheckIndex(images_, index);
  return images_[index];
}

const TextLabelRecord& Project::Label(int index) const {
  CheckIndex(labels_, index);
  return labels_[index];
}

const PoolEntry& Project::Pool(int index) const {
  CheckIndex(pool_, index);
  return pool_[index];
}

void Project::SetCurrentPage(int page) {
  CheckSelection(pages_, page);
  currentPage_ = page;
  emit SelectionChanged();
}

void Project::SetCurrentImage(int image) {
  CheckSelection(images_, image);
  currentImage_ = image;
  emit SelectionChanged();
}

void Project::SetCurrentLabel(int label) {
  CheckSelection(labels_, label);
  currentLabel_ = label;
  emit SelectionChanged();
}

void Project::SetInitialZoom(int zoom) {
  if (zoom < 1) throw Exception("The zoom must be a whole number above 0");
  if (!pages_.empty() || !images_.empty() || !labels_.empty()) {
    throw Exception("The zoom of a project with pages changes only through ChangeZoom");
  }
  zoom_ = zoom;
  emit ZoomChanged(zoom_);
}

int Project::ScreenFromPage(int pageUnits) const {
  return ScaleRound(pageUnits, zoom_, 100);
}
int Project::PageFromScreen(int screen) const {
  return ScaleRound(screen, 100, zoom_);
}

int Project::AlivePageCount() const {
  return static_cast<int>(std::count_if(pages_.begin(), pages_.end(),
                                        [](const PageRecord& page) { return page.Alive; }));
}

// --- Pages -------------------------------------------------------------------------------

void Project::CreatePage() {
  const int height = options_.HeightValue();
  const int width = options_.WidthValue();
  PageRecord page;
  page.Surface = QSize(ScreenFromPage(width), ScreenFromPage(height));
  page.FrameHeight = page.Surface.height() + kFrameExtra;
  page.Position = static_cast<int>(pagePositions_.size());
  pages_.push_back(page);
  currentPage_ = PageCount() - 1;
  RefillPagePositions();
  emit PageAdded(currentPage_);
  emit SelectionChanged();
}

void Project::RefillPagePositions() {
  pagePositions_.clear();
  for (const PageRecord& page : pages_) {
    if (page.Alive) pagePositions_.append(QString::number(pagePositions_.size()));
  }
  emit PagePositionsChanged();
}

void Project::PositionWalk(const std::function<void(int position, int page)>& step) {
  for (PageRecord& page : pages_) page.Visited = false;
  const int count = PageCount();
  int p = 0;
  while (p < count) {
    int j = 0;
    while (j < count && (pages_[j].Position != p || pages_[j].Visited)) ++j;
    if (j == count) {
      ++p;
    } else {
      pages_[j].Visited = true;
    }
    step(p, j < count && pages_[j].Alive ? j : -1);
  }
}

std::vector<int> Project::DocumentOrder() {
  std::vector<int> order;
  PositionWalk([&order](int, int page) {
    if (page >= 0) order.push_back(page);
  });
  return order;
}

void Project::ChangePagePosition(int n) {
  if (currentPage_ == -1) return;
  const int o = pages_[currentPage_].Position;
  if (n == o) return;
  if (n < 0 || n >= AlivePageCount()) {
    throw Exception("List index out of bounds (" + std::to_string(n) + ")");
  }
  for (PageRecord& page : pages_) {
    if (n < o && page.Position >= n && page.Position < o) ++page.Position;
    if (n > o && page.Position > o && page.Position <= n) --page.Position;
  }
  pages_[currentPage_].Position = n;
  emit PageOrderChanged();
}

void Project::DeletePage() {
  if (currentPage_ == -1) return;
  const int deleted = currentPage_;
  PageRecord& page = pages_[deleted];
  page.Alive = false;
  for (PageRecord& other : pages_) {
    if (other.Position > page.Position) --other.Position;
  }
  currentPage_ = -1;
  RefillPagePositions();
  emit PageChanged(deleted);
  emit PageOrderChanged();
  emit SelectionChanged();
}

void Project::SetPageColour(int page, const QColor& colour) {
  PageAt(page).Colour = colour;
  emit PageChanged(page);
}

// --- Placed images -----------------------------------------------------------------------

void Project::PlaceImage(const TProjectPicture& picture, int page) {
  const PageRecord& surface = Page(page);
  if (picture.Empty()) throw Exception("There is no picture to place");
  const QSize size =
      PlacedSize(picture.Width(), picture.Height(), surface.Surface, zoom_, options_.Stretch);
  images_.push_back({page, picture, QRect(QPoint(0, 0), size), true});
  currentImage_ = ImageCount() - 1;
  emit ImageAdded(currentImage_);
  emit SelectionChanged();
}

void Project::DeleteImage() {
  if (currentImage_ == -1) return;
  const int deleted = currentImage_;
  images_[deleted].Alive = false;
  currentImage_ = -1;
  emit ImageChanged(deleted);
  emit SelectionChanged();
}

void Project::RotateImage() {
  if (currentImage_ == -1) return;
  PlacedImageRecord& image = images_[currentImage_];
  image.Picture = image.Picture.RotatedClockwise();
  emit ImageChanged(currentImage_);
}

void Project::SetImageBounds(int image, const QRect& bounds) {
  CheckIndex(images_, image);
  images_[image].Bounds = bounds;
  emit ImageChanged(image);
}

void Project::MoveImage(int image, int dx, int dy) {
  CheckIndex(images_, image);
  images_[image].Bounds.translate(dx, dy);
  emit ImageChanged(image);
}

// --- Text labels -------------------------------------------------------------------------

void Project::ResizeLabel(TextLabelRecord& label) {
  label.Bounds.setSize(MeasureLabel(label.Caption, label.Font));
}

TLabelFieldValues Project::AddTextLabel(int page, const QString& text, const QString& leftText,
                                        const QString& topText, const TFont& font) {
  CheckIndex(pages_, page);
  const int top = topText.isEmpty() ? 0 : ScreenFromPage(StrToInt(topText));
  const int left = leftText.isEmpty() ? 0 : ScreenFromPage(StrToInt(leftText));
  const QSize initial = MeasureLabel(text, InitialLabelFont());
  const TLabelFieldValues fields{PageFromScreen(initial.width()), PageFromScreen(initial.height())};

  TextLabelRecord label{page, text, font, QRect(left, top, 0, 0), true};
  label.Font.Height = ScreenFromPage(font.Height);
  ResizeLabel(label);
  labels_.push_back(label);
  currentLabel_ = LabelCount() - 1;
  emit LabelAdded(currentLabel_);
  emit SelectionChanged();
  return fields;
}

void Project::DeleteTextLabel() {
  if (currentLabel_ == -1) return;
  labels_[currentLabel_].Alive = false;
  emit LabelChanged(currentLabel_);
}

void Project::SetLabelCaption(int label, const QString& caption) {
  CheckIndex(labels_, label);
  labels_[label].Caption = caption;
  ResizeLabel(labels_[label]);
  emit LabelChanged(label);
}

void Project::SetLabelFont(int label, const TFont& font) {
  CheckIndex(labels_, label);
  labels_[label].Font = font;
  ResizeLabel(labels_[label]);
  emit LabelChanged(label);
}

void Project::SetLabelBounds(int label, const QRect& bounds) {
  CheckIndex(labels_, label);
  labels_[label].Bounds = bounds;
  emit LabelChanged(label);
}

void Project::MoveLabel(int label, int dx, int dy) {
  CheckIndex(labels_, label);
  labels_[label].Bounds.translate(dx, dy);
  emit LabelChanged(label);
}

// --- Whole project -----------------------------------------------------------------------

void Project::ChangeZoom(int n) {
  if (n < 1) throw Exception("The zoom must be a whole number above 0");
  const int o = zoom_;
  // Everything is computed on copies first, so a value out of range changes nothing.
  std::vector<PlacedImageRecord> images = images_;
  for (PlacedImageRecord& image : images) image.Bounds = Rescaled(image.Bounds, n, o);
  std::vector<PageRecord> pages = pages_;
  // The page size is read for the pages, so without any a bad "Width:" or "Height:" is not
  // an error here.
  if (!pages.empty()) {
    const int width = options_.WidthValue();
    const int height = options_.HeightValue();
    const QSize surface(ScaleRound(width, n, 100), ScaleRound(height, n, 100));
    for (PageRecord& page : pages) {
      page.Surface = surface;
      page.FrameHeight = surface.height() + kFrameExtra;
    }
  }
  std::vector<TextLabelRecord> labels = labels_;
  for (TextLabelRecord& label : labels) {
    label.Bounds = Rescaled(label.Bounds, n, o);
    // The new cell height is the label's height scaled once; the label then fits its text.
    label.Font.Height = label.Bounds.height();
    ResizeLabel(label);
  }
  zoom_ = n;
  images_ = std::move(images);
  pages_ = std::move(pages);
  labels_ = std::move(labels);
  emit ZoomChanged(zoom_);
}

void Project::ClearProject() {
  labels_.clear();
  images_.clear();
  pages_.clear();
  currentPage_ = currentImage_ = currentLabel_ = -1;
  RefillPagePositions();
  emit Cleared();
  emit SelectionChanged();
}

// --- Image pool --------------------------------------------------------------------------

int Project::AddPoolImage(const QString& folder) {
  TProjectPicture picture(ReadJpegFile(LocalPath(folder + "temp.jpg")));
  pool_.push_back({std::move(picture), true});
  emit PoolEntryAdded(PoolCount() - 1);
  return PoolCount() - 1;
}

int Project::AddPoolPicture(TJPEGImage jpeg) {
  if (jpeg.Empty()) throw Exception("Cannot add an empty picture to the image pool");
  pool_.push_back({TProjectPicture(TPicture(std::move(jpeg))), true});
  emit PoolEntryAdded(PoolCount() - 1);
  return PoolCount() - 1;
}

int Project::AppendPoolEntry() {
  pool_.push_back({TProjectPicture(), true});
  emit PoolEntryAdded(PoolCount() - 1);
  return PoolCount() - 1;
}

void Project::LoadPoolPicture(int entry, const QString& folder) {
  CheckIndex(pool_, entry);
  pool_[entry].Picture = TProjectPicture(ReadJpegFile(LocalPath(folder + "temp.jpg")));
  emit PoolEntryChanged(entry);
}

void Project::Deletefromlist(int entry) {
  CheckIndex(pool_, entry);
  pool_[entry].Alive = false;
  emit PoolEntryChanged(entry);
}

void Project::OnRotate(int entry) {
  CheckIndex(pool_, entry);
  pool_[entry].Picture = pool_[entry].Picture.RotatedClockwise();
  emit PoolEntryChanged(entry);
}

void Project::OnUp(int entry, TDialogs& dialogs, const QString& noPageMessage) {
  CheckIndex(pool_, entry);
  if (currentPage_ == -1) {
    dialogs.ShowMessage(noPageMessage);
    return;
  }
  if (!pool_[entry].Picture.Empty()) PlaceImage(pool_[entry].Picture, currentPage_);
}

void Project::SaveImageas(int entry, TDialogs& dialogs) {
  CheckIndex(pool_, entry);
  const TProjectPicture& picture = pool_[entry].Picture;
  if (picture.Empty()) return;  // a scan that delivered nothing
  QString fileName;
  if (!dialogs.SaveFile(TFileDialog::SavePicture, {{"jpg", "*.jpg"}}, fileName)) return;
  fileName = WithExtension(fileName, ".jpg");
  const TJPEGImage* loaded = picture.Source().Jpeg();
  const TJPEGImage jpeg =
      loaded && picture.QuarterTurns() == 0
          ? *loaded
          : EncodeJpeg(picture.ToBitmap(), JpegQualityOf(options_.Compression.toStdString()));
  QSaveFile file(fileName);
  const auto size = static_cast<qint64>(jpeg.Data.size());
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(jpeg.Data.data()), size) != size || !file.commit()) {
    throw Exception("Cannot create file \"" + fileName.toStdString() + "\". " +
                    file.errorString().toStdString());
  }
}

void Project::PlaceAllImages() {
  for (int e = 0; e < PoolCount(); ++e) {
    if (!pool_[e].Alive || pool_[e].Picture.Empty()) continue;
    CreatePage();
    PlaceImage(pool_[e].Picture, currentPage_);
  }
}
