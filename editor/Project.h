#pragma once
// The project: the pages, the images placed on them, the text labels and the image pool.
// It lives only in memory; the export is its only output. The views (editor/ui/) mirror the
// records and follow the change signals; every operation runs headless on the calling
// (user-interface) thread.
//
// Contracts shared by the operations:
// - Record indices passed in are checked; a bad one throws Exception("List index out of
//   bounds (N)") and changes nothing.
// - An operation that fails on a field that is not an integer (EConvertError) or on a value
//   out of range checks before it changes anything, so it leaves the project as it was and
//   no record ever exists half made.
// - Every operation that changes pages, images, labels, the zoom or the pool's entries runs
//   as a command on UndoStack() (ProjectCommands.h); one that changes nothing adds no step.
//   Undo takes the records and the selection back to what they were before. Adding pool
//   entries (imports, scans) is not undone: the pictures stay in the pool.
#include <QObject>
#include <QStringList>
#include <QUndoStack>
#include <functional>
#include <memory>
#include <vector>

#include "editor/Options.h"
#include "editor/ProjectRecords.h"

class TDialogs;
struct TSessionContent;
class TProjectCommand;
class TProjectStep;

// What AddTextLabel writes into the page-properties text tab's "Width:" and "Height:" fields:
// the label measured in its initial font, in page units.
struct TLabelFieldValues {
  int Width = 0;
  int Height = 0;
};

// The zoom one step in or out from `zoom` on the ladder 5, 10, 15, 20, 25, 33, 50, 67, 75,
// 100, 125, 150, 200, 300, 400 percent; beyond its ends the zoom halves (down to 1) or
// doubles.
int SteppedZoom(int zoom, bool in);

class Project : public QObject {
  Q_OBJECT

 public:
  // `options` is read at the moment each operation needs a value; it must outlive the project.
  explicit Project(const TOptions& options, QObject* parent = nullptr);
  ~Project() override;

  const TOptions& Options() const { return options_; }

  int PageCount() const { return static_cast<int>(pages_.size()); }
  int ImageCount() const { return static_cast<int>(images_.size()); }
  int LabelCount() const { return static_cast<int>(labels_.size()); }
  int PoolCount() const { return static_cast<int>(pool_.size()); }
  const PageRecord& Page(int index) const;
  const PlacedImageRecord& Image(int index) const;
  const TextLabelRecord& Label(int index) const;
  const PoolEntry& Pool(int index) const;

  // Selections, -1 for none. The setters take -1 or a valid index.
  int CurrentPage() const { return currentPage_; }
  int CurrentImage() const { return currentImage_; }
  int CurrentLabel() const { return currentLabel_; }
  void SetCurrentPage(int page);
  void SetCurrentImage(int image);
  void SetCurrentLabel(int label);

  int ZoomPercent() const { return zoom_; }
  // Sets the zoom of a project that holds no page, image or label yet (start-up, from the
  // settings file). Throws Exception for a zoom below 1 or when items exist.
  void SetInitialZoom(int zoom);

  // --- Undo ------------------------------------------------------------------------------
  // The stack of the operations run so far. Its undo and redo go through Undo() and Redo()
  // (an open step is closed first); its texts name the operations for the Edit menu.
  QUndoStack& UndoStack() { return undoStack_; }
  void Undo();
  void Redo();
  // Operations run between BeginStep and the matching EndStep undo as one step called
  // `name` (steps nest; the outermost names it). A step that changed nothing adds nothing.
  // Outermost steps of one `series` (non-zero) that follow each other directly on the
  // stack join into one step.
  void BeginStep(const QString& name, int series = 0);
  void EndStep();
  bool StepOpen() const { return stepDepth_ > 0; }
  class TStepScope {
   public:
    TStepScope(Project& project, const QString& name, int series = 0)
        : project_(project) {
      project_.BeginStep(name, series);
    }
    ~TStepScope() { project_.EndStep(); }
    TStepScope(const TStepScope&) = delete;
    TStepScope& operator=(const TStepScope&) = delete;

   private:
    Project& project_;
  };

  // The page-position list: the decimal texts 0 ... n-1 for the n alive pages.
  const QStringList& PagePositions() const { return pagePositions_; }

  // --- Pages -----------------------------------------------------------------------------
  // Appends a page of the options' Width × Height at the end of the document, selects it.
  void CreatePage();
  // Moves the current page to position n (0 ... alive pages - 1); nothing without a current
  // page or when n is its position already.
  void ChangePagePosition(int n);
  // Deletes the current page; its images and labels stay in their records but are never
  // visited again. Nothing without a current page.
  void DeletePage();
  void SetPageColour(int page, const QColor& colour);
  // Rebuilds the page-position list.
  void RefillPagePositions();
  // The position walk: visits every record once in document order, each step handing
  // `step` the walk's position after the step and the alive page it visited (-1 when none).
  void PositionWalk(const std::function<void(int position, int page)>& step);
  // The alive pages in document order.
  std::vector<int> DocumentOrder();

  // --- Placed images ---------------------------------------------------------------------
  // Places a copy of `picture` on `page` at (0, 0), sized at the zoom, fitted into the page
  // when larger, or covering it with "Stretch"; selects it. Throws Exception for an empty
  // picture.
  void PlaceImage(const TProjectPicture& picture, int page);
  // The same for the picture of a pool entry (the step then names the entry).
  void PlacePoolImage(int entry, int page);
  // A new page holding the pool entry's picture, as one step.
  void PlaceOnNewPage(int entry);
  void DeleteImage();  // the current image; nothing without one
  void RotateImage();  // the current image, a quarter clockwise
  void SetImageBounds(int image, const QRect& bounds);
  void MoveImage(int image, int dx, int dy);

  // --- Text labels -----------------------------------------------------------------------
  // Adds a label on `page` at the fields' Left and Top (page units; an empty field is 0) in
  // `font` with its height scaled to the zoom; selects it.
  TLabelFieldValues AddTextLabel(int page, const QString& text, const QString& leftText,
                                 const QString& topText, const TFont& font);
  void DeleteTextLabel();  // the current label; nothing without one (the selection stays)
  void SetLabelCaption(int label, const QString& caption);  // re-sizes the label
  void SetLabelFont(int label, const TFont& font);          // re-sizes the label
  void SetLabelBounds(int label, const QRect& bounds);
  void MoveLabel(int label, int dx, int dy);

  // --- Whole project ---------------------------------------------------------------------
  // A copy of the pages, images, labels, pool and zoom (pictures shared, as copies of them
  // are) that reads `options`, with no selection and no undo history: for reading on other
  // threads while this project goes on changing. options must outlive the copy.
  std::unique_ptr<Project> Snapshot(const TOptions& options) const;
  // Rescales every page, image and label to zoom n (n >= 1, else Exception and no change);
  // pages take on the options' current page size, which is parsed only when pages exist.
  void ChangeZoom(int n);
  // Removes every page, image and label; the pool and the zoom stay.
  void ClearProject();
  // Takes over the records, zoom and selection of a kept session into a project that holds
  // nothing yet (else Exception and no change). Not a step of its own: the undo stack stays
  // empty, as after a start.
  void Restore(const TSessionContent& content);

  // --- Image pool ------------------------------------------------------------------------
  // Appends a pool entry holding folder + "temp.jpg"; returns its index. Reads the file
  // first, so a file that cannot be read adds nothing.
  int AddPoolImage(const QString& folder);
  // The same for the batch tool, whose "temp.jpg" stays in memory: `jpeg` holds the bytes
  // the file would hold. Throws Exception for an empty picture, adding nothing.
  int AddPoolPicture(TJPEGImage jpeg);
  // The same with the decoded picture itself, which then renders without a JPEG generation
  // of its own (the batch tool's --direct). Throws Exception for an empty picture.
  int AddPoolPicture(TBitmap bitmap);
  // The two halves of AddPoolImage for the scan flow: an entry with an empty picture, and
  // loading its picture once the scan delivered.
  int AppendPoolEntry();
  void LoadPoolPicture(int entry, const QString& folder);
  void Deletefromlist(int entry);
  void OnRotate(int entry);
  // Places the entry's picture on the current page; without one shows noPageMessage.
  // An entry without a picture places nothing.
  void OnUp(int entry, TDialogs& dialogs, const QString& noPageMessage);
  // Saves the entry's picture as a JPEG file chosen in the picture save dialog (".jpg"
  // appended to a name without extension): the data as loaded while it is not turned, else
  // encoded at the options' compression. The file is replaced only once complete. An entry
  // without a picture asks nothing and saves nothing.
  void SaveImageas(int entry, TDialogs& dialogs);
  // One new page per alive pool entry with a picture, in pool order.
  void PlaceAllImages();

 signals:
  void PageAdded(int page);
  void PageChanged(int page);  // colour or Alive
  void PageOrderChanged();     // positions changed: frames are stacked in DocumentOrder()
  void PagePositionsChanged();
  void ImageAdded(int image);
  void ImageChanged(int image);  // bounds, picture or Alive
  void LabelAdded(int label);
  void LabelChanged(int label);  // caption, font, bounds or Alive
  void PoolEntryAdded(int entry);
  void PoolEntryChanged(int entry);  // picture or Alive
  void ZoomChanged(int zoom);        // every page, image and label was rescaled
  // Undoing an addition took away the last record, of this index.
  void PageRemoved(int page);
  void ImageRemoved(int image);
  void LabelRemoved(int label);
  void Cleared();  // pages, images and labels are gone
  void SelectionChanged();

 private:
  friend class TProjectCommand;

  // Runs the command and keeps it on the stack or in the open step; a command that throws
  // is dropped, having changed nothing.
  void Run(std::unique_ptr<TProjectCommand> command);
  void PlacePicture(const TProjectPicture& picture, int page, int entry);
  void CloseSteps();
  int ScreenFromPage(int pageUnits) const;
  int PageFromScreen(int screen) const;
  int AlivePageCount() const;

  const TOptions& options_;
  std::vector<PageRecord> pages_;
  std::vector<PlacedImageRecord> images_;
  std::vector<TextLabelRecord> labels_;
  std::vector<PoolEntry> pool_;
  QStringList pagePositions_;
  int currentPage_ = -1;
  int currentImage_ = -1;
  int currentLabel_ = -1;
  int zoom_ = 20;
  QUndoStack undoStack_;
  std::unique_ptr<TProjectStep> openStep_;
  int stepDepth_ = 0;
};
