/*
 * Keeps a scrolling column of rows in step with the project's pool. The project's signals drive
 * it: an added entry gets a row, a changed one has its picture and height refreshed. An entry's
 * number is also its index in rowWidgets_ and thumbnails_, so rows are collapsed rather than
 * removed. Button clicks reach the project through RunCommand, while the mouse events of the
 * viewport and the thumbnails pass through eventFilter, which scrolls or starts a drag.
 */
#include "editor/ui/ImagesWindow.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "editor/Project.h"
#include "editor/ui/CommandEdge.h"
#include "editor/ui/Drops.h"
#include "editor/ui/FarViews.h"
#include "editor/ui/ThumbnailView.h"
#include "editor/ui/UiTexts.h"
#include "editor/ui/WindowLook.h"
#include "localisation/LanguageTable.h"

namespace {
constexpr int kRowHeight = 100;
constexpr int kButtonPanelWidth = 100;
}  // namespace

ImagesWindow::ImagesWindow(Project& project, TDialogs& dialogs, const UiTexts& texts,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), project_(project), dialogs_(dialogs), texts_(texts) {
  setObjectName("ImagesWindow");
  setWindowTitle("Images");
  setFont(windowlook::WindowFont());
  move(533, 115);
  resize(232, 381);

  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->setWidgetResizable(true);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget(ScrollBox1);
  rows_ = new QVBoxLayout(list);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  // The stretch stays the last item and takes the spare height, which keeps the rows packed at the
  // top.
  rows_->addStretch(1);
  ScrollBox1->setWidget(list);
  ScrollBox1->viewport()->installEventFilter(this);
  fill->addWidget(ScrollBox1);
  setAcceptDrops(true);

  farviews::OnMoves(*ScrollBox1, this, [this] { farviews::DropFar(*ScrollBox1, thumbnails_); });
  // Rows come only from this signal, so the window must exist before the first entry is added, and
  // entries must arrive in order from 0; otherwise number and index would differ.
  connect(&project_, &Project::PoolEntryAdded, this, &ImagesWindow::AddRow);
  connect(&project_, &Project::PoolEntryChanged, this, &ImagesWindow::UpdateRow);
}

void ImagesWindow::RunCommand(const std::function<void()>& command) {
  RunAtCommandEdge(dialogs_, command);
}

void ImagesWindow::AddRow(int entry) {
  auto* row = new QWidget(ScrollBox1->widget());
  row->setObjectName(QStringLiteral("Row%1").arg(entry));
  row->setFixedHeight(kRowHeight);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(0);

  auto* thumbnail = new ThumbnailView(row);
  thumbnail->setObjectName("Thumbnail");
  thumbnail->installEventFilter(this);
  line->addWidget(thumbnail, 1);

  auto* buttonPanel = new QWidget(row);
  buttonPanel->setObjectName("ButtonPanel");
  buttonPanel->setFixedWidth(kButtonPanelWidth);
  line->addWidget(buttonPanel);

  // The captions are read once, when the row is made, while the no-page text is looked up at each
  // click.
  const TPoolButtonCaptions captions = texts_.PoolButtonCaptions();
  const struct {
    const char* name;
    int top;
    QString caption;
    std::function<void()> click;
  } buttons[] = {
      {"SaveButton", 3, captions.SaveButton,
       [this, entry] { project_.SaveImageas(entry, dialogs_); }},
      {"DeleteButton", 21, captions.DeleteButton,
       [this, entry] { project_.Deletefromlist(entry); }},
      {"PlaceButton", 39, captions.PlaceButton,
       [this, entry] { project_.OnUp(entry, dialogs_, texts_.Line(kLineNoPageSelected)); }},
      {"RotateButton", 57, captions.RotateButton, [this, entry] { project_.OnRotate(entry); }},
  };
  for (const auto& button : buttons) {
    auto* control = new QPushButton(button.caption, buttonPanel);
    control->setObjectName(button.name);
    control->setGeometry(10, button.top, 80, 15);
    // The callback is copied into the connection, because the table it comes from ends with this
    // method.
    connect(control, &QPushButton::clicked, this,
            [this, click = button.click] { RunCommand(click); });
  }

  // Inserts before the stretch: with two rows count() is 3, and the new row goes to index 2.
  rows_->insertWidget(rows_->count() - 1, row);
  rowWidgets_.push_back(row);
  thumbnails_.push_back(thumbnail);
  // Comes last because it looks the row up in both vectors.
  UpdateRow(entry);
}

void ImagesWindow::UpdateRow(int entry) {
  const PoolEntry& record = project_.Pool(entry);
  // A removed entry stays in the list, collapsed to one pixel.
  rowWidgets_.at(static_cast<size_t>(entry))->setFixedHeight(record.Alive ? kRowHeight : 1);
  thumbnails_.at(static_cast<size_t>(entry))->SetPicture(record.Picture);
}

bool ImagesWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ScrollBox1->viewport() && event->type() == QEvent::Wheel) {
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    // A purely horizontal turn isn't consumed here.
    if (delta == 0) return false;
    QScrollBar* bar = ScrollBox1->verticalScrollBar();
    // Only the sign of the delta counts: 120 goes up one page, -120 down one. setValue clamps at
    // both ends. Returning true afterwards keeps the scroll area from adding its own step.
    bar->setValue(bar->value() + (delta > 0 ? -bar->pageStep() : bar->pageStep()));
    return true;
  }
  const auto thumbnail = std::find(thumbnails_.begin(), thumbnails_.end(), watched);
  const bool mouseEvent =
      event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove;
  if (thumbnail != thumbnails_.end() && mouseEvent) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
      // Relative to the pressed thumbnail. Qt keeps sending the moves to that same widget while
      // the button is held, so DragThumbnail can subtract the two positions directly.
      pressedAt_ = mouse->position().toPoint();
    } else if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
      return DragThumbnail(static_cast<int>(thumbnail - thumbnails_.begin()), mouse);
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool ImagesWindow::DragThumbnail(int entry, QMouseEvent* event) {
  const QPoint travel = event->position().toPoint() - pressedAt_;
  // The distance is the sum of both axes: with Qt's default of 10, a move of (6, 5) counts as 11
  // and starts the drag, while (4, 5) is left to normal handling.
  if (travel.manhattanLength() < QApplication::startDragDistance()) return false;
  if (project_.Pool(entry).Picture.Empty()) return false;
  auto* drag = new QDrag(this);
  // The drag takes ownership of the mime data.
  drag->setMimeData(drops::PoolEntryData(entry));
  const QImage& shown = thumbnails_.at(static_cast<size_t>(entry))->Shown();
  // Shown() can be null, as after DropFar let the picture go; the drag then starts without a
  // preview.
  if (!shown.isNull())
    drag->setPixmap(QPixmap::fromImage(shown.scaled(64, 64, Qt::KeepAspectRatio)));
  drag->exec(Qt::CopyAction);
  return true;
}

void ImagesWindow::dragEnterEvent(QDragEnterEvent* event) {
  // A dragged pool entry carries no file addresses, so it isn't accepted here.
  if (ImportDroppedFiles && !drops::LocalFiles(event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
  }
}

void ImagesWindow::dropEvent(QDropEvent* event) {
  const QStringList files = drops::LocalFiles(event->mimeData());
  if (!ImportDroppedFiles || files.isEmpty()) return;
  event->acceptProposedAction();
  // An exception from the import is shown as an error instead of escaping from the event handler.
  RunCommand([this, files] { ImportDroppedFiles(files); });
}
