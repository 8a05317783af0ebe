#pragma once
// The undoable operations of a project, one command class per operation. Each command holds
// the operation's parameters as they were resolved when it first ran (page sizes in page
// units, bounds in screen pixels at the zoom of that moment), so running it again on the
// project as it was gives the same result whatever the options say by then; Description()
// states them as a JSON object for a journal. Undo restores the records and the selection
// exactly as they were before the operation.
//
// Commands are made and run only by Project (they change its records directly); the
// project's QUndoStack owns them once run. Undo and redo follow the stack's order, so a
// command always finds the project in the state it left it in.
#include <QJsonObject>
#include <QRect>
#include <QStringList>
#include <QUndoCommand>
#include <memory>
#include <vector>

#include "editor/ProjectRecords.h"

class Project;
enum class TItemKind;

class TProjectCommand : public QUndoCommand {
 public:
  // The operation's name ("MoveImage") and its parameters.
  const char* Operation() const { return operation_; }
  virtual QJsonObject Parameters() const = 0;
  // {"Operation": name, "Parameters": {...}}
  QJsonObject Description() const;

  void redo() override;
  void undo() override;

  // Tells the command that it has run already, so the stack's first redo() on push is
  // skipped.
  void MarkApplied() { applied_ = true; }
  // Folds `later`, run right after this command on the same item, into this one; false when
  // the two stay separate steps.
  virtual bool Absorb(const TProjectCommand& later);

 protected:
  TProjectCommand(Project& project, const char* operation, const QString& text);

  // Apply makes the change; Revert takes it back, the project being as Apply left it.
  virtual void Apply() = 0;
  virtual void Revert() = 0;

  std::vector<PageRecord>& Pages() const;
  std::vector<PlacedImageRecord>& Images() const;
  std::vector<TextLabelRecord>& Labels() const;
  std::vector<PoolEntry>& PoolEntries() const;
  int& CurrentPage() const;
  int& CurrentImage() const;
  int& CurrentLabel() const;
  int& Zoom() const;
  // The bounds of a placed image or label, and telling the views it changed.
  QRect& BoundsOf(TItemKind kind, int item) const;
  void ItemChanged(TItemKind kind, int item) const;

  Project& project_;

 private:
  friend class TProjectStep;
  struct TSelection {
    int Page = -1;
    int Image = -1;
    int Label = -1;
  };
  TSelection Selection() const;
  void Select(const TSelection& selection);

  const char* operation_;
  TSelection before_;
  TSelection after_;
  bool ranOnce_ = false;
  bool applied_ = false;
};

// Several operations that undo and redo as one step: a drag, "Place all images", an import.
class TProjectStep : public TProjectCommand {
 public:
  // Notes the selection before the step's operations, which run one by one before the step
  // is complete. Steps of one `series` (non-zero) that follow each other on the stack join
  // into one: an import that adds its files while the event loop runs between them.
  TProjectStep(Project& project, const QString& name, int series = 0);
  ~TProjectStep() override;
  // Notes the selection after them; the step then undoes and redoes as a whole.
  void Close();
  QJsonObject Parameters() const override;  // {"Name": ..., "Steps": [descriptions]}
  bool Empty() const { return steps_.empty(); }
  // Takes a command that has run; merges it into the last one where it can.
  void Add(std::unique_ptr<TProjectCommand> command);

  int id() const override;
  bool mergeWith(const QUndoCommand* other) override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  QString name_;
  const int series_;
  // Shared, so that a step joining this one hands its commands over although the stack
  // deletes it.
  std::vector<std::shared_ptr<TProjectCommand>> steps_;
};

// --- Pages -------------------------------------------------------------------------------

class TCreatePageCommand : public TProjectCommand {
 public:
  TCreatePageCommand(Project& project, int width, int height);
  QJsonObject Parameters() const override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  int width_;
  int height_;
};

class TChangePagePositionCommand : public TProjectCommand {
 public:
  TChangePagePositionCommand(Project& project, int page, int position);
  QJsonObject Parameters() const override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  int page_;
  int position_;
  std::vector<int> before_;
};

class TDeletePageCommand : public TProjectCommand {
 public:
  TDeletePageCommand(Project& project, int page);
  QJsonObject Parameters() const override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  int page_;
  std::vector<int> before_;
  bool wasAlive_ = true;
};

class TSetPageColourCommand : public TProjectCommand {
 public:
  TSetPageColourCommand(Project& project, int page, const QColor& colour);
  QJsonObject Parameters() const override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  int page_;
  QColor colour_;
  QColor before_;
};

// --- Placed images -----------------------------------------------------------------------

class TPlaceImageCommand : public TProjectCommand {
 public:
  // `entry` is the pool entry the picture came from, -1 for a picture from elsewhere.
  TPlaceImageCommand(Project& project, int page, const TProjectPicture& picture, int entry,
                     const QRect& bounds);
  QJsonObject Parameters() const override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  int page_;
  TProjectPicture picture_;
  int entry_;
  QRect bounds_;
};

class TDeleteImageCommand : public TProjectCommand {
 public:
  TDeleteImageCommand(Project& project, int image);
  QJsonObject Parameters() const override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  int image_;
  bool wasAlive_ = true;
};

class TRotateImageCommand : public TProjectCommand {
 public:
  TRotateImageCommand(Project& project, int image);
  QJsonObject Parameters() const override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  int image_;
  TProjectPicture before_;
};

// --- Text labels -------------------------------------------------------------------------

class TAddTextLabelCommand : public TProjectCommand {
 public:
  // `at` is the left and top in screen pixels; `font` has its height at the zoom.
  TAddTextLabelCommand(Project& project, int page, const QString& caption, QPoint at,
                       const TFont& font);
  QJsonObject Parameters() const override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  int page_;
  QString caption_;
  QPoint at_;
  TFont font_;
};

class TDeleteTextLabelCommand : public TProjectCommand {
 public:
  TDeleteTextLabelCommand(Project& project, int label);
  QJsonObject Parameters() const override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  int label_;
  bool wasAlive_ = true;
};

class TSetLabelCaptionCommand : public TProjectCommand {
 public:
  TSetLabelCaptionCommand(Project& project, int label, const QString& caption);
  QJsonObject Parameters() const override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  int label_;
  QString caption_;
  QString beforeCaption_;
  QRect beforeBounds_;
};

class TSetLabelFontCommand : public TProjectCommand {
 public:
  TSetLabelFontCommand(Project& project, int label, const TFont& font);
  QJsonObject Parameters() const override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  int label_;
  TFont font_;
  TFont beforeFont_;
  QRect beforeBounds_;
};

// --- Bounds of placed images and text labels ----------------------------------------------

enum class TItemKind { Image, Label };

// Sets an item's bounds; consecutive ones on the same item fold into one.
class TSetItemBoundsCommand : public TProjectCommand {
 public:
  QJsonObject Parameters() const override;
  bool Absorb(const TProjectCommand& later) override;

 protected:
  TSetItemBoundsCommand(Project& project, const char* operation, const QString& text,
                        TItemKind kind, int item, const QRect& bounds);
  void Apply() override;
  void Revert() override;

 private:
  TItemKind kind_;
  int item_;
  QRect bounds_;
  QRect before_;
};

// Moves an item by a distance; consecutive ones on the same item add up.
class TMoveItemCommand : public TProjectCommand {
 public:
  QJsonObject Parameters() const override;
  bool Absorb(const TProjectCommand& later) override;

 protected:
  TMoveItemCommand(Project& project, const char* operation, const QString& text, TItemKind kind,
                   int item, int dx, int dy);
  void Apply() override;
  void Revert() override;

 private:
  TItemKind kind_;
  int item_;
  int dx_;
  int dy_;
};

class TSetImageBoundsCommand final : public TSetItemBoundsCommand {
 public:
  TSetImageBoundsCommand(Project& project, int image, const QRect& bounds);
};

class TMoveImageCommand final : public TMoveItemCommand {
 public:
  TMoveImageCommand(Project& project, int image, int dx, int dy);
};

class TSetLabelBoundsCommand final : public TSetItemBoundsCommand {
 public:
  TSetLabelBoundsCommand(Project& project, int label, const QRect& bounds);
};

class TMoveLabelCommand final : public TMoveItemCommand {
 public:
  TMoveLabelCommand(Project& project, int label, int dx, int dy);
};

// --- Whole project -----------------------------------------------------------------------

class TChangeZoomCommand : public TProjectCommand {
 public:
  // The page size in page units, read from the options when the project has pages.
  TChangeZoomCommand(Project& project, int zoom, QSize pageSize);
  QJsonObject Parameters() const override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  int zoom_;
  QSize pageSize_;
  int beforeZoom_ = 0;
  std::vector<PageRecord> beforePages_;
  std::vector<PlacedImageRecord> beforeImages_;
  std::vector<TextLabelRecord> beforeLabels_;
};

class TClearProjectCommand : public TProjectCommand {
 public:
  explicit TClearProjectCommand(Project& project);
  QJsonObject Parameters() const override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  std::vector<PageRecord> pages_;
  std::vector<PlacedImageRecord> images_;
  std::vector<TextLabelRecord> labels_;
};

// --- Image pool --------------------------------------------------------------------------

class TDeletefromlistCommand : public TProjectCommand {
 public:
  TDeletefromlistCommand(Project& project, int entry);
  QJsonObject Parameters() const override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  int entry_;
  bool wasAlive_ = true;
};

class TOnRotateCommand : public TProjectCommand {
 public:
  TOnRotateCommand(Project& project, int entry);
  QJsonObject Parameters() const override;

 protected:
  void Apply() override;
  void Revert() override;

 private:
  int entry_;
  TProjectPicture before_;
};
