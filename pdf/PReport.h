#pragma once
// The report layer: report pages (a tree of panels and image items with integer bounds) and
// the report component that prints them, one PDF page each, into a document it owns.
//
// Report coordinates grow downwards from the top-left corner of the page; one unit is
// 1/PageResolution inch, so at the default of 72 one unit is one PDF unit and every number
// reaches the PDF unchanged. Every vertical position is flipped against the page height on
// its way into the PDF. Pages, panels and items are plain objects: whoever creates one owns it, the parent
// link is not owning, and destroying an object detaches it from its parent and its children.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/Picture.h"
#include "pdf/PdfDoc.h"

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

// A rectangle in page coordinates (right and bottom exclusive).
struct TPRRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  friend bool operator==(const TPRRect&, const TPRRect&) = default;
};

// Report units per inch of the default: one report unit is one PDF unit.
inline constexpr int32_t kPdfUnitsPerInch = 72;

// Converts report lengths into PDF units for a page resolution in units per inch (above 0).
class TPRUnits {
 public:
  explicit TPRUnits(int32_t unitsPerInch = kPdfUnitsPerInch) : unitsPerInch_(unitsPerInch) {}
  int32_t UnitsPerInch() const { return unitsPerInch_; }
  // value x 72 / resolution, exact at 72.
  double ToPdf(int64_t value) const;
  // ToPdf rounded half away from zero; a positive length never becomes 0.
  int32_t ToPdfRounded(int64_t value) const;

 private:
  int32_t unitsPerInch_;
};

// What pages, panels and items draw on: the content canvas of the PDF page being printed.
class TPRCanvas {
 public:
  // Not owned; null while no page prints.
  TPdfCanvas* ContentCanvas() const { return contentCanvas_; }
  void SetContentCanvas(TPdfCanvas* canvas) { contentCanvas_ = canvas; }
  // How report lengths become PDF lengths on the page being printed.
  const TPRUnits& Units() const { return units_; }
  void SetUnits(TPRUnits units) { units_ = units; }

 private:
  TPdfCanvas* contentCanvas_ = nullptr;
  TPRUnits units_;
};

class TPRWinControl;

// Name, bounds relative to the parent's top-left corner, and the parent.
class TPRControl {
 public:
  virtual ~TPRControl();
  TPRControl(const TPRControl&) = delete;
  TPRControl& operator=(const TPRControl&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  virtual std::string_view ClassName() const = 0;

  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  void SetLeft(int32_t value) { left_ = value; }
  void SetTop(int32_t value) { top_ = value; }
  void SetWidth(int32_t value) { width_ = value; }
  void SetHeight(int32_t value) { height_ = value; }
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  // Left, Top, Left + Width, Top + Height.
  TPRRect BoundsRect() const;

  TPRWinControl* Parent() const { return parent_; }
  // Moves the object to the end of its new parent's children (null: no parent). A parent that
  // is the object itself or lies inside it is refused with Exception
  // "A control cannot have itself as its parent"; a refused parent leaves the parent unchanged.
  virtual void SetParent(TPRWinControl* parent);

 protected:
  TPRControl(int32_t width, int32_t height) : width_(width), height_(height) {}

  // Placement by the parent's layout; public on the classes that have it.
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align) { align_ = align; }

 private:
  friend class TPRWinControl;
  friend class TPRPage;

  std::string name_;
  int32_t left_ = 0;
  int32_t top_ = 0;
  int32_t width_;
  int32_t height_;
  TAlign align_ = alNone;
  TPRWinControl* parent_ = nullptr;
};

// A control that holds others: pages, panels and the windows that hold pages.
class TPRWinControl : public TPRControl {
 public:
  ~TPRWinControl() override;
  std::string_view ClassName() const override { return "TPRWinControl"; }

  // The children in print order: first the items, in the order in which they became
  // children, then the controls that hold others, likewise.
  const std::vector<TPRControl*>& Controls() const { return controls_; }
  bool Contains(const TPRControl& control) const;

 protected:
  TPRWinControl(int32_t width, int32_t height) : TPRControl(width, height) {}

 private:
  friend class TPRControl;
  void InsertControl(TPRControl& control);
  void RemoveControl(TPRControl& control);

  std::vector<TPRControl*> controls_;
};

class TPRPage;

// A panel of a page. Prints its children, shifted by its own position.
class TPRPanel : public TPRWinControl {
 public:
  TPRPanel() : TPRWinControl(185, 100) {}  // the panel control's width, a report height
  std::string_view ClassName() const override { return "TPRPanel"; }

  // Prints the children in print order: each child's bounds, moved by rect's left and top,
  // become its rectangle in page coordinates; panels print, printable items print, nothing
  // else does.
  virtual void Render(TPRCanvas& canvas, const TPRRect& rect);
  // The page reached by walking up through panels, or null.
  TPRPage* OwningPage() const;

 protected:
  void RenderChildren(TPRCanvas& canvas, const TPRRect& rect);
};

class TPRLayoutPanel : public TPRPanel {
 public:
  // The panel, the report canvas and the panel's rectangle in page coordinates.
  using TPrintEvent = std::function<void(TPRLayoutPanel&, TPRCanvas&, const TPRRect&)>;

  std::string_view ClassName() const override { return "TPRLayoutPanel"; }
  using TPRControl::Align;
  using TPRControl::SetAlign;

  TPrintEvent BeforePrint;
  TPrintEvent AfterPrint;

  // Refuses a parent that is neither a panel nor a page with Exception "TPRPage can not set on "
  // followed by the parent's class name.
  void SetParent(TPRWinControl* parent) override;
  // BeforePrint, the children as a panel prints them, AfterPrint.
  void Render(TPRCanvas& canvas, const TPRRect& rect) override;
};

// One PDF page. The content area is the page shrunk by the margins and by a frame one unit
// wide; children aligned alClient fill it whenever a margin changes.
class TPRPage : public TPRWinControl {
 public:
  // The page and the report canvas.
  using TPrintPageEvent = std::function<void(TPRPage&, TPRCanvas&)>;

  TPRPage() : TPRWinControl(596, 842) {}
  std::string_view ClassName() const override { return "TPRPage"; }

  int32_t MarginTop() const { return marginTop_; }
  int32_t MarginLeft() const { return marginLeft_; }
  int32_t MarginRight() const { return marginRight_; }
  int32_t MarginBottom() const { return marginBottom_; }
  // A value equal to the current one, negative, or not less than Width / 2 is ignored (half
  // the width for the top and bottom margins as well); otherwise it is stored and the page
  // lays out its children.
  void SetMarginTop(int32_t value) { SetMargin(marginTop_, value); }
  void SetMarginLeft(int32_t value) { SetMargin(marginLeft_, value); }
  void SetMarginRight(int32_t value) { SetMargin(marginRight_, value); }
  void SetMarginBottom(int32_t value) { SetMargin(marginBottom_, value); }

  bool Visible() const { return visible_; }
  void SetVisible(bool value) { visible_ = value; }

  // Called while the page prints, before its children.
  TPrintPageEvent OnPrintPage;

  // Sets the current PDF page's height and width to the page's (in PDF units, rounded to
  // whole units), calls OnPrintPage, then
  // prints the panels among the children with their bounds as rectangles. Errors of the
  // handler, the items and the canvas pass on.
  void Render(TPRCanvas& canvas);

 private:
  void SetMargin(int32_t& margin, int32_t value);
  void AlignControls();

  int32_t marginTop_ = 32;
  int32_t marginLeft_ = 32;
  int32_t marginRight_ = 32;
  int32_t marginBottom_ = 32;
  bool visible_ = true;
};

// Base of the printable items; an item lives on a panel and draws nothing by itself.
class TPRItem : public TPRControl {
 public:
  TPRItem() : TPRControl(100, 30) {}
  std::string_view ClassName() const override { return "TPRItem"; }
  using TPRControl::Align;
  using TPRControl::SetAlign;

  bool Printable() const { return printable_; }
  void SetPrintable(bool value) { printable_ = value; }

  // Refuses a parent that is not a panel with Exception "this component must set on TPRPanel".
  void SetParent(TPRWinControl* parent) override;
  // Draws the item into rect (page coordinates) on the canvas's current page.
  virtual void Render(TPRCanvas& canvas, const TPRRect& rect);
  // The page reached by walking up through panels, or null.
  TPRPage* OwningPage() const;

 private:
  bool printable_ = true;
};

// The process-wide pseudo-random generator behind per-page image names. Image items reseed it
// from the clock when they are created; Seed makes the following names reproducible.
class TPRRandom {
 public:
  static TPRRandom& Instance();

  void Seed(uint32_t seed);
  void Randomize();
  // A number in 0 ... range - 1 (range above 0).
  uint32_t Next(uint32_t range);

 private:
  std::mutex mutex_;
  uint32_t state_ = 0;
};

// Says whether a document already holds an image of that name.
using TImageNameTaken = std::function<bool(const std::string&)>;

// The first free name of stem followed by n, n starting at a random number in 0 ... 65533 and
// counting on (65534 wraps to 0), at most 65535 attempts.
// Exception "image count over max value.." when every attempt finds its name taken.
std::string NextFreeImageName(const std::string& stem, const TImageNameTaken& taken,
                              TPRRandom& random);
// The same with a new random number in 0 ... 65534 for each of the 65535 attempts.
std::string RandomFreeImageName(const std::string& stem, const TImageNameTaken& taken,
                                TPRRandom& random);

// An item that prints a bitmap picture through "Pdf-Bitmap".
class TPRImage : public TPRItem {
 public:
  TPRImage();
  std::string_view ClassName() const override { return "TPRImage"; }

  const TPicture& Picture() const { return picture_; }
  // Copies the holder's picture into the item (an empty holder empties it). A picture that is
  // not a bitmap is refused with Exception "only bitmap image is allowed."; the old picture
  // is kept.
  virtual void AssignPicture(const TPicture& picture);

  // On: one image object, named after the item, shared by every page of the document.
  // Off: every print registers a new image object under Name followed by a number.
  bool SharedImage() const { return sharedImage_; }
  void SetSharedImage(bool value) { sharedImage_ = value; }
  // On: the picture fills the item. Off: natural size (one pixel per unit) from the item's
  // top-left corner, clipped to the item.
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value) { stretch_ = value; }

  // Prints a non-empty bitmap picture; an empty holder prints and registers nothing. Errors
  // of building, registering and drawing the image pass on.
  void Render(TPRCanvas& canvas, const TPRRect& rect) override;

 protected:
  void SetPictureUnchecked(const TPicture& picture) { picture_ = picture; }
  // Registers the picture under its name in the canvas's document (built with the creator of
  // that name) and draws it into rect.
  // Without SharedImage the name comes from freeName, asked with the document's lookup.
  using TNameSearch = std::function<std::string(const TImageNameTaken&)>;
  void PrintPicture(TPRCanvas& canvas, const TPRRect& rect, const std::string& creatorName,
                    const TNameSearch& freeName);
  // Where the image lands; y flipped against the PDF page's height.
  void DrawPicture(TPRCanvas& canvas, const TPRRect& rect, const std::string& imageName) const;

 private:
  TPicture picture_;
  bool sharedImage_ = true;
  bool stretch_ = true;
};

// Wraps a PDF destination; owned by it (its companion) and so by the document.
class TPRDestination : public TPdfCompanion {
 public:
  // Makes the wrapper the destination's companion and returns it; positions are converted
  // with units.
  static TPRDestination* Wrap(TPdfDestination& destination, TPRUnits units = TPRUnits());

  TPdfDestination* PdfDestination() const { return pdfDestination_; }
  void SetKind(TPdfDestKind kind) { pdfDestination_->SetDestKind(kind); }
  // In report coordinates, converted to whole PDF units: index 0 (left) and 2 (right) as
  // given; 1 (top) and 3 (bottom) stored as the PDF page height - value (a negative result
  // as -1). Other indexes do nothing.
  void SetPosition(int index, int32_t value);
  // EPdfInvalidValue outside 0 ... 10 (the old zoom is kept).
  void SetZoom(float value) { pdfDestination_->SetZoom(value); }

 private:
  TPRDestination(TPdfDestination& destination, TPRUnits units)
      : pdfDestination_(&destination), units_(units) {}
  TPdfDestination* pdfDestination_;
  TPRUnits units_;
};

// Wraps an outline entry; owned by it (its companion) and so by the document.
class TPROutlineEntry : public TPdfCompanion {
 public:
  // Makes the wrapper the entry's companion and returns it.
  static TPROutlineEntry* Wrap(TPdfOutlineEntry& entry);

  TPdfOutlineEntry* PdfEntry() const { return pdfEntry_; }
  // A new last child entry, wrapped.
  TPROutlineEntry* AppendChild();
  // Null removes the destination. A destination of another document is refused with
  // EPdfInvalidOperation "SetDest --internal docs are not equal.".
  void SetDest(TPRDestination* destination);
  // The wrapper of the entry's destination, or null.
  TPRDestination* GetDest() const;
  // UTF-8; stored in the writer's code page.
  void SetTitle(std::string_view title) { pdfEntry_->SetTitle(title); }

 protected:
  explicit TPROutlineEntry(TPdfOutlineEntry& entry) : pdfEntry_(&entry) {}

 private:
  TPdfOutlineEntry* pdfEntry_;
};

// The wrapper of the document's outline root.
class TPROutlineRoot : public TPROutlineEntry {
 public:
  static TPROutlineRoot* Wrap(TPdfOutlineRoot& root);

 private:
  explicit TPROutlineRoot(TPdfOutlineRoot& root) : TPROutlineEntry(root) {}
};

// The report component: holds the document properties, opens a document with them, prints
// report pages into it and writes it to FileName or discards it.
//
// Idle (no document) or open. The property setters except SetFileName and
// SetCompressionMethod work only when idle and are refused with EPdfInvalidOperation
// "SetX --invalid operation." while a document is open, leaving everything unchanged.
// Destinations, outline entries and their wrappers belong to the open document and must not
// be used after FinishDocument or AbortDocument.
class TPReport : public TAbstractPReport {
 public:
  TPReport();
  // Aborts an open document.
  ~TPReport() override;
  TPReport(const TPReport&) = delete;
  TPReport& operator=(const TPReport&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Texts are UTF-8.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string fileName) { fileName_ = std::move(fileName); }
  // Whether FinishDocument may replace an existing FileName (the default); when off, an
  // existing file is an error, also one that appears while the document is written.
  bool ReplaceExisting() const { return replaceExisting_; }
  void SetReplaceExisting(bool value) { replaceExisting_ = value; }
  const std::string& Author() const { return author_; }
  void SetAuthor(std::string value);
  // Days since 30 December 1899; the default is the moment the component was created.
  TDateTime CreationDate() const { return creationDate_; }
  void SetCreationDate(TDateTime value);
  const std::string& Creator() const { return creator_; }
  void SetCreator(std::string value);
  const std::string& Keywords() const { return keywords_; }
  void SetKeyWords(std::string value);
  TDateTime ModDate() const { return modDate_; }
  void SetModDate(TDateTime value);
  const std::string& Subject() const { return subject_; }
  void SetSubject(std::string value);
  const std::string& Title() const { return title_; }
  void SetTitle(std::string value);
  TPdfPageLayout PageLayout() const { return pageLayout_; }
  void SetPageLayout(TPdfPageLayout value);
  TPdfPageMode PageMode() const { return pageMode_; }
  void SetPageMode(TPdfPageMode value);
  // pmFullScreen is stored as pmUseNone.
  TPdfPageMode NonFullScreenPageMode() const { return nonFullScreenPageMode_; }
  void SetNonFullScreenPageMode(TPdfPageMode value);
  TPdfCompressionMethod CompressionMethod() const { return compressionMethod_; }
  void SetCompressionMethod(TPdfCompressionMethod value) { compressionMethod_ = value; }
  bool UseOutlines() const { return useOutlines_; }
  void SetUseOutlines(bool value);
  TPdfViewerPreferences ViewerPreference() const { return viewerPreference_; }
  void SetViewerPreference(TPdfViewerPreferences value);
  // Report units per inch of the pages printed (72 by default: a unit is a PDF unit). Values
  // of 0 or less are refused with EPdfInvalidValue "SetPageResolution --invalid value.".
  int32_t PageResolution() const { return pageResolution_; }
  void SetPageResolution(int32_t value);

  bool HasDocument() const { return doc_ != nullptr; }
  // Pages printed into the open document; while a page prints, its 1-based number.
  int32_t CurrentPageNumber() const { return currentPageNumber_; }
  TPRCanvas& Canvas() { return canvas_; }

  // Opens a new document with the properties (an open one is aborted first).
  void StartDocument();
  // Adds a PDF page and prints the report page onto it. Without an open document
  // EPdfInvalidOperation "AddPage --current pages null.". Errors of the page pass on and
  // leave the document open.
  void PrintPage(TPRPage& page);
  // Writes the open document to FileName and releases it. Exception "document is null.."
  // without one. The file is saved as SaveFileSafely (FileSaving.h) describes: it replaces
  // FileName only when it is complete and on disk; on any failure FileName is left as it was,
  // no temporary file remains, the error passes on and the document stays open.
  void FinishDocument();
  // Writes the open document to the stream instead (standard output, say) and releases it;
  // errors pass on and leave the document open.
  void FinishDocument(std::ostream& out);
  // Releases an open document without writing anything; otherwise does nothing.
  void AbortDocument();

  // The destination shown when the file opens. Both need an open document, else
  // EPdfInvalidOperation "SetOpenAction --invalid operation." / "GetOpenAction --invalid
  // operation.". GetOpenAction gives null until SetOpenAction in this document.
  void SetOpenAction(TPRDestination* destination);
  TPRDestination* GetOpenAction() const;
  // Needs an open document with UseOutlines on, else EPdfInvalidOperation
  // "GetOutlineRoot --invalid operation.".
  TPROutlineRoot* GetOutlineRoot() const;
  // A new XYZ destination on the page being printed: left 0, top = page height + 10, zoom 1.
  // Needs an open document, else EPdfInvalidOperation "CreateDestination --invalid
  // operation.".
  TPRDestination* CreateDestination();

 private:
  void CheckIdle(std::string_view setter) const;
  void CheckOpen(std::string_view operation) const;
  void ApplyViewerSettings(TPdfCatalog& catalog) const;
  void ApplyInfo(TPdfInfo& info) const;

  std::string name_;
  std::string fileName_ = "default.pdf";
  bool replaceExisting_ = true;
  std::string author_;
  TDateTime creationDate_;
  std::string creator_;
  std::string keywords_;
  TDateTime modDate_ = 0;
  std::string subject_;
  std::string title_;
  TPdfPageLayout pageLayout_ = plSinglePage;
  TPdfPageMode pageMode_ = pmUseNone;
  TPdfPageMode nonFullScreenPageMode_ = pmUseNone;
  TPdfCompressionMethod compressionMethod_ = cmNone;
  bool useOutlines_ = false;
  TPdfViewerPreferences viewerPreference_;
  int32_t pageResolution_ = kPdfUnitsPerInch;

  std::unique_ptr<TPdfDoc> doc_;
  TPRCanvas canvas_;
  int32_t currentPageNumber_ = 0;
  TPROutlineRoot* outlineRoot_ = nullptr;
  TPRDestination* openAction_ = nullptr;
};
