#pragma once
// The main window: the page area that mirrors the project, the menu bar, the toolbar, the
// three context menus, the mouse editing of images and labels, the zoom prompt and Pro-Mode.
// It is the application: closing it saves the settings and ends the program.
#include <QMainWindow>
#include <QPoint>
#include <QStringList>
#include <functional>
#include <vector>

#include "editor/ui/MakerLinks.h"

class ImagesWindow;
class PageFrame;
class PagePropertiesWindow;
class PageSurface;
class PlacedImageView;
class Project;
class QAction;
class QLabel;
class QLocale;
class QMenu;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QVBoxLayout;
class TDialogs;
class TextLabelView;
class UiTexts;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // project, dialogs and texts must outlive the window.
  MainWindow(Project& project, TDialogs& dialogs, const UiTexts& texts, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The windows created after this one; each may stay null when its creation failed.
  void LinkWindows(PagePropertiesWindow* pageProperties, ImagesWindow* images, QWidget* options);

  // Commands provided by other parts of the program. A command that is not provided yet
  // reports that it is not available.
  struct Commands {
    std::function<void()> ImportImageFiles;
    std::function<void()> ExportPdf;
    std::function<void()> StartScanSeries;
    std::function<void()> ChooseScanSource;
    std::function<void()> ShowInfo;
    std::function<void()> ShowDonation;
    std::function<void()> ProgramClosing;  // runs first when the window closes
    std::function<void()> SaveSettings;    // runs when the window closes
    // Picture files dropped on the window: imported as the load command imports them, or
    // placed on the page they were dropped on.
    std::function<void(const QStringList& files)> ImportDroppedFiles;
    std::function<void(const QStringList& files, int page)> ImportFilesOnPage;
    // The cancel button beside the progress bar while an import runs.
    std::function<void()> CancelImport;
  };
  Commands& ProgramCommands() { return commands_; }

  bool ProMode() const;
  void SetProMode(bool on);  // sets the mode only; does not arrange the windows
  // Tiles the work area with the page-properties, images and main windows, frames included;
  // again once the frames are known, while Pro-Mode stays on.
  void ArrangeProMode();

  // Shows the logo panel when the locale's language is Arabic, Turkish or Persian.
  void ShowLocaleLogo(const QLocale& locale);
  // The Windows primary language id of a locale's language (0 when not known here).
  static int PrimaryLanguageId(const QLocale& locale);

  QProgressBar* Progress() const { return ProgressBar1; }
  // Shows the import's cancel button beside the progress bar, or hides it.
  void ShowImportRunning(bool running);

  // Opens the page behind the logo; tests replace it to see the address.
  TUrlOpener OpenUrl = OpenInBrowser;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Drops (MainWindowDrops.cpp).
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct PageViews {
    PageFrame* Frame = nullptr;
    PageSurface* Surface = nullptr;
  };

  void BuildMenus();
  // The Edit menu, the zoom items, the keyboard shortcuts and the menus' mnemonics
  // (MainWindowKeys.cpp).
  void BuildEditMenu();
  void SetShortcuts();
  void DeleteSelected();
  void StepZoom(bool in);
  // The alive page whose surface is at `at` (window coordinates), -1 for none.
  int PageAt(QPoint at) const;
  void BuildToolbar(QWidget* bar);
  void BuildContextMenus();
  void ConnectProject();
  void RunCommand(const std::function<void()>& command);
  void RunProvided(const std::function<void()>& command);
  void ZoomPrompt();
  void ToggleProMode(bool checked);
  void PlaceProModeWindows();

  // Views following the project.
  void AddPageView(int page);
  void UpdatePageView(int page);
  void StackFrames();
  void AddImageView(int image);
  void UpdateImageView(int image);
  void AddLabelView(int label);
  void UpdateLabelView(int label);
  void UpdateAllViews();
  void RemoveAllViews();
  void RemovePageView(int page);
  void RemoveImageView(int image);
  void RemoveLabelView(int label);

  // Mouse editing.
  void PanelMouseUp(int page);
  void ImageMouseDown(int image, QPoint at);
  void ImageMouseMove(int image, QPoint at);
  void ImageMouseUp(int image, QPoint at);
  void LMouseDown(int label, QPoint at);
  void LMouseMove(int label, QPoint at);
  void LMouseUp(int label, QPoint at);
  void SelectPageOf(int page);
  void ShowImageFields(int image);
  void ShowLabelFields(int label);

  Project& project_;
  TDialogs& dialogs_;
  const UiTexts& texts_;
  Commands commands_;
  PagePropertiesWindow* pageProperties_ = nullptr;
  ImagesWindow* images_ = nullptr;
  QWidget* options_ = nullptr;

  QWidget* Panel1;
  QWidget* Panel7;
  QLabel* Image1;
  QScrollArea* ScrollBox1;
  QVBoxLayout* pageStack_;
  QProgressBar* ProgressBar1;
  QToolButton* importCancel_;
  QAction* ProfessionalMode1;
  QMenu* PopupMenu1;
  QMenu* PopupMenu2;
  QMenu* PopupMenu3;

  std::vector<PageViews> pageViews_;
  std::vector<PlacedImageView*> imageViews_;
  std::vector<TextLabelView*> labelViews_;

  // What the last click selected, for the Delete key.
  enum class Selected { Nothing, Page, Image, Label };
  Selected lastSelected_ = Selected::Nothing;

  bool ImageDragArmed = false;
  bool ImageDragMoved = false;
  QPoint ImageGrab;
  bool LabelDragArmed = false;
  bool LabelDragMoved = false;
  QPoint LabelGrab;
};
