/*
 * Builds the editor's main window and keeps its page area in step with a Project. Menu, toolbar
 * and mouse handlers change the project, not the page views; the project's signals then come back
 * to the Add, Update and Remove methods, which alter the widgets. The three view lists share the
 * project's indexes: record n is shown by entry n, so views are added in index order and single
 * ones are taken off the end. A drag carries its state from press through move to release in the
 * Armed, Moved and Grab members. Commands are looked up when used, so they may be filled in after
 * construction.
 */
#include "editor/ui/MainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <map>

#include "editor/IntegerText.h"
#include "editor/Project.h"
#include "editor/Rounding.h"
#include "editor/ui/CommandEdge.h"
#include "editor/ui/FarViews.h"
#include "editor/ui/Icons.h"
#include "editor/ui/ImagesWindow.h"
#include "editor/ui/PagePropertiesWindow.h"
#include "editor/ui/PageWidgets.h"
#include "editor/ui/UiTexts.h"
#include "editor/ui/WindowLook.h"
#include "editor/ui/WindowPlacement.h"
#include "localisation/LanguageTable.h"

namespace {

constexpr int kTopBarHeight = 41;
constexpr int kLogoPanelWidth = 99;
// Shared by the progress bar and the import's cancel button, so that the row keeps its height when
// the button appears.
constexpr int kProgressBarHeight = 17;

// One toolbar button. What it does is not stored here but at the same position in the actions
// array of BuildToolbar, so the two lists must change together.
struct ToolbarButton {
  const char* name;
  icons::ToolbarPicture picture;
  int hintLine;
};

// Left to right.
constexpr ToolbarButton kToolbar[] = {
    {"ToolButton3", icons::ToolbarPicture::Scan, 18},
    {"ToolButton1", icons::ToolbarPicture::Load, 22},
    {"ToolButton5", icons::ToolbarPicture::PlaceAll, 42},
    {"ToolButton4", icons::ToolbarPicture::Zoom, 21},
    {"ToolButton2", icons::ToolbarPicture::Save, 23},
};

}  // namespace

// Builds the widgets first and connects the project last. Records already in the project get no
// views here, so the project has to be empty at this point for the view lists and its indexes to
// agree.
MainWindow::MainWindow(Project& project, TDialogs& dialogs, const UiTexts& texts, QWidget* parent)
    : QMainWindow(parent), project_(project), dialogs_(dialogs), texts_(texts) {
  setObjectName("MainWindow");
  setWindowTitle("Paperloom");
  setFont(windowlook::WindowFont());
  resize(654, 458);

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  Panel1 = new QWidget(central);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(kTopBarHeight);
  BuildToolbar(Panel1);
  column->addWidget(Panel1);

  ScrollBox1 = new QScrollArea(central);
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->setWidgetResizable(true);
  auto* pages = new QWidget(ScrollBox1);
  pages->setObjectName("PageStack");
  pageStack_ = new QVBoxLayout(pages);
  pageStack_->setContentsMargins(0, 0, 0, 0);
  pageStack_->setSpacing(0);
  // The stretch stays the last item of the stack and takes the spare height, which keeps a few
  // pages at the top. AddPageView and StackFrames insert in front of it.
  pageStack_->addStretch(1);
  ScrollBox1->setWidget(pages);
  column->addWidget(ScrollBox1, 1);
  // The list is reached through this, so each call works on the image views as they stand then,
  // not as they are now.
  farviews::OnMoves(*ScrollBox1, this, [this] { farviews::DropFar(*ScrollBox1, imageViews_); });

  auto* progressRow = new QHBoxLayout();
  progressRow->setContentsMargins(0, 0, 0, 0);
  progressRow->setSpacing(0);
  ProgressBar1 = new QProgressBar(central);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setFixedHeight(kProgressBarHeight);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  progressRow->addWidget(ProgressBar1, 1);
  importCancel_ = new QToolButton(central);
  importCancel_->setObjectName("ImportCancel");
  importCancel_->setText(texts_.Line(kLinePromptCancel));
  importCancel_->setFixedHeight(kProgressBarHeight);
  importCancel_->setAutoRaise(true);
  importCancel_->hide();
  // The command is read from commands_ at the click, not now: ProgramCommands can be filled in
  // only once the window exists.
  connect(importCancel_, &QToolButton::clicked, this, [this] { RunProvided(commands_.CancelImport); });
  progressRow->addWidget(importCancel_);
  column->addLayout(progressRow);
  setCentralWidget(central);

  // Without this, Qt sends the window no drag events and the drop handlers would not run.
  setAcceptDrops(true);
  BuildMenus();
  BuildEditMenu();
  BuildContextMenus();
  SetShortcuts();
  ConnectProject();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildToolbar(QWidget* bar) {
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* toolBar = new QToolBar(bar);
  toolBar->setObjectName("ToolBar1");
  toolBar->setIconSize(QSize(24, 24));
  toolBar->setMovable(false);
  // Matches kToolbar by position: index 2 is ToolButton5 with the PlaceAll picture, and the third
  // entry here places the images. The loop below counts by kToolbar, so a shorter array here would
  // be read past its end.
  const std::function<void()> actions[] = {
      [this] { RunProvided(commands_.StartScanSeries); },
      [this] { RunProvided(commands_.ImportImageFiles); },
      [this] { RunCommand([this] { project_.PlaceAllImages(); }); },
      [this] { ZoomPrompt(); },
      [this] { RunProvided(commands_.ExportPdf); },
  };
  for (size_t i = 0; i < std::size(kToolbar); ++i) {
    auto* button = new QToolButton(toolBar);
    button->setObjectName(kToolbar[i].name);
    button->setIcon(icons::Toolbar(kToolbar[i].picture));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(31, 30);
    button->setAutoRaise(true);
    button->setToolTip(texts_.Caption(kToolbar[i].hintLine));
    connect(button, &QToolButton::clicked, this, actions[i]);
    toolBar->addWidget(button);
  }
  row->addWidget(toolBar, 1, Qt::AlignTop);

  Panel7 = new QWidget(bar);
  Panel7->setObjectName("Panel7");
  Panel7->setFixedWidth(kLogoPanelWidth);
  auto* logoBox = new QHBoxLayout(Panel7);
  logoBox->setContentsMargins(0, 0, 0, 0);
  Image1 = new QLabel(Panel7);
  Image1->setObjectName("Image1");
  // Leaves a margin inside the panel: 99 - 8 by 41 - 4 gives a logo of at most 91 by 37.
  Image1->setPixmap(icons::Logo(kLogoPanelWidth - 8, kTopBarHeight - 4));
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so the release is caught in eventFilter.
  Image1->installEventFilter(this);
  logoBox->addWidget(Image1);
  row->addWidget(Panel7);
  // Stays hidden until ShowLocaleLogo finds a language it is meant for.
  Panel7->hide();
}

// Turns a mouse release on the logo into opening the web address. Returning true ends the event
// there; other events go on to the base class. OpenUrl can be replaced, so an empty one is
// skipped.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
    if (OpenUrl) OpenUrl(QUrl(makerlinks::kWebAddress));
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Creates the menu bar from a table. The object names are more than labels: ProfessionalMode1 is
// found again by its name after the loop.
void MainWindow::BuildMenus() {
  struct Item {
    const char* name;
    const char* caption;  // "-" for a separator
    std::function<void()> action;
  };
  struct Menu {
    const char* name;
    const char* caption;
    std::vector<Item> items;
  };
  const std::vector<Menu> menus{
      {"File1",
       "File",
       {{"NewProject1", "New", [this] { RunCommand([this] { project_.ClearProject(); }); }},
        {"N2", "-", {}},
        {"Loadfromfile1", "Load image from file",
         [this] { RunProvided(commands_.ImportImageFiles); }},
        {"Savetopds1", "Save to pdf", [this] { RunProvided(commands_.ExportPdf); }},
        {"N1", "-", {}},
        {"Exit1", "Exit", [this] { close(); }}}},
      {"Scan1",
       "Scan",
       {{"Acquire1", "Acquire", [this] { RunProvided(commands_.StartScanSeries); }},
        {"SelectSource1", "Select Source", [this] { RunProvided(commands_.ChooseScanSource); }}}},
      {"Windows1",
       "View",
       {{"DocumentPropertiers1", "Document-Propertiers",
         [this] {
           BringToFront(pageProperties_);
         }},
        {"Images1", "Images",
         [this] {
           BringToFront(images_);
         }},
        {"ProfessionalMode1", "Pro-Mode", {}}}},
      {"Options1",
       "Options",
       {{"Options2", "Options",
         [this] {
           BringToFront(options_);
         }}}},
      {"Info1",
       "Info",
       {{"Info2", "Info", [this] { RunProvided(commands_.ShowInfo); }},
        {"MakeaDonation1", "Make a Donation", [this] { RunProvided(commands_.ShowDonation); }}}},
  };
  for (const Menu& menu : menus) {
    QMenu* shown = menuBar()->addMenu(menu.caption);
    shown->setObjectName(menu.name);
    for (const Item& item : menu.items) {
      // Compared as string_view because == on two char pointers would compare addresses, not text.
      const bool separator = std::string_view(item.caption) == "-";
      QAction* action = separator ? shown->addSeparator() : shown->addAction(item.caption);
      action->setObjectName(item.name);
      // Separators and Pro-Mode have an empty action. Pro-Mode is connected below instead, since
      // its handler needs the checked state.
      if (item.action) connect(action, &QAction::triggered, this, item.action);
    }
  }
  // The search goes down through the menus to the action. The result is used unchecked, so the
  // table entry must keep exactly this name.
  ProfessionalMode1 = menuBar()->findChild<QAction*>("ProfessionalMode1");
  ProfessionalMode1->setCheckable(true);
  // Connected to triggered, not toggled: setChecked emits only toggled, so SetProMode can restore
  // the mode without moving windows, while a click by the user arranges them.
  connect(ProfessionalMode1, &QAction::triggered, this, &MainWindow::ToggleProMode);
}

// Creates the menus that the views' ContextMenu callbacks open: pages use PopupMenu1, images
// PopupMenu2, labels PopupMenu3. The delete entries go to the page-properties window's own
// handlers, so both ways of deleting share one path.
void MainWindow::BuildContextMenus() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  QAction* deletePage = PopupMenu1->addAction("Delete page");
  deletePage->setObjectName("Delete1");
  connect(deletePage, &QAction::triggered, this, [this] {
    // Tested when triggered, because LinkWindows runs after this menu is built and may pass null.
    if (pageProperties_ != nullptr) pageProperties_->DeletePageClicked();
  });

  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName("PopupMenu2");
  QAction* rotate = PopupMenu2->addAction("Rotate");
  rotate->setObjectName("Rotate1");
  connect(rotate, &QAction::triggered, this,
          [this] { RunCommand([this] { project_.RotateImage(); }); });
  QAction* deleteImage = PopupMenu2->addAction("Delete image");
  deleteImage->setObjectName("Deleteimage1");
  connect(deleteImage, &QAction::triggered, this, [this] {
    if (pageProperties_ != nullptr) pageProperties_->DeleteImageClicked();
  });

  PopupMenu3 = new QMenu(this);
  PopupMenu3->setObjectName("PopupMenu3");
  QAction* deleteText = PopupMenu3->addAction("Delete text");
  deleteText->setObjectName("Deletelabel1");
  connect(deleteText, &QAction::triggered, this, [this] {
    if (pageProperties_ != nullptr) pageProperties_->DeleteTextClicked();
  });
}

// Only stores the pointers; ownership stays elsewhere. They are not reset when a window is
// destroyed, so a linked window must outlive its use here.
void MainWindow::LinkWindows(PagePropertiesWindow* pageProperties, ImagesWindow* images,
                             QWidget* options) {
  pageProperties_ = pageProperties;
  images_ = images;
  options_ = options;
}

void MainWindow::ShowImportRunning(bool running) {
  importCancel_->setVisible(running);
}

// The common way for menus, buttons and mouse handlers to run their work, so that the handling at
// the command edge is the same for them.
void MainWindow::RunCommand(const std::function<void()>& command) {
  RunAtCommandEdge(dialogs_, command);
}

// Calling an empty std::function throws, so it is tested first and answered with a message.
// dropEvent passes an empty command on purpose to get that message.
void MainWindow::RunProvided(const std::function<void()>& command) {
  if (!command) {
    dialogs_.ShowMessage(tr("This command is not available yet."));
    return;
  }
  RunCommand(command);
}

// Puts the current percentage into value before asking. A cancelled prompt returns before the text
// is converted, so the zoom stays as it was.
void MainWindow::ZoomPrompt() {
  RunCommand([this] {
    QString value = QString::number(project_.ZoomPercent());
    if (!dialogs_.InputPrompt(texts_.Line(kLineZoomTitle), texts_.Line(kLineZoomPrompt),
                              texts_.Line(kLinePromptOk), texts_.Line(kLinePromptCancel), value)) {
      return;
    }
    project_.ChangeZoom(StrToInt(value));
  });
}

// The menu item's check mark is the mode itself; there is no second flag that could disagree with
// it.
bool MainWindow::ProMode() const {
  return ProfessionalMode1->isChecked();
}

void MainWindow::SetProMode(bool on) {
  ProfessionalMode1->setChecked(on);
}

// Switching the mode off leaves the windows where they are.
void MainWindow::ToggleProMode(bool checked) {
  if (checked) ArrangeProMode();
}

// Arranged at once and again when the windows' frames are known: a window shown just now
// gets its frame from the window manager only later.
void MainWindow::ArrangeProMode() {
  // Both side windows are needed to tile the screen; with one missing nothing is moved.
  if (pageProperties_ == nullptr || images_ == nullptr) return;
  PlaceProModeWindows();
  WhenFramed({pageProperties_, images_, this}, this, [this] {
    // Checked again because the mode may have been switched off while the frames were awaited.
    if (ProMode() && pageProperties_ != nullptr && images_ != nullptr) PlaceProModeWindows();
  });
}

// The work area's size and the images window's width are whole-window sizes.
void MainWindow::PlaceProModeWindows() {
  // A window may have no screen of its own, in which case the primary one is used.
  const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  const QRect area = shown->availableGeometry();
  // Both are shown before they are measured, since frameGeometry has no frame to count for a
  // window that was never shown.
  pageProperties_->show();
  images_->show();
  // The images window keeps its width and the other two share the rest. In a work area of 1920 by
  // 1040 with an images window 300 wide, left is 1620.
  const int left = area.width() - images_->frameGeometry().width();
  SetOuterGeometry(pageProperties_,
                   QRect(area.left(), area.top(), left, pageProperties_->frameGeometry().height()));
  // Right-hand column over the full height. Offsets start at area.left() and area.top(), as the
  // work area need not begin at 0, 0.
  SetOuterGeometry(images_, QRect(area.left() + left, area.top(), images_->frameGeometry().width(),
                                  area.height()));
  // Read after the placing, so the main window starts below the height the properties window has
  // then. With 200 in the example above, the main window gets 1620 by 840 at y 200.
  const int top = pageProperties_->frameGeometry().height();
  SetOuterGeometry(this, QRect(area.left(), area.top() + top, left, area.height() - top));
}

// Looks up the language alone, so the country makes no difference: German for Austria gives 0x07
// just as German for Germany does.
int MainWindow::PrimaryLanguageId(const QLocale& locale) {
  static const std::map<QLocale::Language, int> ids{
      {QLocale::Arabic, 0x01},  {QLocale::German, 0x07},  {QLocale::English, 0x09},
      {QLocale::Spanish, 0x0A}, {QLocale::French, 0x0C},  {QLocale::Italian, 0x10},
      {QLocale::Dutch, 0x13},   {QLocale::Polish, 0x15},  {QLocale::Russian, 0x19},
      {QLocale::Turkish, 0x1F}, {QLocale::Persian, 0x29},
  };
  const auto found = ids.find(locale.language());
  return found == ids.end() ? 0 : found->second;
}

// The numbers are those of the table in PrimaryLanguageId. An unknown language gives 0 and so
// hides the panel.
void MainWindow::ShowLocaleLogo(const QLocale& locale) {
  const int id = PrimaryLanguageId(locale);
  Panel7->setVisible(id == 0x01 || id == 0x1F || id == 0x29);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Tested here instead of going through RunProvided, so that a missing command does not bring up
  // a message while the program closes. The Exit menu item calls close() and takes this path too.
  if (commands_.ProgramClosing) RunCommand(commands_.ProgramClosing);
  if (commands_.SaveSettings) RunCommand(commands_.SaveSettings);
  event->accept();
  // Asked for explicitly because other windows, such as the images window, may still be open and
  // would keep the event loop running.
  QCoreApplication::quit();
}

// --- Views following the project ---------------------------------------------------------

void MainWindow::ConnectProject() {
  // Additions and removals change the length of the view lists; the Changed signals only refresh
  // existing entries. A record that is no longer alive keeps its entry, hidden, so later indexes
  // do not shift.
  connect(&project_, &Project::PageAdded, this, &MainWindow::AddPageView);
  connect(&project_, &Project::PageChanged, this, &MainWindow::UpdatePageView);
  connect(&project_, &Project::PageOrderChanged, this, &MainWindow::StackFrames);
  connect(&project_, &Project::ImageAdded, this, &MainWindow::AddImageView);
  connect(&project_, &Project::ImageChanged, this, &MainWindow::UpdateImageView);
  connect(&project_, &Project::LabelAdded, this, &MainWindow::AddLabelView);
  connect(&project_, &Project::LabelChanged, this, &MainWindow::UpdateLabelView);
  connect(&project_, &Project::ZoomChanged, this, &MainWindow::UpdateAllViews);
  connect(&project_, &Project::Cleared, this, &MainWindow::RemoveAllViews);
  connect(&project_, &Project::PageRemoved, this, &MainWindow::RemovePageView);
  connect(&project_, &Project::ImageRemoved, this, &MainWindow::RemoveImageView);
  connect(&project_, &Project::LabelRemoved, this, &MainWindow::RemoveLabelView);
}

// Expects page to equal the present length of pageViews_, since the new entry goes to the end and
// is then looked up by that index.
void MainWindow::AddPageView(int page) {
  PageViews views;
  views.Frame = new PageFrame(ScrollBox1->widget());
  views.Frame->setObjectName(QStringLiteral("Frame%1").arg(page));
  views.Surface = new PageSurface(views.Frame);
  views.Surface->setObjectName(QStringLiteral("Surface%1").arg(page));
  views.Frame->setWidget(views.Surface);
  // The index is captured by value and stays right for the view's whole life, because entries are
  // never taken out of the middle.
  views.Surface->Up = [this, page](QPoint) { PanelMouseUp(page); };
  views.Surface->ContextMenu = [this](QPoint at) { PopupMenu1->exec(at); };
  pageViews_.push_back(views);
  // Must follow push_back: UpdatePageView finds the view through the list.
  UpdatePageView(page);
  // A page added at the end (an import's, one by one) goes below the others at once;
  // restacking every frame for each would grow with the square of the pages.
  const std::vector<int> order = project_.DocumentOrder();
  if (!order.empty() && order.back() == page) {
    // The last item is the stretch. With two frames stacked, count() is 3 and the new frame goes
    // in at 2, between them and the stretch.
    pageStack_->insertWidget(pageStack_->count() - 1, views.Frame);
  } else {
    StackFrames();
  }
  // Placed now, so that the window never paints the new frame where it was made, over the
  // first page, while pages keep arriving from the event loop.
  pageStack_->activate();
}

void MainWindow::UpdatePageView(int page) {
  const PageRecord& record = project_.Page(page);
  const PageViews& views = pageViews_.at(static_cast<size_t>(page));
  views.Surface->SetColour(record.Colour);
  views.Surface->setFixedSize(record.Surface);
  // Only the height is fixed; the width is left to the stack's layout.
  views.Frame->setFixedHeight(record.FrameHeight);
  views.Frame->setVisible(record.Alive);
}

void MainWindow::StackFrames() {
  // removeWidget takes a frame out of the layout without deleting it, so the frames can be put
  // back in a new order.
  for (const PageViews& views : pageViews_) pageStack_->removeWidget(views.Frame);
  int at = 0;
  // Pages coming back all at once (New undone) are stacked as their views arrive.
  for (int page : project_.DocumentOrder()) {
    if (static_cast<size_t>(page) < pageViews_.size()) {
      // Inserting from 0 upwards pushes the stretch to the end. For the order 2, 0, 1 the frames
      // land at 0, 1 and 2 and the stretch at 3.
      pageStack_->insertWidget(at++, pageViews_[static_cast<size_t>(page)].Frame);
    }
  }
}

void MainWindow::AddImageView(int image) {
  const PlacedImageRecord& record = project_.Image(image);
  // The page's surface is the parent, so Bounds counts from the surface's corner and the view is
  // deleted along with its page. The page's view must exist already; at() throws otherwise.
  auto* view = new PlacedImageView(pageViews_.at(static_cast<size_t>(record.Page)).Surface);
  view->setObjectName(QStringLiteral("PlacedImage%1").arg(image));
  view->Down = [this, image](QPoint at) { ImageMouseDown(image, at); };
  view->Move = [this, image](QPoint at) { ImageMouseMove(image, at); };
  view->Up = [this, image](QPoint at) { ImageMouseUp(image, at); };
  view->ContextMenu = [this](QPoint at) { PopupMenu2->exec(at); };
  imageViews_.push_back(view);
  UpdateImageView(image);
  view->show();
}

void MainWindow::UpdateImageView(int image) {
  const PlacedImageRecord& record = project_.Image(image);
  PlacedImageView* view = imageViews_.at(static_cast<size_t>(image));
  // Bounds already includes the zoom, so nothing is scaled here; ShowImageFields works the zoom
  // out again.
  view->setGeometry(record.Bounds);
  view->setVisible(record.Alive);
  view->SetPicture(record.Picture);
}

void MainWindow::AddLabelView(int label) {
  const TextLabelRecord& record = project_.Label(label);
  auto* view = new TextLabelView(pageViews_.at(static_cast<size_t>(record.Page)).Surface);
  view->setObjectName(QStringLiteral("TextLabel%1").arg(label));
  view->Down = [this, label](QPoint at) { LMouseDown(label, at); };
  view->Move = [this, label](QPoint at) { LMouseMove(label, at); };
  view->Up = [this, label](QPoint at) { LMouseUp(label, at); };
  view->ContextMenu = [this](QPoint at) { PopupMenu3->exec(at); };
  labelViews_.push_back(view);
  UpdateLabelView(label);
  view->show();
}

void MainWindow::UpdateLabelView(int label) {
  const TextLabelRecord& record = project_.Label(label);
  TextLabelView* view = labelViews_.at(static_cast<size_t>(label));
  view->setFont(ToQFont(record.Font));
  QPalette look = view->palette();
  // A QFont holds no colour, so the label's colour is set through the palette.
  look.setColor(QPalette::WindowText, record.Font.Color);
  view->setPalette(look);
  view->setText(record.Caption);
  view->setGeometry(record.Bounds);
  view->setVisible(record.Alive);
}

// Needed after a zoom change, which affects pages, images and labels alike. Each record must have
// its view by then, as the Update methods look it up with at().
void MainWindow::UpdateAllViews() {
  for (int page = 0; page < project_.PageCount(); ++page) UpdatePageView(page);
  for (int image = 0; image < project_.ImageCount(); ++image) UpdateImageView(image);
  for (int label = 0; label < project_.LabelCount(); ++label) UpdateLabelView(label);
}

void MainWindow::RemoveAllViews() {
  // Deleting a frame deletes its surface and the images and labels on it.
  for (const PageViews& views : pageViews_) delete views.Frame;
  // The three lists are emptied together, because the image and label pointers dangle once the
  // frames are gone.
  pageViews_.clear();
  imageViews_.clear();
  labelViews_.clear();
}

// Undoing an addition removes the last record; its view goes with it.
void MainWindow::RemovePageView(int page) {
  // The frame takes its child views with it, but imageViews_ and labelViews_ are not touched.
  // Images and labels on this page must therefore be removed before the page.
  delete pageViews_.at(static_cast<size_t>(page)).Frame;
  pageViews_.pop_back();
}

// image must be the highest index: delete goes by the index and pop_back drops the last entry, and
// both have to mean the same view.
void MainWindow::RemoveImageView(int image) {
  delete imageViews_.at(static_cast<size_t>(image));
  imageViews_.pop_back();
}

void MainWindow::RemoveLabelView(int label) {
  delete labelViews_.at(static_cast<size_t>(label));
  labelViews_.pop_back();
}

// --- Mouse editing ------------------------------------------------------------------------

void MainWindow::SelectPageOf(int page) {
  project_.SetCurrentPage(page);
  if (pageProperties_ != nullptr) pageProperties_->ShowPosition(project_.Page(page).Position);
}

// Shows the image's size and place as they are at 100 percent. At a zoom of 50, a width of 200 on
// screen is shown as 200 * 100 / 50 = 400.
void MainWindow::ShowImageFields(int image) {
  if (pageProperties_ == nullptr) return;
  const QRect& bounds = project_.Image(image).Bounds;
  const int zoom = project_.ZoomPercent();
  pageProperties_->ShowImageFields(
      ScaleRound(bounds.width(), 100, zoom), ScaleRound(bounds.height(), 100, zoom),
      ScaleRound(bounds.left(), 100, zoom), ScaleRound(bounds.top(), 100, zoom));
}

void MainWindow::ShowLabelFields(int label) {
  if (pageProperties_ == nullptr) return;
  const TextLabelRecord& record = project_.Label(label);
  const int zoom = project_.ZoomPercent();
  pageProperties_->ShowLabelFields(ScaleRound(record.Bounds.width(), 100, zoom),
                                   ScaleRound(record.Bounds.height(), 100, zoom),
                                   ScaleRound(record.Bounds.left(), 100, zoom),
                                   ScaleRound(record.Bounds.top(), 100, zoom), record.Caption);
}

// A page is selected at the release, not at the press. The release also disarms an image drag that
// may still be armed.
void MainWindow::PanelMouseUp(int page) {
  lastSelected_ = Selected::Page;
  RunCommand([this, page] {
    SelectPageOf(page);
    if (pageProperties_ != nullptr) pageProperties_->ShowPageColour(project_.Page(page).Colour);
  });
  ImageDragArmed = false;
}

// A drag is one undo step: it opens at the press and closes at the release.
void MainWindow::ImageMouseDown(int image, QPoint at) {
  lastSelected_ = Selected::Image;
  // A step that is already open is kept and the drag joins it, so no second one is begun inside
  // it.
  if (!project_.StepOpen()) project_.BeginStep(tr("Move Image"));
  RunCommand([this, image, at] {
    SelectPageOf(project_.Image(image).Page);
    if (pageProperties_ != nullptr) pageProperties_->ShowPreview(project_.Image(image).Picture);
    project_.SetCurrentImage(image);
    ImageDragArmed = true;
    ShowImageFields(image);
    // The point is relative to the image's own corner and serves as the reference for the moves
    // that follow.
    ImageGrab = at;
  });
}

// Ignores the index of the reporting view and moves the project's current image, which the press
// has set.
void MainWindow::ImageMouseMove(int, QPoint at) {
  // Stays false for a mouse that merely passes over without a press, so the release can tell a
  // drag from a click.
  ImageDragMoved = ImageDragArmed;
  const int current = project_.CurrentImage();
  if (!ImageDragArmed || current == -1) return;
  RunCommand([this, current, at] {
    // The grab point stays: the image follows the mouse, which keeps its place inside it.
    project_.MoveImage(current, at.x() - ImageGrab.x(), at.y() - ImageGrab.y());
    ShowImageFields(current);
  });
}

// Finishes a drag with the last offset. After a plain click ImageDragMoved is false, so the image
// is not moved, only selected and its fields shown.
void MainWindow::ImageMouseUp(int image, QPoint at) {
  RunCommand([this, image, at] {
    const int current = project_.CurrentImage();
    if (ImageDragMoved && current != -1) {
      project_.MoveImage(current, at.x() - ImageGrab.x(), at.y() - ImageGrab.y());
    }
    project_.SetCurrentImage(image);
    ShowImageFields(image);
    ImageGrab = at;
  });
  // Cleared after the command, which still needs ImageDragMoved.
  ImageDragArmed = false;
  ImageDragMoved = false;
  // Closes the undo step for a plain click as well, since each press may have opened one.
  project_.EndStep();
}

// The press on a text label works as on an image, with its own flags and grab point, but shows no
// preview.
void MainWindow::LMouseDown(int label, QPoint at) {
  lastSelected_ = Selected::Label;
  if (!project_.StepOpen()) project_.BeginStep(tr("Move Text"));
  RunCommand([this, label, at] {
    SelectPageOf(project_.Label(label).Page);
    project_.SetCurrentLabel(label);
    LabelDragArmed = true;
    ShowLabelFields(label);
    LabelGrab = at;
  });
}

// As with images, the project's current label is moved, and a mouse without an armed press changes
// nothing.
void MainWindow::LMouseMove(int, QPoint at) {
  LabelDragMoved = LabelDragArmed;
  const int current = project_.CurrentLabel();
  if (!LabelDragArmed || current == -1) return;
  RunCommand([this, current, at] {
    project_.MoveLabel(current, at.x() - LabelGrab.x(), at.y() - LabelGrab.y());
    ShowLabelFields(current);
  });
}

void MainWindow::LMouseUp(int label, QPoint at) {
  LabelDragMoved = LabelDragArmed;
  const int current = project_.CurrentLabel();
  // Unlike the image release, this needs only the armed press, not an earlier move. A click
  // released where it was pressed gives an offset of 0, 0.
  if (LabelDragArmed && current != -1) {
    RunCommand([this, label, current, at] {
      project_.MoveLabel(current, at.x() - LabelGrab.x(), at.y() - LabelGrab.y());
      ShowLabelFields(label);
    });
  }
  LabelDragArmed = false;
  LabelDragMoved = false;
  // Outside the condition, so the step opened at the press is closed even when no label was moved.
  project_.EndStep();
}
