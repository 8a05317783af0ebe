/*
 * Carries out the changes to a project's pages, images, labels, zoom and pool as QUndoCommands
 * that can run, be taken back and run again. The base class wraps a derived Apply and Revert in
 * redo and undo and keeps the selection from both sides of the change. Commands reach the
 * project's private records through the base's accessors and emit the project's signals once the
 * records are changed. TProjectStep bundles commands into one undo entry. Records are known by
 * index and appended ones are popped on undo, so undo has to run in the exact reverse order of the
 * changes.
 */
#include "editor/ProjectCommands.h"

#include <QCoreApplication>
#include <QJsonArray>

#include "editor/Project.h"
#include "editor/RecordJson.h"
#include "editor/Rounding.h"

namespace {

constexpr int kFrameExtra = 30;  // the frame is this much higher than its page

// Translation happens while a command is being constructed, so an entry already on the stack keeps
// the language it was made in. The context is the fixed string "Project", which the translation
// files have to match.
QString Named(const char* text) {
  return QCoreApplication::translate("Project", text);
}

// A screen rectangle at zoom n from one at zoom o, each value scaled on its own.
QRect Rescaled(const QRect& r, int n, int o) {
  // From zoom 20 to zoom 50, a rectangle at (40, 10) sized 30 × 60 becomes (100, 25) sized 75 ×
  // 150. Position and size are rounded separately, so a right or bottom edge may land a pixel away
  // from where scaling the edge itself would put it.
  return {ScaleRound(r.x(), n, o), ScaleRound(r.y(), n, o), ScaleRound(r.width(), n, o),
          ScaleRound(r.height(), n, o)};
}

// QRect::setSize keeps the top-left corner, so the label grows or shrinks to the right and
// downwards. A size the user set is overwritten, which is why commands that refit an existing
// label save its bounds first.
void FitLabel(TextLabelRecord& label) {
  label.Bounds.setSize(MeasureLabel(label.Caption, label.Font));
}

// Takes one position per record, dead pages included, in record order; the index alone ties a
// position to its page.
std::vector<int> PositionsOf(const std::vector<PageRecord>& pages) {
  std::vector<int> positions;
  positions.reserve(pages.size());
  for (const PageRecord& page : pages) positions.push_back(page.Position);
  return positions;
}

// Needs as many positions as there are pages, since no bound is checked here. That holds because
// undo runs in reverse order: pages appended after the positions were taken have been popped again
// by now.
void RestorePositions(std::vector<PageRecord>& pages, const std::vector<int>& positions) {
  for (size_t i = 0; i < pages.size(); ++i) pages[i].Position = positions[i];
}

// Gives -1 for an empty container; the cast comes before the subtraction so that the unsigned size
// cannot wrap around.
template <typename Records>
int LastIndex(const Records& records) {
  return static_cast<int>(records.size()) - 1;
}

}  // namespace

// --- The command frame -------------------------------------------------------------------

TProjectCommand::TProjectCommand(Project& project, const char* operation, const QString& text)
    : QUndoCommand(text), project_(project), operation_(operation) {}

// Uses the untranslated operation name, so the description does not depend on the language as the
// undo text does.
QJsonObject TProjectCommand::Description() const {
  return {{"Operation", QString::fromLatin1(operation_)}, {"Parameters", Parameters()}};
}

// By default a command takes in no successor and so gets its own place in a step. Bounds and move
// commands override this.
bool TProjectCommand::Absorb(const TProjectCommand&) {
  return false;
}

void TProjectCommand::redo() {
  // QUndoStack::push() calls redo() itself. For a command whose change is already in the records,
  // applied_ swallows that one call; without it a move by 5 would end up as a move by 10.
  if (applied_) {
    applied_ = false;
    return;
  }
  // On the first run Apply sets the selection itself, and the states before and after are recorded
  // around it. If Apply throws, ranOnce_ stays false and after_ is not taken.
  if (!ranOnce_) {
    before_ = Selection();
    Apply();
    after_ = Selection();
    ranOnce_ = true;
    return;
  }
  // On a repeat, Apply may leave parts of the selection alone that the user has changed since, so
  // the recorded selection is put back afterwards.
  Apply();
  Select(after_);
}

// The records come back first, because the old selection may name a record that exists or is alive
// only after Revert. Revert implementations can therefore leave the final selection, and its
// signal, to this method.
void TProjectCommand::undo() {
  Revert();
  Select(before_);
}

TProjectCommand::TSelection TProjectCommand::Selection() const {
  return {CurrentPage(), CurrentImage(), CurrentLabel()};
}

void TProjectCommand::Select(const TSelection& selection) {
  CurrentPage() = selection.Page;
  CurrentImage() = selection.Image;
  CurrentLabel() = selection.Label;
  // Emitted once all three indices are set, so a listener never sees a mix of old and new
  // selection.
  emit project_.SelectionChanged();
}

// Project befriends only TProjectCommand, and C++ friendship is not inherited, so derived commands
// reach the private members through these accessors. They hand out references to the live
// containers; a reference to a single record does not survive a push_back that reallocates.
std::vector<PageRecord>& TProjectCommand::Pages() const {
  return project_.pages_;
}
std::vector<PlacedImageRecord>& TProjectCommand::Images() const {
  return project_.images_;
}
std::vector<TextLabelRecord>& TProjectCommand::Labels() const {
  return project_.labels_;
}
std::vector<PoolEntry>& TProjectCommand::PoolEntries() const {
  return project_.pool_;
}
int& TProjectCommand::CurrentPage() const {
  return project_.currentPage_;
}
int& TProjectCommand::CurrentImage() const {
  return project_.currentImage_;
}
int& TProjectCommand::CurrentLabel() const {
  return project_.currentLabel_;
}
int& TProjectCommand::Zoom() const {
  return project_.zoom_;
}

// --- Steps -------------------------------------------------------------------------------

TProjectStep::TProjectStep(Project& project, const QString& name, int series)
    : TProjectCommand(project, "Step", name), name_(name), series_(series) {
  // Taken at construction, so a step has to be created before the first of its commands runs;
  // otherwise undo would return to a selection from the middle of the step.
  before_ = Selection();
}

// Qt calls mergeWith only when two neighbouring commands have the same id and it is not -1. All
// series share one id, so mergeWith has to compare the series numbers itself.
int TProjectStep::id() const {
  constexpr int kSeriesStep = 1;
  return series_ != 0 ? kSeriesStep : -1;
}

bool TProjectStep::mergeWith(const QUndoCommand* other) {
  const auto* later = dynamic_cast<const TProjectStep*>(other);
  if (later == nullptr || series_ == 0 || later->series_ != series_) return false;
  // Qt deletes the later step after a merge and passes it as const, so its commands are shared
  // with this step instead of moved out. They go behind the existing ones, keeping the order in
  // which they ran.
  steps_.insert(steps_.end(), later->steps_.begin(), later->steps_.end());
  // before_ stays that of the first step, so one undo spans the whole series: steps going from
  // selection A to B and from B to C join into one from A to C.
  after_ = later->after_;
  return true;
}

// The step's commands ran one by one, so the step never passes through the first-run branch of
// redo(). Setting ranOnce_ here sends a later redo down the repeat path, which replays the
// commands and then selects after_.
void TProjectStep::Close() {
  after_ = Selection();
  ranOnce_ = true;
}

TProjectStep::~TProjectStep() = default;

QJsonObject TProjectStep::Parameters() const {
  QJsonArray steps;
  for (const auto& step : steps_) steps.append(step->Description());
  return {{"Name", name_}, {"Steps", steps}};
}

void TProjectStep::Add(std::unique_ptr<TProjectCommand> command) {
  // Only the newest command is asked, so a different command in between stops the joining and the
  // order of effects is kept. An absorbed command is dropped; its change is already in the records
  // and its predecessor now repeats both.
  if (!steps_.empty() && steps_.back()->Absorb(*command)) return;
  steps_.push_back(std::move(command));
}

void TProjectStep::Apply() {
  // Goes through each command's redo(), not its Apply, so that every command finds the selection
  // it left behind the first time.
  for (const auto& step : steps_) step->redo();
}

void TProjectStep::Revert() {
  // Backwards, because a command can only be reverted from the state it left. A page created
  // before an image was placed on it must go after the image.
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) (*step)->undo();
}

// --- Pages -------------------------------------------------------------------------------

TCreatePageCommand::TCreatePageCommand(Project& project, int width, int height)
    : TProjectCommand(project, "CreatePage", Named("Create Page")),
      width_(width),
      height_(height) {}

QJsonObject TCreatePageCommand::Parameters() const {
  return {{"Width", width_}, {"Height", height_}};
}

void TCreatePageCommand::Apply() {
  PageRecord page;
  // The size is given at 100 percent: 1000 × 1400 at zoom 20 gives a surface of 200 × 280 and a
  // frame height of 310.
  page.Surface = QSize(ScaleRound(width_, Zoom(), 100), ScaleRound(height_, Zoom(), 100));
  page.FrameHeight = page.Surface.height() + kFrameExtra;
  // The position list has one entry per alive page, so its size is the next free position. This
  // relies on the list being refilled after every change in the number of alive pages.
  page.Position = static_cast<int>(project_.PagePositions().size());
  Pages().push_back(page);
  CurrentPage() = LastIndex(Pages());
  project_.RefillPagePositions();
  emit project_.PageAdded(CurrentPage());
  emit project_.SelectionChanged();
}

void TCreatePageCommand::Revert() {
  const int removed = LastIndex(Pages());
  Pages().pop_back();
  // Cleared before the signals so that no listener finds the popped page as the current one;
  // undo() then selects the earlier page.
  CurrentPage() = -1;
  project_.RefillPagePositions();
  emit project_.PageRemoved(removed);
  emit project_.PageOrderChanged();
}

TChangePagePositionCommand::TChangePagePositionCommand(Project& project, int page, int position)
    : TProjectCommand(project, "ChangePagePosition", Named("Move Page")),
      page_(page),
      position_(position) {}

QJsonObject TChangePagePositionCommand::Parameters() const {
  return {{"Page", page_}, {"Position", position_}};
}

void TChangePagePositionCommand::Apply() {
  // This before_ is the class's own list of positions and hides the selection of the same name in
  // the base class.
  before_ = PositionsOf(Pages());
  const int o = Pages()[static_cast<size_t>(page_)].Position;
  const int n = position_;
  // Only the pages between the two places shift by one. Moving from 4 to 1 raises positions 1 to
  // 3; moving from 1 to 4 lowers 2 to 4. The moved page, at o, matches neither test and gets its
  // new position after the loop.
  for (PageRecord& page : Pages()) {
    if (n < o && page.Position >= n && page.Position < o) ++page.Position;
    if (n > o && page.Position > o && page.Position <= n) --page.Position;
  }
  Pages()[static_cast<size_t>(page_)].Position = n;
  emit project_.PageOrderChanged();
}

void TChangePagePositionCommand::Revert() {
  RestorePositions(Pages(), before_);
  emit project_.PageOrderChanged();
}

TDeletePageCommand::TDeletePageCommand(Project& project, int page)
    : TProjectCommand(project, "DeletePage", Named("Delete Page")), page_(page) {}

QJsonObject TDeletePageCommand::Parameters() const {
  return {{"Page", page_}};
}

void TDeletePageCommand::Apply() {
  // Saved for all pages, because the gap closed below cannot be reopened by counting: the dead
  // page keeps its position and may then share it with an alive one.
  before_ = PositionsOf(Pages());
  PageRecord& deleted = Pages()[static_cast<size_t>(page_)];
  wasAlive_ = deleted.Alive;
  // The record stays in place, so the indices held by images, labels and other commands remain
  // valid.
  deleted.Alive = false;
  for (PageRecord& other : Pages()) {
    // With positions 0, 1 and 2, deleting the page at 1 leaves 0, 1 (dead) and 1. The deleted
    // page's own position is not above itself, so the value compared against stays fixed
    // throughout the loop.
    if (other.Position > deleted.Position) --other.Position;
  }
  CurrentPage() = -1;
  project_.RefillPagePositions();
  emit project_.PageChanged(page_);
  emit project_.PageOrderChanged();
  emit project_.SelectionChanged();
}

void TDeletePageCommand::Revert() {
  RestorePositions(Pages(), before_);
  Pages()[static_cast<size_t>(page_)].Alive = wasAlive_;
  // Has to follow the restored Alive flag, as the list counts alive pages only.
  project_.RefillPagePositions();
  emit project_.PageChanged(page_);
  emit project_.PageOrderChanged();
}

TSetPageColourCommand::TSetPageColourCommand(Project& project, int page, const QColor& colour)
    : TProjectCommand(project, "SetPageColour", Named("Page Colour")),
      page_(page),
      colour_(colour) {}

QJsonObject TSetPageColourCommand::Parameters() const {
  return {{"Page", page_}, {"Colour", colour_.name(QColor::HexArgb)}};
}

void TSetPageColourCommand::Apply() {
  QColor& colour = Pages()[static_cast<size_t>(page_)].Colour;
  // Read again on every run, so undo returns to the colour found just before the latest redo.
  before_ = colour;
  colour = colour_;
  emit project_.PageChanged(page_);
}

void TSetPageColourCommand::Revert() {
  Pages()[static_cast<size_t>(page_)].Colour = before_;
  emit project_.PageChanged(page_);
}

// --- Placed images -----------------------------------------------------------------------

TPlaceImageCommand::TPlaceImageCommand(Project& project, int page, const TProjectPicture& picture,
                                       int entry, const QRect& bounds)
    : TProjectCommand(project, "PlaceImage", Named("Place Image")),
      page_(page),
      picture_(picture),
      entry_(entry),
      bounds_(bounds) {}

QJsonObject TPlaceImageCommand::Parameters() const {
  return {{"Page", page_},
          {"PoolEntry", entry_},
          {"QuarterTurns", picture_.QuarterTurns()},
          {"Bounds", RectJson(bounds_)}};
}

void TPlaceImageCommand::Apply() {
  // Works from the command's own copy of the picture, so a redo does not depend on the pool entry;
  // entry_ serves only the description.
  Images().push_back({page_, picture_, bounds_, true});
  CurrentImage() = LastIndex(Images());
  emit project_.ImageAdded(CurrentImage());
  emit project_.SelectionChanged();
}

void TPlaceImageCommand::Revert() {
  const int removed = LastIndex(Images());
  // The image placed by this command is the last record again, since everything appended later has
  // already been undone.
  Images().pop_back();
  emit project_.ImageRemoved(removed);
}

TDeleteImageCommand::TDeleteImageCommand(Project& project, int image)
    : TProjectCommand(project, "DeleteImage", Named("Delete Image")), image_(image) {}

QJsonObject TDeleteImageCommand::Parameters() const {
  return {{"Image", image_}};
}

void TDeleteImageCommand::Apply() {
  bool& alive = Images()[static_cast<size_t>(image_)].Alive;
  wasAlive_ = alive;
  alive = false;
  // Only a selection of this very image is dropped; another selected image stays selected.
  if (CurrentImage() == image_) CurrentImage() = -1;
  emit project_.ImageChanged(image_);
  emit project_.SelectionChanged();
}

void TDeleteImageCommand::Revert() {
  Images()[static_cast<size_t>(image_)].Alive = wasAlive_;
  emit project_.ImageChanged(image_);
}

TRotateImageCommand::TRotateImageCommand(Project& project, int image)
    : TProjectCommand(project, "RotateImage", Named("Rotate Image")), image_(image) {}

QJsonObject TRotateImageCommand::Parameters() const {
  return {{"Image", image_}};
}

void TRotateImageCommand::Apply() {
  TProjectPicture& picture = Images()[static_cast<size_t>(image_)].Picture;
  // Undo puts the kept picture back instead of turning three more times. Bounds are left alone, so
  // the turned picture keeps the rectangle of the old one.
  before_ = picture;
  picture = picture.RotatedClockwise();
  emit project_.ImageChanged(image_);
}

void TRotateImageCommand::Revert() {
  Images()[static_cast<size_t>(image_)].Picture = before_;
  emit project_.ImageChanged(image_);
}

// --- Text labels -------------------------------------------------------------------------

TAddTextLabelCommand::TAddTextLabelCommand(Project& project, int page, const QString& caption,
                                           QPoint at, const TFont& font)
    : TProjectCommand(project, "AddTextLabel", Named("Add Text")),
      page_(page),
      caption_(caption),
      at_(at),
      font_(font) {}

QJsonObject TAddTextLabelCommand::Parameters() const {
  return {{"Page", page_},
          {"Caption", caption_},
          {"Left", at_.x()},
          {"Top", at_.y()},
          {"Font", FontJson(font_)}};
}

void TAddTextLabelCommand::Apply() {
  // Starts with an empty size at the wanted corner; FitLabel then measures the caption. The
  // position is used as given, without scaling, so it has to be in the units of the record's
  // bounds.
  TextLabelRecord label{page_, caption_, font_, QRect(at_, QSize(0, 0)), true};
  FitLabel(label);
  Labels().push_back(label);
  CurrentLabel() = LastIndex(Labels());
  emit project_.LabelAdded(CurrentLabel());
  emit project_.SelectionChanged();
}

void TAddTextLabelCommand::Revert() {
  const int removed = LastIndex(Labels());
  Labels().pop_back();
  emit project_.LabelRemoved(removed);
}

TDeleteTextLabelCommand::TDeleteTextLabelCommand(Project& project, int label)
    : TProjectCommand(project, "DeleteTextLabel", Named("Delete Text")), label_(label) {}

QJsonObject TDeleteTextLabelCommand::Parameters() const {
  return {{"Label", label_}};
}

void TDeleteTextLabelCommand::Apply() {
  bool& alive = Labels()[static_cast<size_t>(label_)].Alive;
  wasAlive_ = alive;
  // The label keeps its record and CurrentLabel is not touched, so the selection may name a dead
  // label afterwards.
  alive = false;
  emit project_.LabelChanged(label_);
}

void TDeleteTextLabelCommand::Revert() {
  Labels()[static_cast<size_t>(label_)].Alive = wasAlive_;
  emit project_.LabelChanged(label_);
}

TSetLabelCaptionCommand::TSetLabelCaptionCommand(Project& project, int label,
                                                 const QString& caption)
    : TProjectCommand(project, "SetLabelCaption", Named("Edit Text")),
      label_(label),
      caption_(caption) {}

QJsonObject TSetLabelCaptionCommand::Parameters() const {
  return {{"Label", label_}, {"Caption", caption_}};
}

void TSetLabelCaptionCommand::Apply() {
  TextLabelRecord& label = Labels()[static_cast<size_t>(label_)];
  beforeCaption_ = label.Caption;
  // Refitting replaces the size, and measuring the old caption again would not bring back one set
  // by hand, so undo needs the bounds as well as the caption.
  beforeBounds_ = label.Bounds;
  label.Caption = caption_;
  FitLabel(label);
  emit project_.LabelChanged(label_);
}

void TSetLabelCaptionCommand::Revert() {
  TextLabelRecord& label = Labels()[static_cast<size_t>(label_)];
  label.Caption = beforeCaption_;
  label.Bounds = beforeBounds_;
  emit project_.LabelChanged(label_);
}

TSetLabelFontCommand::TSetLabelFontCommand(Project& project, int label, const TFont& font)
    : TProjectCommand(project, "SetLabelFont", Named("Text Font")), label_(label), font_(font) {}

QJsonObject TSetLabelFontCommand::Parameters() const {
  return {{"Label", label_}, {"Font", FontJson(font_)}};
}

void TSetLabelFontCommand::Apply() {
  TextLabelRecord& label = Labels()[static_cast<size_t>(label_)];
  beforeFont_ = label.Font;
  // Kept for the same reason as with a caption change: the new font refits the label and loses a
  // size set by hand.
  beforeBounds_ = label.Bounds;
  label.Font = font_;
  FitLabel(label);
  emit project_.LabelChanged(label_);
}

void TSetLabelFontCommand::Revert() {
  TextLabelRecord& label = Labels()[static_cast<size_t>(label_)];
  label.Font = beforeFont_;
  label.Bounds = beforeBounds_;
  emit project_.LabelChanged(label_);
}

// --- Bounds of placed images and text labels ----------------------------------------------

namespace {

const char* ItemKey(TItemKind kind) {
  return kind == TItemKind::Image ? "Image" : "Label";
}

}  // namespace

// Lets one bounds command and one move command serve images and labels alike. The index is not
// checked here; it must be valid for the container that the kind selects.
QRect& TProjectCommand::BoundsOf(TItemKind kind, int item) const {
  const auto index = static_cast<size_t>(item);
  return kind == TItemKind::Image ? Images()[index].Bounds : Labels()[index].Bounds;
}

void TProjectCommand::ItemChanged(TItemKind kind, int item) const {
  if (kind == TItemKind::Image) {
    emit project_.ImageChanged(item);
  } else {
    emit project_.LabelChanged(item);
  }
}

TSetItemBoundsCommand::TSetItemBoundsCommand(Project& project, const char* operation,
                                             const QString& text, TItemKind kind, int item,
                                             const QRect& bounds)
    : TProjectCommand(project, operation, text), kind_(kind), item_(item), bounds_(bounds) {}

QJsonObject TSetItemBoundsCommand::Parameters() const {
  return {{ItemKey(kind_), item_}, {"Bounds", RectJson(bounds_)}};
}

// Takes over only the target and keeps before_. Resizing from width 10 to 20 and then to 30
// becomes one command that undoes straight to 10.
bool TSetItemBoundsCommand::Absorb(const TProjectCommand& later) {
  const auto* same = dynamic_cast<const TSetItemBoundsCommand*>(&later);
  // The cast accepts image and label commands alike, so kind and index both have to match: image 2
  // and label 2 are different items.
  if (same == nullptr || same->kind_ != kind_ || same->item_ != item_) return false;
  bounds_ = same->bounds_;
  return true;
}

void TSetItemBoundsCommand::Apply() {
  QRect& bounds = BoundsOf(kind_, item_);
  before_ = bounds;
  bounds = bounds_;
  ItemChanged(kind_, item_);
}

void TSetItemBoundsCommand::Revert() {
  BoundsOf(kind_, item_) = before_;
  ItemChanged(kind_, item_);
}

TMoveItemCommand::TMoveItemCommand(Project& project, const char* operation, const QString& text,
                                   TItemKind kind, int item, int dx, int dy)
    : TProjectCommand(project, operation, text), kind_(kind), item_(item), dx_(dx), dy_(dy) {}

QJsonObject TMoveItemCommand::Parameters() const {
  return {{ItemKey(kind_), item_}, {"Dx", dx_}, {"Dy", dy_}};
}

bool TMoveItemCommand::Absorb(const TProjectCommand& later) {
  const auto* same = dynamic_cast<const TMoveItemCommand*>(&later);
  if (same == nullptr || same->kind_ != kind_ || same->item_ != item_) return false;
  // Offsets add up: (3, 0) followed by (2, 1) becomes (5, 1), which redo applies and undo
  // subtracts in one go.
  dx_ += same->dx_;
  dy_ += same->dy_;
  return true;
}

void TMoveItemCommand::Apply() {
  BoundsOf(kind_, item_).translate(dx_, dy_);
  ItemChanged(kind_, item_);
}

void TMoveItemCommand::Revert() {
  // Integer offsets reverse exactly, so no earlier bounds need to be kept.
  BoundsOf(kind_, item_).translate(-dx_, -dy_);
  ItemChanged(kind_, item_);
}

TSetImageBoundsCommand::TSetImageBoundsCommand(Project& project, int image, const QRect& bounds)
    : TSetItemBoundsCommand(project, "SetImageBounds", Named("Resize Image"), TItemKind::Image,
                            image, bounds) {}

TMoveImageCommand::TMoveImageCommand(Project& project, int image, int dx, int dy)
    : TMoveItemCommand(project, "MoveImage", Named("Move Image"), TItemKind::Image, image, dx, dy) {
}

TSetLabelBoundsCommand::TSetLabelBoundsCommand(Project& project, int label, const QRect& bounds)
    : TSetItemBoundsCommand(project, "SetLabelBounds", Named("Resize Text"), TItemKind::Label,
                            label, bounds) {}

TMoveLabelCommand::TMoveLabelCommand(Project& project, int label, int dx, int dy)
    : TMoveItemCommand(project, "MoveLabel", Named("Move Text"), TItemKind::Label, label, dx, dy) {}

// --- Whole project -----------------------------------------------------------------------

TChangeZoomCommand::TChangeZoomCommand(Project& project, int zoom, QSize pageSize)
    : TProjectCommand(project, "ChangeZoom", Named("Zoom")), zoom_(zoom), pageSize_(pageSize) {}

QJsonObject TChangeZoomCommand::Parameters() const {
  return {{"Zoom", zoom_}, {"Width", pageSize_.width()}, {"Height", pageSize_.height()}};
}

// Rescaling rounds, so undo restores the records as they were instead of scaling back.
void TChangeZoomCommand::Apply() {
  const int n = zoom_;
  const int o = Zoom();
  beforeZoom_ = o;
  // Whole containers are copied, dead records included. The pool is left out, as zooming does not
  // change it.
  beforePages_ = Pages();
  beforeImages_ = Images();
  beforeLabels_ = Labels();
  for (PlacedImageRecord& image : Images()) image.Bounds = Rescaled(image.Bounds, n, o);
  // Pages are sized from the given page size at 100 percent, not from their old surface, so all of
  // them end up equally large. A size of 1000 × 1400 at zoom 50 gives 500 × 700.
  const QSize surface(ScaleRound(pageSize_.width(), n, 100),
                      ScaleRound(pageSize_.height(), n, 100));
  for (PageRecord& page : Pages()) {
    page.Surface = surface;
    page.FrameHeight = surface.height() + kFrameExtra;
  }
  for (TextLabelRecord& label : Labels()) {
    // A label 16 high at zoom 20 scales to 40 at zoom 50, and 40 becomes its font height. Of the
    // scaled rectangle only the corner survives, because fitting replaces the size.
    label.Bounds = Rescaled(label.Bounds, n, o);
    // The new cell height is the label's height scaled once; the label then fits its text.
    label.Font.Height = label.Bounds.height();
    FitLabel(label);
  }
  Zoom() = n;
  emit project_.ZoomChanged(n);
}

void TChangeZoomCommand::Revert() {
  Zoom() = beforeZoom_;
  // Copied back rather than moved, which also restores positions and Alive flags; the number of
  // alive pages is the same, so the position list needs no refill.
  Pages() = beforePages_;
  Images() = beforeImages_;
  Labels() = beforeLabels_;
  emit project_.ZoomChanged(beforeZoom_);
}

TClearProjectCommand::TClearProjectCommand(Project& project)
    : TProjectCommand(project, "ClearProject", Named("New")) {}

QJsonObject TClearProjectCommand::Parameters() const {
  return {};
}

void TClearProjectCommand::Apply() {
  // These are the command's own members. The records move in here on clearing and back on undo, so
  // they exist in one place at a time and nothing is copied.
  pages_ = std::move(Pages());
  images_ = std::move(Images());
  labels_ = std::move(Labels());
  // A moved-from vector is valid but its content is unspecified; clear() makes it certainly empty
  // before the list is refilled and the signals go out.
  Pages().clear();
  Images().clear();
  Labels().clear();
  CurrentPage() = CurrentImage() = CurrentLabel() = -1;
  project_.RefillPagePositions();
  emit project_.Cleared();
  emit project_.SelectionChanged();
}

// The views learn of the records again as if each had just been added, in index order.
void TClearProjectCommand::Revert() {
  Pages() = std::move(pages_);
  Images() = std::move(images_);
  Labels() = std::move(labels_);
  // All records and the position list are back before the first signal, so a listener can already
  // look up any page while handling an image.
  project_.RefillPagePositions();
  for (int page = 0; page < project_.PageCount(); ++page) emit project_.PageAdded(page);
  for (int image = 0; image < project_.ImageCount(); ++image) emit project_.ImageAdded(image);
  for (int label = 0; label < project_.LabelCount(); ++label) emit project_.LabelAdded(label);
  // Pages were announced by index, which after a move differs from document order, so the stacking
  // has to be settled at the end.
  emit project_.PageOrderChanged();
}

// --- Image pool --------------------------------------------------------------------------

TDeletefromlistCommand::TDeletefromlistCommand(Project& project, int entry)
    : TProjectCommand(project, "Deletefromlist", Named("Remove Pool Image")), entry_(entry) {}

QJsonObject TDeletefromlistCommand::Parameters() const {
  return {{"Entry", entry_}};
}

void TDeletefromlistCommand::Apply() {
  bool& alive = PoolEntries()[static_cast<size_t>(entry_)].Alive;
  wasAlive_ = alive;
  // The entry is only marked dead and keeps its index. Images already placed from it hold their
  // own picture and stay as they are.
  alive = false;
  emit project_.PoolEntryChanged(entry_);
}

void TDeletefromlistCommand::Revert() {
  PoolEntries()[static_cast<size_t>(entry_)].Alive = wasAlive_;
  emit project_.PoolEntryChanged(entry_);
}

TOnRotateCommand::TOnRotateCommand(Project& project, int entry)
    : TProjectCommand(project, "OnRotate", Named("Rotate Pool Image")), entry_(entry) {}

QJsonObject TOnRotateCommand::Parameters() const {
  return {{"Entry", entry_}};
}

void TOnRotateCommand::Apply() {
  TProjectPicture& picture = PoolEntries()[static_cast<size_t>(entry_)].Picture;
  // Only this entry's picture is kept, not the pool: entries may have been added since, and those
  // must survive an undo.
  before_ = picture;
  picture = picture.RotatedClockwise();
  emit project_.PoolEntryChanged(entry_);
}

void TOnRotateCommand::Revert() {
  PoolEntries()[static_cast<size_t>(entry_)].Picture = before_;
  emit project_.PoolEntryChanged(entry_);
}
