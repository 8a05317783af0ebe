/*
 * Holds a project's pages, placed images, text labels and picture pool as lists of records
 * addressed by index, and changes them. Most edits check their arguments, then build a command
 * that goes through Run, which applies it and puts it on the undo stack or into the open step.
 * Selection, pool additions and Restore change the lists or fields directly and leave no undo
 * entry. Deleted records stay in their lists with Alive false, so loops must test that flag.
 * Bounds are kept in screen pixels at the current zoom, and signals tell the views what changed.
 */
#include "editor/Project.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <limits>
#include <string>

#include "editor/Dialogs.h"
#include "editor/IntegerText.h"
#include "editor/ProjectCommands.h"
#include "editor/Rounding.h"
#include "editor/SessionStore.h"
#include "imaging/JpegCodec.h"

namespace {

// Callers run this before building a command, so a bad index throws with the project and its undo
// history untouched.
template <typename Records>
void CheckIndex(const Records& records, int index) {
  if (index < 0 || index >= static_cast<int>(records.size())) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
}

// -1 stands for "nothing selected" and is accepted as it is.
template <typename Records>
void CheckSelection(const Records& records, int index) {
  if (index != -1) CheckIndex(records, index);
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
    // The side that overshoots more sets the scale and the other follows in proportion. A 2000 x
    // 1000 picture at zoom 50 is 1000 x 500; on a 500 x 700 surface rw is 2 and rh about 0.71, so
    // the result is 500 x 250.
    if (rh < rw) {
      // Widened before multiplying, since the product of two pixel sizes can exceed an int.
      h = RoundHalfEven(static_cast<double>(int64_t{surface.width()} * h) / w);
      w = surface.width();
    } else {
      w = RoundHalfEven(static_cast<double>(int64_t{surface.height()} * w) / h);
      h = surface.height();
    }
  }
  return {w, h};
}

// Any dot in the last path component counts as an extension, while dots in folder names do not:
// "a.b/scan" gets the extension added, "scan.old" stays as it is.
QString WithExtension(const QString& fileName, const QString& extension) {
  return QFileInfo(fileName).fileName().contains(u'.') ? fileName : fileName + extension;
}

std::string LocalPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace

// Moves to the nearest ladder value strictly beyond the zoom, which itself need not be on the
// ladder: from 110, in gives 125 and out gives 100. Past the ends it doubles or halves, so 400
// becomes 800 and 5 becomes 2. It does not go below 1, and a zoom too large to double without
// overflow is returned unchanged.
int SteppedZoom(int zoom, bool in) {
  static constexpr int kLadder[] = {5,  10,  15,  20,  25,  33,  50, 67,
                                    75, 100, 125, 150, 200, 300, 400};
  if (in) {
    const auto* above = std::upper_bound(std::begin(kLadder), std::end(kLadder), zoom);
    if (above != std::end(kLadder)) return *above;
    return zoom > std::numeric_limits<int>::max() / 2 ? zoom : zoom * 2;
  }
  const auto* below = std::lower_bound(std::begin(kLadder), std::end(kLadder), zoom);
  return below != std::begin(kLadder) ? *(below - 1) : std::max(1, zoom / 2);
}

Project::Project(const TOptions& options, QObject* parent) : QObject(parent), options_(options) {}

Project::~Project() = default;

const PageRecord& Project::Page(int index) const {
  CheckIndex(pages_, index);
  // The reference points into the list itself, so do not hold it, or one from the three getters
  // below, across a call that can grow or replace that list.
  return pages_[static_cast<size_t>(index)];
}

const PlacedImageRecord& Project::Image(int index) const {
  CheckIndex(images_, index);
  return images_[static_cast<size_t>(index)];
}

const TextLabelRecord& Project::Label(int index) const {
  CheckIndex(labels_, index);
  return labels_[static_cast<size_t>(index)];
}

const PoolEntry& Project::Pool(int index) const {
  CheckIndex(pool_, index);
  return pool_[static_cast<size_t>(index)];
}

// Selecting is not an undoable edit. The signal is sent even when the same page is selected again;
// the image and label setters work alike.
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
  // Records hold bounds measured at the current zoom, so changing the number alone would misplace
  // them. Deleted records count here too, since they remain in the lists.
  if (!pages_.empty() || !images_.empty() || !labels_.empty()) {
    throw Exception("The zoom of a project with pages changes only through ChangeZoom");
  }
  zoom_ = zoom;
  emit ZoomChanged(zoom_);
}

// At zoom 50, 300 page units are 150 screen pixels. Results are whole numbers, so converting there
// and back can lose units.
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

// --- Undo --------------------------------------------------------------------------------

void Project::Run(std::unique_ptr<TProjectCommand> command) {
  // Applied before it is stored: if redo() throws, the command is destroyed and no undo entry
  // appears. Within a step this also lets later commands build on the effect of earlier ones.
  command->redo();
  if (openStep_) {
    openStep_->Add(std::move(command));
    return;
  }
  // Must come before push, because QUndoStack::push calls redo() on the command it receives, and
  // this one has already been applied.
  command->MarkApplied();
  undoStack_.push(command.release());
}

// Steps nest by counting. Only the outermost call creates the step, so the name and series of
// inner calls are ignored and all their commands land in one undo entry.
void Project::BeginStep(const QString& name, int series) {
  if (stepDepth_++ == 0) openStep_ = std::make_unique<TProjectStep>(*this, name, series);
}

void Project::EndStep() {
  // A call at depth 0 is ignored, which covers the EndStep calls still due after CloseSteps has
  // ended the step early.
  if (stepDepth_ == 0 || --stepDepth_ > 0) return;
  // Moving the step out clears openStep_, so the next Run goes to the stack again.
  std::unique_ptr<TProjectStep> step = std::move(openStep_);
  // A step in which nothing was done leaves no entry to undo.
  if (step->Empty()) return;
  step->Close();
  step->MarkApplied();
  undoStack_.push(step.release());
}

void Project::CloseSteps() {
  if (stepDepth_ == 0) return;
  // Drops the inner levels, so that the single EndStep below closes the outermost step.
  stepDepth_ = 1;
  EndStep();
}

void Project::Undo() {
  // An open step has to reach the stack first; otherwise undo would revert an older entry while
  // the step's changes were still applied.
  CloseSteps();
  undoStack_.undo();
}

void Project::Redo() {
  CloseSteps();
  undoStack_.redo();
}

// --- Pages -------------------------------------------------------------------------------

void Project::CreatePage() {
  // Both sizes are read before the command exists, so a bad size text throws with nothing changed.
  const int height = options_.HeightValue();
  const int width = options_.WidthValue();
  Run(std::make_unique<TCreatePageCommand>(*this, width, height));
}

void Project::RefillPagePositions() {
  pagePositions_.clear();
  for (const PageRecord& page : pages_) {
    // The list's own size supplies the next number, so three pages with one deleted give "0" and
    // "1".
    if (page.Alive) pagePositions_.append(QString::number(pagePositions_.size()));
  }
  emit PagePositionsChanged();
}

// Visits pages by rising Position, and pages sharing a position by index. Each turn either visits
// one page or, when none is left at p, moves p on; both call step, the latter with page -1. Two
// alive pages at positions 0 and 1 give (0, 0), (1, -1), (1, 1), (2, -1). Deleted pages are
// visited too but reported as -1. The callback must not add or remove pages, as the count is taken
// once.
void Project::PositionWalk(const std::function<void(int position, int page)>& step) {
  // The walk keeps its marks in the records themselves, so two walks over one project must not
  // overlap.
  for (PageRecord& page : pages_) page.Visited = false;
  const int count = PageCount();
  int p = 0;
  while (p < count) {
    int j = 0;
    while (j < count &&
           (pages_[static_cast<size_t>(j)].Position != p || pages_[static_cast<size_t>(j)].Visited)) {
      ++j;
    }
    if (j == count) {
      ++p;
    } else {
      // Without this mark the search would find the same page again and p would never advance.
      pages_[static_cast<size_t>(j)].Visited = true;
    }
    step(p, j < count && pages_[static_cast<size_t>(j)].Alive ? j : -1);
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
  // Tested before the range, so the page's own position is accepted as a quiet no-op.
  if (n == pages_[static_cast<size_t>(currentPage_)].Position) return;
  // Positions run over alive pages only: with five records of which two are deleted, 0 to 2 are
  // accepted.
  if (n < 0 || n >= AlivePageCount()) {
    throw Exception("List index out of bounds (" + std::to_string(n) + ")");
  }
  Run(std::make_unique<TChangePagePositionCommand>(*this, currentPage_, n));
}

void Project::DeletePage() {
  if (currentPage_ == -1) return;
  Run(std::make_unique<TDeletePageCommand>(*this, currentPage_));
}

void Project::SetPageColour(int page, const QColor& colour) {
  CheckIndex(pages_, page);
  Run(std::make_unique<TSetPageColourCommand>(*this, page, colour));
}

// --- Placed images -----------------------------------------------------------------------

void Project::PlacePicture(const TProjectPicture& picture, int page, int entry) {
  // Fetched first because Page throws on a bad index, before anything is measured or run.
  const PageRecord& surface = Page(page);
  if (picture.Empty()) throw Exception("There is no picture to place");
  const QSize size =
      PlacedSize(picture.Width(), picture.Height(), surface.Surface, zoom_, options_.Stretch);
  Run(std::make_unique<TPlaceImageCommand>(*this, page, picture, entry, QRect(QPoint(0, 0), size)));
}

void Project::PlaceImage(const TProjectPicture& picture, int page) {
  // -1 records that the picture does not come from a pool entry.
  PlacePicture(picture, page, -1);
}

void Project::PlacePoolImage(int entry, int page) {
  PlacePicture(Pool(entry).Picture, page, entry);
}

void Project::PlaceOnNewPage(int entry) {
  // Checked before the step opens, so a bad entry does not leave a new page behind.
  CheckIndex(pool_, entry);
  const TStepScope step(*this, tr("Place Image"));
  CreatePage();
  // Relies on CreatePage having made the new page the current one. Both commands sit in one step,
  // so a single undo removes page and image together.
  PlacePoolImage(entry, currentPage_);
}

void Project::DeleteImage() {
  if (currentImage_ == -1) return;
  Run(std::make_unique<TDeleteImageCommand>(*this, currentImage_));
}

void Project::RotateImage() {
  if (currentImage_ == -1) return;
  Run(std::make_unique<TRotateImageCommand>(*this, currentImage_));
}

void Project::SetImageBounds(int image, const QRect& bounds) {
  CheckIndex(images_, image);
  Run(std::make_unique<TSetImageBoundsCommand>(*this, image, bounds));
}

void Project::MoveImage(int image, int dx, int dy) {
  CheckIndex(images_, image);
  Run(std::make_unique<TMoveImageCommand>(*this, image, dx, dy));
}

// --- Text labels -------------------------------------------------------------------------

TLabelFieldValues Project::AddTextLabel(int page, const QString& text, const QString& leftText,
                                        const QString& topText, const TFont& font) {
  CheckIndex(pages_, page);
  // The position texts are in page units, with an empty one meaning 0. They are converted before
  // Run, so a text that StrToInt rejects adds no label.
  const int top = topText.isEmpty() ? 0 : ScreenFromPage(StrToInt(topText));
  const int left = leftText.isEmpty() ? 0 : ScreenFromPage(StrToInt(leftText));
  // The returned size is measured with the initial label font, not with the font passed in, and is
  // converted to page units.
  const QSize initial = MeasureLabel(text, InitialLabelFont());
  const TLabelFieldValues fields{PageFromScreen(initial.width()), PageFromScreen(initial.height())};

  // The caller's font height is in page units, while labels are kept in screen pixels like their
  // bounds.
  TFont scaled = font;
  scaled.Height = ScreenFromPage(font.Height);
  Run(std::make_unique<TAddTextLabelCommand>(*this, page, text, QPoint(left, top), scaled));
  return fields;
}

void Project::DeleteTextLabel() {
  // The selection stays on a deleted label; deleting it again changes nothing.
  if (currentLabel_ == -1 || !labels_[static_cast<size_t>(currentLabel_)].Alive) return;
  Run(std::make_unique<TDeleteTextLabelCommand>(*this, currentLabel_));
}

void Project::SetLabelCaption(int label, const QString& caption) {
  CheckIndex(labels_, label);
  Run(std::make_unique<TSetLabelCaptionCommand>(*this, label, caption));
}

void Project::SetLabelFont(int label, const TFont& font) {
  CheckIndex(labels_, label);
  Run(std::make_unique<TSetLabelFontCommand>(*this, label, font));
}

void Project::SetLabelBounds(int label, const QRect& bounds) {
  CheckIndex(labels_, label);
  Run(std::make_unique<TSetLabelBoundsCommand>(*this, label, bounds));
}

void Project::MoveLabel(int label, int dx, int dy) {
  CheckIndex(labels_, label);
  Run(std::make_unique<TMoveLabelCommand>(*this, label, dx, dy));
}

// --- Whole project -----------------------------------------------------------------------

void Project::ChangeZoom(int n) {
  if (n < 1) throw Exception("The zoom must be a whole number above 0");
  // The page size is read for the pages, so without any a bad "Width:" or "Height:" is not
  // an error here.
  QSize pageSize;
  if (!pages_.empty()) {
    const int width = options_.WidthValue();
    const int height = options_.HeightValue();
    pageSize = QSize(width, height);
  }
  Run(std::make_unique<TChangeZoomCommand>(*this, n, pageSize));
}

void Project::ClearProject() {
  Run(std::make_unique<TClearProjectCommand>(*this));
}

std::unique_ptr<Project> Project::Snapshot(const TOptions& options) const {
  // Copies the records and the zoom they were measured at, but neither the selection nor the undo
  // history. Nothing is signalled, and the caller's options take the place of this project's own.
  auto copy = std::make_unique<Project>(options);
  copy->pages_ = pages_;
  copy->images_ = images_;
  copy->labels_ = labels_;
  copy->pool_ = pool_;
  copy->pagePositions_ = pagePositions_;
  copy->zoom_ = zoom_;
  return copy;
}

void Project::Restore(const TSessionContent& content) {
  // The lists are replaced whole, so existing records would be lost and indexes held by earlier
  // commands would point at other records.
  if (!pages_.empty() || !images_.empty() || !labels_.empty() || !pool_.empty()) {
    throw Exception("Only an empty project can take over a kept session");
  }
  // Announced before any record, so that views made by the signals below already know the zoom.
  zoom_ = content.Zoom;
  emit ZoomChanged(zoom_);
  pool_ = content.Pool;
  for (int e = 0; e < PoolCount(); ++e) emit PoolEntryAdded(e);
  // All three lists are filled before the first PageAdded, so a listener can look up images and
  // labels at once.
  pages_ = content.Pages;
  images_ = content.Images;
  labels_ = content.Labels;
  // The views are made for every record, then told which ones are deleted.
  for (int i = 0; i < PageCount(); ++i) {
    emit PageAdded(i);
    if (!pages_[static_cast<size_t>(i)].Alive) emit PageChanged(i);
  }
  for (int i = 0; i < ImageCount(); ++i) {
    emit ImageAdded(i);
    if (!images_[static_cast<size_t>(i)].Alive) emit ImageChanged(i);
  }
  for (int i = 0; i < LabelCount(); ++i) {
    emit LabelAdded(i);
    if (!labels_[static_cast<size_t>(i)].Alive) emit LabelChanged(i);
  }
  emit PageOrderChanged();
  RefillPagePositions();
  // Set directly rather than through the setters, so that one signal, sent when all three are in
  // place, covers the whole selection.
  currentPage_ = content.CurrentPage;
  currentImage_ = content.CurrentImage;
  currentLabel_ = content.CurrentLabel;
  emit SelectionChanged();
}

// --- Image pool --------------------------------------------------------------------------

int Project::AddPoolImage(const QString& folder) {
  // The folder must end with a separator, as the name is simply appended. Reading comes first, so
  // a failed read adds no entry.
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

int Project::AddPoolPicture(TBitmap bitmap) {
  if (bitmap.Empty()) throw Exception("Cannot add an empty picture to the image pool");
  pool_.push_back({TProjectPicture(TPicture(std::move(bitmap))), true});
  emit PoolEntryAdded(PoolCount() - 1);
  return PoolCount() - 1;
}

// Adds a placeholder without a picture, to be filled by LoadPoolPicture under the returned index.
// Until then OnUp, SaveImageas and PlaceAllImages pass over it.
int Project::AppendPoolEntry() {
  pool_.push_back({TProjectPicture(), true});
  emit PoolEntryAdded(PoolCount() - 1);
  return PoolCount() - 1;
}

void Project::LoadPoolPicture(int entry, const QString& folder) {
  CheckIndex(pool_, entry);
  // The new picture is complete before the assignment, so a read that throws keeps the old one and
  // sends no signal.
  pool_[static_cast<size_t>(entry)].Picture =
      TProjectPicture(ReadJpegFile(LocalPath(folder + "temp.jpg")));
  emit PoolEntryChanged(entry);
}

void Project::Deletefromlist(int entry) {
  CheckIndex(pool_, entry);
  Run(std::make_unique<TDeletefromlistCommand>(*this, entry));
}

void Project::OnRotate(int entry) {
  CheckIndex(pool_, entry);
  Run(std::make_unique<TOnRotateCommand>(*this, entry));
}

void Project::OnUp(int entry, TDialogs& dialogs, const QString& noPageMessage) {
  CheckIndex(pool_, entry);
  if (currentPage_ == -1) {
    dialogs.ShowMessage(noPageMessage);
    return;
  }
  // An empty entry is passed over quietly here, whereas PlacePicture would throw for it.
  if (!pool_[static_cast<size_t>(entry)].Picture.Empty()) PlacePoolImage(entry, currentPage_);
}

void Project::SaveImageas(int entry, TDialogs& dialogs) {
  CheckIndex(pool_, entry);
  const TProjectPicture& picture = pool_[static_cast<size_t>(entry)].Picture;
  if (picture.Empty()) return;  // a scan that delivered nothing
  QString fileName;
  if (!dialogs.SaveFile(TFileDialog::SavePicture, {{"jpg", "*.jpg"}}, fileName)) return;
  fileName = WithExtension(fileName, ".jpg");
  // An unturned JPEG is written with its original data and loses no quality. A turned picture, or
  // one not held as JPEG, is encoded anew at the quality the options give.
  const TJPEGImage* loaded = picture.Source().Jpeg();
  const TJPEGImage jpeg =
      loaded && picture.QuarterTurns() == 0
          ? *loaded
          : EncodeJpeg(picture.ToBitmap(), JpegQualityOf(options_.Compression.toStdString()));
  // QSaveFile collects the data in a temporary file and replaces the target only in commit(), so a
  // failed write leaves an existing file intact.
  QSaveFile file(fileName);
  const auto size = static_cast<qint64>(jpeg.Data.size());
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(jpeg.Data.data()), size) != size || !file.commit()) {
    throw Exception("Cannot create file \"" + fileName.toStdString() + "\". " +
                    file.errorString().toStdString());
  }
}

void Project::PlaceAllImages() {
  // One step around the loop makes the whole run a single undo entry.
  const TStepScope step(*this, tr("Place all images"));
  for (int e = 0; e < PoolCount(); ++e) {
    const PoolEntry& entry = pool_[static_cast<size_t>(e)];
    // Skipped entries get no page either: four entries, one deleted and one empty, give two new
    // pages.
    if (!entry.Alive || entry.Picture.Empty()) continue;
    CreatePage();
    PlacePoolImage(e, currentPage_);
  }
}
