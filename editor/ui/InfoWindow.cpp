/*
 * Builds a dialog of fixed size from parts placed by pixel: a logo panel, a title, a credits
 * panel, an OK button and a link. The constructor calls one Build method for each part except the
 * button, which it sets up itself. A QLabel has no clicked signal, so the link's clicks come
 * through eventFilter and go to the stored opener. CreditLines is static and draws on constants
 * alone, so it needs no window.
 */
#include "editor/ui/InfoWindow.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <utility>

#include "base/Version.h"
#include "editor/ui/Icons.h"
#include "editor/ui/TextPanel.h"
#include "editor/ui/WindowLook.h"

namespace {

constexpr QSize kClientSize(273, 412);
constexpr int kLogoPanelHeight = 121;
constexpr int kLogoSide = 112;
constexpr QRect kTitleBounds(32, 128, 207, 37);
constexpr QRect kCreditsBounds(11, 180, 262, 149);
const QColor kBackground(128, 128, 128);

// The labels' face where it exists, else the sans-serif faces closest to it in width.
QFont LabelFont(int pixelSize) {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
                    QStringLiteral("Liberation Sans")});
  font.setStyleHint(QFont::SansSerif);
  // A size in pixels rather than points keeps the text in proportion to the pixel layout, whatever
  // the screen's resolution.
  font.setPixelSize(pixelSize);
  return font;
}

void MakeWhiteText(QLabel* label) {
  // Works on a copy of the label's palette, so its other colours stay as they were.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
}

void SetBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  // A child widget doesn't paint its Window colour by itself; without this the panel would let the
  // grey of the dialog show through.
  widget->setAutoFillBackground(true);
}

}  // namespace

// CustomizeWindowHint switches off the default title bar hints, so each wanted one is listed:
// title, system menu, minimise and close. Maximise is left out, in keeping with the fixed size.
InfoWindow::InfoWindow(TUrlOpener openUrl, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      openUrl_(std::move(openUrl)) {
  setObjectName("InfoWindow");
  setWindowTitle("Info");
  setFont(windowlook::WindowFont());
  setFixedSize(kClientSize);
  SetBackground(this, kBackground);
  // The fixed size has to be set by now: rect() is 273 x 412, so its centre is (136, 205).
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  BuildLogoPanel();
  BuildTitle();
  BuildCredits();

  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setGeometry(104, 360, 75, 25);
  BitBtn1->setDefault(true);
  // QDialog turns close() into reject(), so OK, Escape and the close box all end the dialog the
  // same way, and its result doesn't tell them apart.
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::close);

  BuildLink();
}

void InfoWindow::BuildLogoPanel() {
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Box | QFrame::Plain);
  Panel1->setGeometry(0, 0, kClientSize.width(), kLogoPanelHeight);
  SetBackground(Panel1, Qt::white);
  Image1 = new QLabel(Panel1);
  Image1->setObjectName("Image1");
  // contentsRect() leaves out the frame line, so the frame style and the geometry must be set
  // first. One pixel on each side leaves 271 x 119, enough for the logo of 112.
  Image1->setGeometry(Panel1->contentsRect());
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setPixmap(icons::Logo(kLogoSide, kLogoSide));
}

void InfoWindow::BuildTitle() {
  // The title is a fixed text of this window; the credits name the version of the build.
  Label5 = new QLabel("Paperloom 1.7", this);
  Label5->setObjectName("Label5");
  // Has to come before sizeHint() is read below, as the hint depends on the font.
  Label5->setFont(LabelFont(32));
  Label5->setAlignment(Qt::AlignCenter);
  MakeWhiteText(Label5);
  // A face wider than the intended one widens the label evenly on both sides.
  const int width = std::max(kTitleBounds.width(), Label5->sizeHint().width());
  // The bounds' centre is 135, and 1 is added for the middle of the 273-pixel window, 136. A label
  // 240 wide then starts at 136 - 120 = 16 and ends 17 pixels short of the right edge.
  Label5->setGeometry(kTitleBounds.center().x() + 1 - width / 2, kTitleBounds.top(), width,
                      kTitleBounds.height());
}

void InfoWindow::BuildCredits() {
  TextPanel1 = new TTextPanel(this);
  TextPanel1->setObjectName("TextPanel1");
  TextPanel1->setGeometry(kCreditsBounds);
  TextPanel1->setFrameStyle(QFrame::Box | QFrame::Plain);
  SetBackground(TextPanel1, Qt::white);
  // This reading direction is the reason for the punctuation rule in CreditLines.
  TextPanel1->setLayoutDirection(Qt::RightToLeft);
  TFont font;
  font.Name = "Arial";
  font.Height = -11;
  font.Color = Qt::black;
  TextPanel1->SetTextFont(font);
  TextPanel1->SetInterval(40);
  TextPanel1->SetStepSize(1);
  TextPanel1->SetEnableTimer(true);
  TextPanel1->SetTextAlignment(taCenter);
  TextPanel1->SetItems(CreditLines());
}

void InfoWindow::BuildLink() {
  Label1 = new QLabel(QString::fromLatin1(makerlinks::kWebAddress), this);
  Label1->setObjectName("Label1");
  Label1->setFont(LabelFont(12));
  MakeWhiteText(Label1);
  Label1->move(8, 389);
  // Sized to the text once the font is set, so that only the address itself shows the hand cursor
  // and takes clicks.
  Label1->adjustSize();
  Label1->setCursor(Qt::PointingHandCursor);
  Label1->installEventFilter(this);
}

bool InfoWindow::eventFilter(QObject* watched, QEvent* event) {
  // Acts on the release of a mouse button, not on the press; other events go on to QDialog.
  if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
    openUrl_(QUrl(QString::fromLatin1(makerlinks::kWebAddress)));
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

QStringList InfoWindow::CreditLines() {
  // The panel reads right to left, so no line begins or ends with punctuation, which would
  // move to the other end.
  const QString site = QUrl(QString::fromLatin1(makerlinks::kWebAddress)).host();
  // Empty strings are blank lines between the groups. "based in part on the work of" and the line
  // after it form one acknowledgement that the JPEG library's licence asks for, so they must stay
  // together.
  return {
      QStringLiteral("Paperloom ") + QString::fromLatin1(kPaperloomVersion),
      "",
      "Scanned paper and image files",
      "turned into one PDF document",
      "",
      "Made by",
      "the Paperloom developers",
      site,
      "",
      "Logo designed by",
      "the Paperloom developers",
      "",
      "Built with",
      "Qt 6",
      "by The Qt Company and the Qt Project",
      "libjpeg-turbo",
      "by the libjpeg-turbo Project",
      "based in part on the work of",
      "the Independent JPEG Group",
      "libtiff",
      "by Sam Leffler and Silicon Graphics",
      "SANE",
      "Scanner Access Now Easy",
      "by the SANE Project",
      "zlib",
      "by Jean-loup Gailly and Mark Adler",
      "",
      "Translations",
      "English by the Paperloom developers",
      "German by the Paperloom developers",
      "French by the Paperloom developers",
      "Spanish by the Paperloom developers",
      "",
      "Thank you for using Paperloom",
      "",
      "Improvements and new language",
      "files are welcome at the maker's page",
      "",
  };
}
