/*
 * Shows and edits the current page, image and text label of a project on three tabs beside a hint
 * panel. Clicks and edits run project calls through RunCommand, while the project's signals bring
 * back the position list, the position label and the preview. Size and place fields hold values at
 * 100 % zoom, which ScreenFromField converts to the zoomed units of the project's bounds. An index
 * of -1 stands for no current page, image or label.
 */
#include "editor/ui/PagePropertiesWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QStyleOptionTabWidgetFrame>
#include <QTabWidget>
#include <QToolButton>

#include "editor/Dialogs.h"
#include "editor/IntegerText.h"
#include "editor/Project.h"
#include "editor/Rounding.h"
#include "editor/ui/ColorBox.h"
#include "editor/ui/CommandEdge.h"
#include "editor/ui/Geometry.h"
#include "editor/ui/Icons.h"
#include "editor/ui/WindowLook.h"

using geometry::Caption;
using geometry::Place;

namespace {
constexpr int kHintPanelWidth = 121;
constexpr int kFieldWidth = 70;
constexpr int kFieldHeight = 21;
constexpr QSize kPreviewSize(73, 93);

// A tab control that can tell where its pages go before it was ever shown (a hidden tab
// control does not lay out its pages).
class TabControl : public QTabWidget {
 public:
  using QTabWidget::QTabWidget;
  // Where a page sits inside the tab control.
  QRect PageRect() const {
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
  }
};
}  // namespace

PagePropertiesWindow::PagePropertiesWindow(Project& project, TDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), project_(project), dialogs_(dialogs) {
  setObjectName("PagePropertiesWindow");
  setWindowTitle("Page-Properties");
  setFont(windowlook::WindowFont());
  move(5, -13);
  // Comes before the children are placed, since their sizes derive from width() and height(): the
  // tab control gets 909 - 121 = 788 pixels of width.
  resize(909, 148);
  // Until the user picks a font, texts take the window's own text colour.
  chosenFont_.Color = palette().color(QPalette::WindowText);

  Panel1 = Place<QWidget>(this, "Panel1", {0, 0, kHintPanelWidth, height()});
  Label4 = Place<QLabel>(Panel1, "Label4", {4, 4, kHintPanelWidth - 8, height() - 8});
  Label4->setWordWrap(true);
  Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label4->setText(
      "Please press first \"Create new page\" to create the first pdf-page now add some images "
      "with \"load from file\" or scan");

  PageControl1 = Place<TabControl>(this, "PageControl1",
                                   {kHintPanelWidth, 0, width() - kHintPanelWidth, height()});
  // The pages are made without a parent; addTab hands them over to the tab control, which then
  // owns them.
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  TabSheet3 = new QWidget;
  TabSheet3->setObjectName("TabSheet3");
  PageControl1->addTab(TabSheet1, "Page");
  PageControl1->addTab(TabSheet2, "Image");
  PageControl1->addTab(TabSheet3, "Text");
  BuildPageTab(TabSheet1);
  BuildImageTab(TabSheet2);
  BuildTextTab(TabSheet3);
  ConnectControls();
  ConnectProject();
}

void PagePropertiesWindow::BuildPageTab(QWidget* tab) {
  Caption(tab, "Label1", "Background", 8, 8);
  ColorBox1 = Place<ColorBox>(tab, "ColorBox1", {8, 24, 160, 22});
  Button2 = Place<QPushButton>(tab, "Button2", {8, 60, 100, 25});
  Button2->setText("Delete page");
  Caption(tab, "Label7", "Pageposition:", 200, 8);
  Label13 = Place<QLabel>(tab, "Label13", {290, 8, 60, 16});
  Button1 = Place<QPushButton>(tab, "Button1", {200, 30, 130, 25});
  Button1->setText("Create new page");
  Caption(tab, "Label14", "Change to:", 200, 71);
  ComboBox1 = Place<QComboBox>(tab, "ComboBox1", {290, 68, 80, 22});
  ComboBox1->setEditable(false);
}

void PagePropertiesWindow::BuildImageTab(QWidget* tab) {
  Image1 = Place<QLabel>(tab, "Image1", QRect(QPoint(0, 1), kPreviewSize));
  Image1->setAlignment(Qt::AlignCenter);
  const int fieldX[] = {140, 270};
  Caption(tab, "Label2", "Width:", 90, 10);
  Edit1 = Place<QLineEdit>(tab, "Edit1", {fieldX[0], 6, kFieldWidth, kFieldHeight});
  Caption(tab, "Label3", "Height:", 90, 38);
  Edit2 = Place<QLineEdit>(tab, "Edit2", {fieldX[0], 34, kFieldWidth, kFieldHeight});
  Caption(tab, "Label5", "Left:", 230, 10);
  Edit3 = Place<QLineEdit>(tab, "Edit3", {fieldX[1], 6, kFieldWidth, kFieldHeight});
  Caption(tab, "Label6", "Top:", 230, 38);
  Edit4 = Place<QLineEdit>(tab, "Edit4", {fieldX[1], 34, kFieldWidth, kFieldHeight});
  CheckBox1 = geometry::CheckBox(tab, "CheckBox1", "Keep aspect ratio", 90, 64);
  CheckBox1->setChecked(true);
  Button4 = Place<QPushButton>(tab, "Button4", {360, 6, 75, 25});
  Button4->setText("Set");
  Button3 = Place<QPushButton>(tab, "Button3", {360, 36, 100, 25});
  Button3->setText("Delete image");
}

// The numbers of the fields do not follow their places: Edit7 is the width, Edit5 the height,
// Edit9 the left and Edit8 the top. SetText, AddText and ShowLabelFields depend on this mapping.
void PagePropertiesWindow::BuildTextTab(QWidget* tab) {
  Caption(tab, "Label8", "Width:", 8, 10);
  Edit7 = Place<QLineEdit>(tab, "Edit7", {60, 6, kFieldWidth, kFieldHeight});
  Caption(tab, "Label9", "Height:", 8, 38);
  Edit5 = Place<QLineEdit>(tab, "Edit5", {60, 34, kFieldWidth, kFieldHeight});
  Caption(tab, "Label10", "Left:", 150, 10);
  Edit9 = Place<QLineEdit>(tab, "Edit9", {190, 6, kFieldWidth, kFieldHeight});
  Caption(tab, "Label11", "Top:", 150, 38);
  Edit8 = Place<QLineEdit>(tab, "Edit8", {190, 34, kFieldWidth, kFieldHeight});
  SpeedButton1 = Place<QToolButton>(tab, "SpeedButton1", {280, 4, 25, 25});
  SpeedButton1->setIcon(icons::FontButton());
  SpeedButton1->setIconSize(QSize(24, 24));
  SpeedButton1->setAutoRaise(true);
  Edit10 = Place<QLineEdit>(tab, "Edit10", {312, 6, 230, kFieldHeight});
  Edit10->setText("Text");
  Button6 = Place<QPushButton>(tab, "Button6", {312, 36, 75, 25});
  Button6->setText("Set");
  Button7 = Place<QPushButton>(tab, "Button7", {390, 36, 75, 25});
  Button7->setText("Add");
  Button8 = Place<QPushButton>(tab, "Button8", {468, 36, 75, 25});
  Button8->setText("Delete");
}

// Fits the window to the page tab, whose lowest control is ComboBox1, so the tabs must be built
// first. With that box at y 68 and 22 high, bottom() is 89 and the page becomes 89 + 1 + 5 = 95
// high.
void PagePropertiesWindow::SizeToControls() {
  const int pageHeight = ComboBox1->geometry().bottom() + 1 + 5;
  // The cast holds because the constructor creates PageControl1 as a TabControl. The page is
  // measured before the resize so that chrome, the tab bar and frame around it, can be added to
  // the new page height.
  const QRect page = static_cast<TabControl*>(PageControl1)->PageRect();
  const int chrome = PageControl1->height() - page.height();
  PageControl1->resize(PageControl1->width(), pageHeight + chrome);
  const int clientHeight = PageControl1->y() + page.top() + pageHeight + 5;
  Panel1->resize(Panel1->width(), clientHeight);
  Label4->resize(Label4->width(), clientHeight - 8);
  resize(width(), clientHeight);
}

void PagePropertiesWindow::ConnectControls() {
  ColorBox1->AskCustomColour = [this](QColor current) -> std::optional<QColor> {
    if (!dialogs_.ChooseColour(current)) return std::nullopt;
    return current;
  };
  connect(ColorBox1, &ColorBox::ColourChosen, this, [this](const QColor& colour) {
    RunCommand([this, colour] {
      // The page is checked when the command runs; with none, the choice changes nothing in the
      // project.
      if (project_.CurrentPage() != -1) project_.SetPageColour(project_.CurrentPage(), colour);
    });
  });
  connect(Button2, &QPushButton::clicked, this, &PagePropertiesWindow::DeletePageClicked);
  // The activated signal comes from the user alone, so filling the box or showing a position does
  // not move a page.
  connect(ComboBox1, &QComboBox::activated, this,
          [this](int index) { RunCommand([this, index] { project_.ChangePagePosition(index); }); });
  connect(Button1, &QPushButton::clicked, this,
          [this] { RunCommand([this] { project_.CreatePage(); }); });
  // This signal also fires when code changes the field, so ShowImageFields can set off KeepAspect
  // as well.
  connect(Edit1, &QLineEdit::textChanged, this, [this] { RunCommand([this] { KeepAspect(); }); });
  connect(Button4, &QPushButton::clicked, this, [this] { RunCommand([this] { SetImage(); }); });
  connect(Button3, &QPushButton::clicked, this, &PagePropertiesWindow::DeleteImageClicked);
  connect(SpeedButton1, &QToolButton::clicked, this, &PagePropertiesWindow::ChooseFont);
  connect(Button6, &QPushButton::clicked, this, [this] { RunCommand([this] { SetText(); }); });
  connect(Button7, &QPushButton::clicked, this, [this] { RunCommand([this] { AddText(); }); });
  connect(Button8, &QPushButton::clicked, this, &PagePropertiesWindow::DeleteTextClicked);
}

void PagePropertiesWindow::ConnectProject() {
  connect(&project_, &Project::PagePositionsChanged, this,
          &PagePropertiesWindow::RefillPositionList);
  connect(&project_, &Project::PageAdded, this, [this](int page) {
    // The list has to be refilled first, because ShowPosition looks the new page's position up in
    // it.
    RefillPositionList();
    ShowPosition(project_.Page(page).Position);
  });
  connect(&project_, &Project::PageOrderChanged, this, [this] {
    if (project_.CurrentPage() != -1) {
      Label13->setText(QString::number(project_.Page(project_.CurrentPage()).Position));
    }
  });
  // Pictures given in quick succession (an import adding its pages) are drawn once, the last.
  constexpr int kPreviewSettleMs = 100;
  previewTimer_.setSingleShot(true);
  previewTimer_.setInterval(kPreviewSettleMs);
  connect(&previewTimer_, &QTimer::timeout, this, [this] { DrawPreview(preview_); });
  connect(&project_, &Project::ImageAdded, this,
          [this](int image) { ShowPreview(project_.Image(image).Picture); });
}

void PagePropertiesWindow::RunCommand(const std::function<void()>& command) {
  RunAtCommandEdge(dialogs_, command);
}

void PagePropertiesWindow::RefillPositionList() {
  const QSignalBlocker blocker(ComboBox1);
  ComboBox1->clear();
  ComboBox1->addItems(project_.PagePositions());
  // Adding items to an empty box selects the first, so the selection is cleared again until
  // ShowPosition sets it.
  ComboBox1->setCurrentIndex(-1);
}

void PagePropertiesWindow::ShowPageColour(const QColor& colour) {
  ColorBox1->ShowColour(colour);
}

void PagePropertiesWindow::ShowPosition(int position) {
  const QSignalBlocker blocker(ComboBox1);
  // The match is exact, so "1" does not find "10". A position not in the list selects nothing,
  // which leaves the label empty as well.
  ComboBox1->setCurrentIndex(ComboBox1->findText(QString::number(position)));
  Label13->setText(ComboBox1->currentText());
}

void PagePropertiesWindow::ShowPreview(const TProjectPicture& picture) {
  preview_ = picture;
  // Starting a running timer begins its 100 ms again: pictures at 0, 40 and 80 ms lead to one
  // drawing at about 180 ms, of the last one stored.
  previewTimer_.start();
}

// The whole picture is fitted into 73 by 93 pixels: a 200 by 100 image becomes 73 by 36. A picture
// that yields no image clears the preview.
void PagePropertiesWindow::DrawPreview(const TProjectPicture& picture) {
  const QImage image = picture.ToImage(kPreviewSize);
  Image1->setPixmap(image.isNull()
                        ? QPixmap()
                        : QPixmap::fromImage(image.scaled(kPreviewSize, Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation)));
}

// The width must be set before the height. Changing Edit1 can make KeepAspect compute a new height
// into Edit2, which the following line then replaces with the given one.
void PagePropertiesWindow::ShowImageFields(int width, int height, int left, int top) {
  Edit1->setText(QString::number(width));
  Edit2->setText(QString::number(height));
  Edit3->setText(QString::number(left));
  Edit4->setText(QString::number(top));
}

void PagePropertiesWindow::ShowLabelFields(int width, int height, int left, int top,
                                           const QString& caption) {
  Edit7->setText(QString::number(width));
  Edit5->setText(QString::number(height));
  Edit9->setText(QString::number(left));
  Edit8->setText(QString::number(top));
  Edit10->setText(caption);
}

void PagePropertiesWindow::DeletePageClicked() {
  RunCommand([this] { project_.DeletePage(); });
}

void PagePropertiesWindow::DeleteImageClicked() {
  RunCommand([this] { project_.DeleteImage(); });
}

void PagePropertiesWindow::DeleteTextClicked() {
  RunCommand([this] { project_.DeleteTextLabel(); });
}

// At 50 % zoom a field value of 200 becomes 100, the unit in which the project keeps its bounds.
int PagePropertiesWindow::ScreenFromField(const QLineEdit* field) const {
  return ScaleRound(StrToInt(field->text()), project_.ZoomPercent(), 100);
}

void PagePropertiesWindow::KeepAspect() {
  const int image = project_.CurrentImage();
  if (!CheckBox1->isChecked() || image == -1) return;
  const QRect& bounds = project_.Image(image).Bounds;
  const int width = StrToInt(Edit1->text());
  // The bounds are in zoomed units and the field is not, but it is their ratio that counts here:
  // bounds of 300 by 200 turn a width of 150 into a height of 100.
  Edit2->setText(QString::number(ScaleRound(width, bounds.height(), bounds.width())));
}

void PagePropertiesWindow::SetImage() {
  // The scope object lives until the function returns, so the changes of all four fields are made
  // while the step named here is open.
  const Project::TStepScope step(project_, tr("Set Image"));
  // One step per field, so a bad field leaves the steps before it applied.
  using Apply = void (*)(QRect&, int);
  const std::pair<QLineEdit*, Apply> steps[] = {
      {Edit1, [](QRect& r, int v) { r.setWidth(v); }},
      {Edit2, [](QRect& r, int v) { r.setHeight(v); }},
      {Edit3, [](QRect& r, int v) { r.moveLeft(v); }},
      {Edit4, [](QRect& r, int v) { r.moveTop(v); }},
  };
  for (const auto& [field, apply] : steps) {
    // Image and bounds are read afresh for each field, so a step builds on the bounds the project
    // really has after the previous one.
    const int image = project_.CurrentImage();
    if (image == -1) return;
    QRect bounds = project_.Image(image).Bounds;
    apply(bounds, ScreenFromField(field));
    project_.SetImageBounds(image, bounds);
  }
}

void PagePropertiesWindow::SetText() {
  const int label = project_.CurrentLabel();
  // Checked before the step is opened, so without a label no step begins.
  if (label == -1) return;
  const Project::TStepScope step(project_, tr("Set Text"));
  project_.SetLabelCaption(label, Edit10->text());
  using Apply = void (*)(QRect&, int);
  // moveLeft and moveTop shift the rectangle and keep its size, whereas setLeft and setTop would
  // change it.
  const std::pair<QLineEdit*, Apply> steps[] = {
      {Edit9, [](QRect& r, int v) { r.moveLeft(v); }},
      {Edit8, [](QRect& r, int v) { r.moveTop(v); }},
      {Edit7, [](QRect& r, int v) { r.setWidth(v); }},
      {Edit5, [](QRect& r, int v) { r.setHeight(v); }},
  };
  for (const auto& [field, apply] : steps) {
    QRect bounds = project_.Label(label).Bounds;
    apply(bounds, ScreenFromField(field));
    project_.SetLabelBounds(label, bounds);
  }
  TFont font = chosenFont_;
  // The scaled height goes into a copy, so chosenFont_ keeps its height for 100 % zoom: 24 at 50 %
  // gives the label 12, and setting the text again gives 12, not 6.
  font.Height = ScaleRound(chosenFont_.Height, project_.ZoomPercent(), 100);
  project_.SetLabelFont(label, font);
}

// The position is handed over as text and the font unscaled, unlike in SetText. The new label's
// size comes back from AddTextLabel and then goes into the height and width fields.
void PagePropertiesWindow::AddText() {
  const int page = project_.CurrentPage();
  if (page == -1) return;
  const TLabelFieldValues fields =
      project_.AddTextLabel(page, Edit10->text(), Edit9->text(), Edit8->text(), chosenFont_);
  Edit5->setText(QString::number(fields.Height));
  Edit7->setText(QString::number(fields.Width));
}

// The dialog works on a copy, so a cancelled choice leaves the font as it was. A new font reaches
// a label at the next Set or Add, not at once.
void PagePropertiesWindow::ChooseFont() {
  TFont font = chosenFont_;
  if (dialogs_.ChooseFont(font)) chosenFont_ = font;
}
