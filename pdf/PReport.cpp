/*
 * Turns a tree of report controls into PDF pages and manages the document they go into.
 * StartDocument copies the stored properties into a new document, PrintPage adds a PDF page and
 * renders the report page onto it, and FinishDocument writes the result and releases it. Rendering
 * goes from page to panels to items, with panels turning relative bounds into page coordinates;
 * the y axis is flipped only when a position is handed to the PDF. The canvas object carries the
 * current PDF page and the unit scale along this path.
 */
#include "pdf/PReport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "pdf/FileSaving.h"
#include "pdf/PdfImages.h"

namespace {

// Per-page image names carry a number in 0 ... 65534.
constexpr uint32_t kImageNameNumbers = 65535;

// The pointer is null before the first PrintPage and after AbortDocument; drawing at such a time
// ends in this exception instead of a null access.
TPdfCanvas& ContentOf(TPRCanvas& canvas) {
  if (canvas.ContentCanvas() == nullptr) throw EPdfInvalidOperation("GetPage --the Page is nil");
  return *canvas.ContentCanvas();
}

TPRRect Moved(TPRRect rect, int32_t dx, int32_t dy) {
  return {rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy};
}

// Climbs through nested panels and stops at the first parent that is something else. The final
// cast gives null when that is not a page, and also when the chain ends, since dynamic_cast of a
// null pointer is null.
TPRPage* PageAbove(TPRWinControl* parent) {
  while (auto* panel = dynamic_cast<TPRPanel*>(parent)) parent = panel->Parent();
  return dynamic_cast<TPRPage*>(parent);
}

// Limits a 64-bit result to the int32_t range, so an oversized length stays at the limit instead
// of wrapping to the other sign.
int32_t Clamped(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---- Units ----

double TPRUnits::ToPdf(int64_t value) const {
  if (unitsPerInch_ == kPdfUnitsPerInch) return static_cast<double>(value);
  // The product is formed in double, so no fraction is cut off: at 300 units per inch, 10 becomes
  // 720 / 300 = 2.4.
  return static_cast<double>(value) * kPdfUnitsPerInch / unitsPerInch_;
}

int32_t TPRUnits::ToPdfRounded(int64_t value) const {
  if (unitsPerInch_ == kPdfUnitsPerInch) return Clamped(value);
  const auto rounded = static_cast<int64_t>(std::llround(ToPdf(value)));
  // At 300 units per inch, 1 gives 0.24, rounds to 0 and is raised to 1. Negative values are not
  // raised, so -1 becomes 0.
  return Clamped(value > 0 ? std::max<int64_t>(rounded, 1) : rounded);
}

// ---- Controls ----

TPRControl::~TPRControl() {
  // The parent's list holds plain pointers, so the entry must go before this object does. A parent
  // destroyed earlier has already set parent_ to null.
  if (parent_ != nullptr) parent_->RemoveControl(*this);
}

void TPRControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

TPRRect TPRControl::BoundsRect() const {
  return {left_, top_, left_ + width_, top_ + height_};
}

void TPRControl::SetParent(TPRWinControl* parent) {
  if (parent == parent_) return;
  // The walk starts at the new parent itself and runs to the root before anything is changed. A
  // cycle in the tree would make this loop, and the climb in PageAbove, endless.
  for (TPRControl* above = parent; above != nullptr; above = above->Parent()) {
    if (above == this) throw Exception("A control cannot have itself as its parent");
  }
  if (parent_ != nullptr) parent_->RemoveControl(*this);
  parent_ = parent;
  if (parent_ != nullptr) parent_->InsertControl(*this);
}

TPRWinControl::~TPRWinControl() {
  // Children outlive their holder. Without this reset their destructors would call RemoveControl
  // on a destroyed object.
  for (TPRControl* control : controls_) control->parent_ = nullptr;
}

bool TPRWinControl::Contains(const TPRControl& control) const {
  return std::find(controls_.begin(), controls_.end(), &control) != controls_.end();
}

// Keeps items in front of holders: with item A and panel P in the list, adding item B gives A, B,
// P, and adding panel Q then gives A, B, P, Q.
void TPRWinControl::InsertControl(TPRControl& control) {
  const auto isHolder = [](const TPRControl* c) { return dynamic_cast<const TPRWinControl*>(c); };
  // Items go after the last item, holders at the end, so the list stays in print order.
  const auto at = isHolder(&control) ? controls_.end()
                                     : std::find_if(controls_.begin(), controls_.end(), isHolder);
  controls_.insert(at, &control);
}

void TPRWinControl::RemoveControl(TPRControl& control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), &control), controls_.end());
}

// ---- Panels ----

void TPRPanel::Render(TPRCanvas& canvas, const TPRRect& rect) {
  RenderChildren(canvas, rect);
}

void TPRPanel::RenderChildren(TPRCanvas& canvas, const TPRRect& rect) {
  for (TPRControl* child : Controls()) {
    // With rect starting at 50, 40, a child at 10, 5 of size 100 x 30 gets the rectangle 60, 45,
    // 160, 75. Nested panels repeat this step, so their offsets add up.
    const TPRRect childRect = Moved(child->BoundsRect(), rect.Left, rect.Top);
    if (auto* panel = dynamic_cast<TPRPanel*>(child)) {
      panel->Render(canvas, childRect);
    } else if (auto* item = dynamic_cast<TPRItem*>(child); item != nullptr && item->Printable()) {
      // Printable is tested here for all items; TPRImage::Render does not look at it itself.
      item->Render(canvas, childRect);
    }
  }
}

TPRPage* TPRPanel::OwningPage() const {
  return PageAbove(Parent());
}

void TPRLayoutPanel::SetParent(TPRWinControl* parent) {
  // The check comes before the inherited call, so a refused parent changes nothing. Null passes
  // and detaches the panel.
  if (parent != nullptr && dynamic_cast<TPRPanel*>(parent) == nullptr &&
      dynamic_cast<TPRPage*>(parent) == nullptr) {
    throw Exception("TPRPage can not set on " + std::string(parent->ClassName()));
  }
  TPRPanel::SetParent(parent);
}

void TPRLayoutPanel::Render(TPRCanvas& canvas, const TPRRect& rect) {
  // An empty std::function throws when called, hence the tests. BeforePrint draws ahead of the
  // children, so they can paint over its output.
  if (BeforePrint) BeforePrint(*this, canvas, rect);
  RenderChildren(canvas, rect);
  if (AfterPrint) AfterPrint(*this, canvas, rect);
}

// ---- Pages ----

void TPRPage::SetMargin(int32_t& margin, int32_t value) {
  // With the default width of 596, 297 is the largest value accepted. The parameter refers to the
  // page's own field, so AlignControls already reads the new value.
  if (value == margin || value < 0 || value >= Width() / 2) return;
  margin = value;
  AlignControls();
}

void TPRPage::AlignControls() {
  for (TPRControl* child : Controls()) {
    if (child->Align() != alClient) continue;
    // A default page of 596 x 842 with margins of 32 places the child at 33, 33 with size 530 x
    // 776; the 1 and 2 account for the frame on one and on both sides.
    child->SetBounds(marginLeft_ + 1, marginTop_ + 1, Width() - marginLeft_ - marginRight_ - 2,
                     Height() - marginTop_ - marginBottom_ - 2);
  }
}

void TPRPage::Render(TPRCanvas& canvas) {
  TPdfCanvas& content = ContentOf(canvas);
  // The height is rounded exactly as DrawPicture rounds it, so the flip there matches the size
  // given to the PDF page here.
  content.SetPageHeight(canvas.Units().ToPdfRounded(Height()));
  content.SetPageWidth(canvas.Units().ToPdfRounded(Width()));
  if (OnPrintPage) OnPrintPage(*this, canvas);
  for (TPRControl* child : Controls()) {
    // A direct child's bounds are already page coordinates and need no shift.
    if (auto* panel = dynamic_cast<TPRPanel*>(child)) panel->Render(canvas, child->BoundsRect());
  }
}

// ---- Items ----

void TPRItem::SetParent(TPRWinControl* parent) {
  if (parent != nullptr && dynamic_cast<TPRPanel*>(parent) == nullptr) {
    throw Exception("this component must set on TPRPanel");
  }
  TPRControl::SetParent(parent);
}

void TPRItem::Render(TPRCanvas&, const TPRRect&) {}

TPRPage* TPRItem::OwningPage() const {
  return PageAbove(Parent());
}

// ---- Image names ----

TPRRandom& TPRRandom::Instance() {
  static TPRRandom instance;
  return instance;
}

void TPRRandom::Seed(uint32_t seed) {
  std::lock_guard lock(mutex_);
  state_ = seed;
}

void TPRRandom::Randomize() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  // Seed takes the mutex itself. Locking it here as well would deadlock, because std::mutex is not
  // recursive.
  Seed(static_cast<uint32_t>(ticks));
}

uint32_t TPRRandom::Next(uint32_t range) {
  std::lock_guard lock(mutex_);
  // The unsigned state wraps modulo 2^32, and the upper half of the 64-bit product below scales it
  // to the range. After Seed(0), Next(65534) gives 0 from state 1, then 2056 from state 134775814.
  state_ = state_ * 134775813u + 1u;
  return static_cast<uint32_t>((static_cast<uint64_t>(state_) * range) >> 32);
}

std::string NextFreeImageName(const std::string& stem, const TImageNameTaken& taken,
                              TPRRandom& random) {
  uint32_t n = random.Next(kImageNameNumbers - 1);
  // Counting on with the wrap visits each number exactly once, so the search fails only when all
  // of them are taken.
  for (uint32_t attempt = 0; attempt < kImageNameNumbers; ++attempt) {
    std::string name = stem + std::to_string(n);
    if (!taken(name)) return name;
    n = n + 1 == kImageNameNumbers ? 0 : n + 1;
  }
  throw Exception("image count over max value..");
}

std::string RandomFreeImageName(const std::string& stem, const TImageNameTaken& taken,
                                TPRRandom& random) {
  // Draws can repeat, so unlike NextFreeImageName this search may give up while a free number
  // still exists.
  for (uint32_t attempt = 0; attempt < kImageNameNumbers; ++attempt) {
    std::string name = stem + std::to_string(random.Next(kImageNameNumbers));
    if (!taken(name)) return name;
  }
  throw Exception("image count over max value..");
}

// ---- Image items ----

TPRImage::TPRImage() {
  // This reseeds the generator shared by the whole process, so a Seed call meant to make names
  // reproducible has to come after the last image item is created.
  TPRRandom::Instance().Randomize();
}

void TPRImage::AssignPicture(const TPicture& picture) {
  if (!picture.Empty() && picture.Bitmap() == nullptr) {
    throw Exception("only bitmap image is allowed.");
  }
  picture_ = picture;
}

void TPRImage::Render(TPRCanvas& canvas, const TPRRect& rect) {
  const TBitmap* bitmap = picture_.Bitmap();
  if (bitmap == nullptr || bitmap->Empty()) return;
  PrintPicture(canvas, rect, "Pdf-Bitmap", [this](const TImageNameTaken& taken) {
    return NextFreeImageName(Name(), taken, TPRRandom::Instance());
  });
}

void TPRImage::PrintPicture(TPRCanvas& canvas, const TPRRect& rect, const std::string& creatorName,
                            const TNameSearch& freeName) {
  TPdfCanvas& content = ContentOf(canvas);
  TPdfDoc& doc = *content.GetDoc();
  const auto taken = [&doc](const std::string& name) { return doc.FindXObject(name) != nullptr; };
  const std::string name = sharedImage_ ? Name() : freeName(taken);
  // A shared image is built on its first print and found by name afterwards. The name alone
  // decides: two shared items with the same Name both draw the image registered first.
  if (!sharedImage_ || !taken(name)) doc.AddImage(name, MakeImageObject(picture_, creatorName));
  DrawPicture(canvas, rect, name);
}

void TPRImage::DrawPicture(TPRCanvas& canvas, const TPRRect& rect,
                           const std::string& imageName) const {
  const TPRPage* page = OwningPage();
  if (page == nullptr) throw Exception("Render --the item is not on a TPRPage.");
  TPdfCanvas& content = ContentOf(canvas);
  const TPRUnits& units = canvas.Units();
  // Lengths and distances from the top scale; heights above the bottom edge follow from the
  // page's own PDF height, so the picture keeps its place below the top edge.
  const auto f = [&units](int64_t value) { return static_cast<float>(units.ToPdf(value)); };
  const double pageHeight = units.ToPdfRounded(page->Height());
  const auto above = [&](int64_t fromTop) {
    return static_cast<float>(pageHeight - units.ToPdf(fromTop));
  };
  if (stretch_) {
    // The PDF wants the lower edge: on a page 842 high at 72 units per inch, an item with Top 100
    // and Height 50 is drawn at y = 842 - 150 = 692.
    content.DrawXObject(f(rect.Left), above(rect.Bottom), f(Width()), f(Height()), imageName);
  } else {
    const int64_t pictureHeight = picture_.Height();
    // The first four numbers place the picture, the next four the clipping area. For the same item
    // and a picture 20 high, the picture starts at y = 722 and the clip at 692, so both share the
    // upper edge 742.
    content.DrawXObjectEx(f(rect.Left), above(rect.Top + pictureHeight), f(picture_.Width()),
                          f(pictureHeight), f(rect.Left), above(rect.Top + int64_t{Height()}),
                          f(Width()), f(Height()), imageName);
  }
}

// ---- Navigation wrappers ----

TPRDestination* TPRDestination::Wrap(TPdfDestination& destination, TPRUnits units) {
  // std::make_unique cannot reach the private constructor. The plain pointer is taken before the
  // move, which leaves wrapper empty.
  std::unique_ptr<TPRDestination> wrapper(new TPRDestination(destination, units));
  TPRDestination* result = wrapper.get();
  destination.SetCompanion(std::move(wrapper));
  return result;
}

void TPRDestination::SetPosition(int index, int32_t value) {
  switch (index) {
    case TPdfDestination::kLeft:
    case TPdfDestination::kRight:
      pdfDestination_->SetCoordinate(index, units_.ToPdfRounded(value));
      break;
    case TPdfDestination::kTop:
    case TPdfDestination::kBottom:
      // At 144 units per inch, 100 becomes 50, which on a page 842 high is stored as 792. The
      // 64-bit subtraction cannot overflow before Clamped limits it.
      pdfDestination_->SetCoordinate(
          index, Clamped(int64_t{pdfDestination_->PageHeight()} - units_.ToPdfRounded(value)));
      break;
    default:
      break;
  }
}

TPROutlineEntry* TPROutlineEntry::Wrap(TPdfOutlineEntry& entry) {
  std::unique_ptr<TPROutlineEntry> wrapper(new TPROutlineEntry(entry));
  TPROutlineEntry* result = wrapper.get();
  entry.SetCompanion(std::move(wrapper));
  return result;
}

TPROutlineEntry* TPROutlineEntry::AppendChild() {
  return Wrap(*pdfEntry_->AppendChild());
}

void TPROutlineEntry::SetDest(TPRDestination* destination) {
  // A destination belongs to its document and dies with it, so a link across documents would be
  // left dangling.
  if (destination != nullptr && destination->PdfDestination()->Doc() != pdfEntry_->Doc()) {
    throw EPdfInvalidOperation("SetDest --internal docs are not equal.");
  }
  pdfEntry_->SetDest(destination != nullptr ? destination->PdfDestination() : nullptr);
}

TPRDestination* TPROutlineEntry::GetDest() const {
  const TPdfDestination* dest = pdfEntry_->Dest();
  // The cast also gives null for a destination that was never wrapped or has a companion of
  // another type.
  return dest != nullptr ? dynamic_cast<TPRDestination*>(dest->Companion()) : nullptr;
}

TPROutlineRoot* TPROutlineRoot::Wrap(TPdfOutlineRoot& root) {
  std::unique_ptr<TPROutlineRoot> wrapper(new TPROutlineRoot(root));
  TPROutlineRoot* result = wrapper.get();
  root.SetCompanion(std::move(wrapper));
  return result;
}

// ---- Report component ----

TPReport::TPReport() : creationDate_(PdfNow()) {}

TPReport::~TPReport() {
  AbortDocument();
}

void TPReport::CheckIdle(std::string_view setter) const {
  // StartDocument copies the properties once, so a change made while a document is open would not
  // reach it.
  if (doc_) throw EPdfInvalidOperation(std::string(setter) + " --invalid operation.");
}

void TPReport::CheckOpen(std::string_view operation) const {
  if (!doc_ || !doc_->HasDocument()) {
    throw EPdfInvalidOperation(std::string(operation) + " --invalid operation.");
  }
}

void TPReport::SetAuthor(std::string value) {
  CheckIdle("SetAuthor");
  author_ = std::move(value);
}

void TPReport::SetCreationDate(TDateTime value) {
  CheckIdle("SetCreationDate");
  creationDate_ = value;
}

void TPReport::SetCreator(std::string value) {
  CheckIdle("SetCreator");
  creator_ = std::move(value);
}

void TPReport::SetKeyWords(std::string value) {
  CheckIdle("SetKeyWords");
  keywords_ = std::move(value);
}

void TPReport::SetModDate(TDateTime value) {
  CheckIdle("SetModDate");
  modDate_ = value;
}

void TPReport::SetSubject(std::string value) {
  CheckIdle("SetSubject");
  subject_ = std::move(value);
}

void TPReport::SetTitle(std::string value) {
  CheckIdle("SetTitle");
  title_ = std::move(value);
}

void TPReport::SetPageLayout(TPdfPageLayout value) {
  CheckIdle("SetPageLayout");
  pageLayout_ = value;
}

void TPReport::SetPageMode(TPdfPageMode value) {
  CheckIdle("SetPageMode");
  pageMode_ = value;
}

void TPReport::SetNonFullScreenPageMode(TPdfPageMode value) {
  CheckIdle("SetNonFullScreenPageMode");
  nonFullScreenPageMode_ = value == pmFullScreen ? pmUseNone : value;
}

void TPReport::SetUseOutlines(bool value) {
  CheckIdle("SetUseOutlines");
  useOutlines_ = value;
}

void TPReport::SetViewerPreference(TPdfViewerPreferences value) {
  CheckIdle("SetViewerPreference");
  viewerPreference_ = value;
}

void TPReport::SetPageResolution(int32_t value) {
  CheckIdle("SetPageResolution");
  if (value <= 0) throw EPdfInvalidValue("SetPageResolution --invalid value.");
  pageResolution_ = value;
}

void TPReport::StartDocument() {
  AbortDocument();
  // The new document stays in a local variable until it is fully set up. If a step throws, it is
  // released and the report is left idle, as the old document is already gone.
  auto doc = std::make_unique<TPdfDoc>();
  doc->SetUseOutlines(useOutlines_);
  // The setter for this value is not blocked by an open document; a change made then takes effect
  // at the next StartDocument.
  doc->SetCompressionMethod(compressionMethod_);
  doc->NewDocument();
  // Page images wait on disk, not in memory, until the file is written.
  if (!fileName_.empty()) doc->SetSpillFile(TSpillFile::CreateBeside(fileName_));
  TPROutlineRoot* root = useOutlines_ ? TPROutlineRoot::Wrap(*doc->GetOutlineRoot()) : nullptr;
  ApplyViewerSettings(*doc->GetRoot());
  ApplyInfo(*doc->GetInfo());
  doc_ = std::move(doc);
  outlineRoot_ = root;
  openAction_ = nullptr;
  currentPageNumber_ = 0;
  canvas_.SetUnits(TPRUnits(pageResolution_));
}

void TPReport::ApplyViewerSettings(TPdfCatalog& catalog) const {
  catalog.SetPageMode(pageMode_);
  catalog.SetPageLayout(pageLayout_);
  // The default is left out of the catalog, and so is full screen, which the setter has turned
  // into pmUseNone.
  if (nonFullScreenPageMode_ != pmUseNone) catalog.SetNonFullScreenPageMode(nonFullScreenPageMode_);
  if (!viewerPreference_.Empty()) catalog.SetViewerPreference(viewerPreference_);
}

void TPReport::ApplyInfo(TPdfInfo& info) const {
  info.SetAuthor(author_);
  info.SetCreationDate(creationDate_);
  info.SetCreator(creator_);
  info.SetKeywords(keywords_);
  info.SetModDate(modDate_);
  info.SetSubject(subject_);
  info.SetTitle(title_);
}

void TPReport::PrintPage(TPRPage& page) {
  if (!doc_) throw EPdfInvalidOperation("AddPage --current pages null.");
  doc_->AddPage();
  // Counted before rendering, so handlers called by the page see its own number.
  ++currentPageNumber_;
  // The canvas must point at the new page before Render, which throws when there is none.
  canvas_.SetContentCanvas(doc_->GetCanvas());
  page.Render(canvas_);
}

void TPReport::FinishDocument() {
  if (!doc_) throw Exception("document is null..");
  // An exception skips the AbortDocument below, which is what keeps the document open. SetFileName
  // still works then, so a later call can name another file.
  SaveFileSafely(
      fileName_, [this](std::ostream& out) { doc_->SaveToStream(out); },
      replaceExisting_ ? stReplace : stKeepExisting);
  AbortDocument();
}

void TPReport::FinishDocument(std::ostream& out) {
  if (!doc_) throw Exception("document is null..");
  doc_->SaveToStream(out);
  AbortDocument();
}

void TPReport::AbortDocument() {
  if (!doc_) return;
  // These pointers lead into the document and are cleared before it is destroyed. The page number
  // and the units keep their values until the next StartDocument.
  canvas_.SetContentCanvas(nullptr);
  outlineRoot_ = nullptr;
  openAction_ = nullptr;
  doc_.reset();
}

void TPReport::SetOpenAction(TPRDestination* destination) {
  CheckOpen("SetOpenAction");
  // The catalog is changed first, so openAction_ keeps its old value if that call throws.
  doc_->GetRoot()->SetOpenAction(destination != nullptr ? destination->PdfDestination() : nullptr);
  openAction_ = destination;
}

TPRDestination* TPReport::GetOpenAction() const {
  CheckOpen("GetOpenAction");
  return openAction_;
}

TPROutlineRoot* TPReport::GetOutlineRoot() const {
  CheckOpen("GetOutlineRoot");
  // The wrapper exists only if outlines were switched on when the document was started.
  if (outlineRoot_ == nullptr) throw EPdfInvalidOperation("GetOutlineRoot --invalid operation.");
  return outlineRoot_;
}

TPRDestination* TPReport::CreateDestination() {
  CheckOpen("CreateDestination");
  TPRDestination* destination = TPRDestination::Wrap(*doc_->NewDestination(), canvas_.Units());
  // The negative value lies above the top edge: at 72 units per inch on a page 842 high, it is
  // stored as 842 + 10 = 852.
  destination->SetPosition(TPdfDestination::kTop, -10);
  destination->SetZoom(1);
  return destination;
}
