/*
 * Builds a small window with a read-only text above a bar of three buttons, and assembles a
 * payment form's address from a constant table. The constructor lays out the column and hands the
 * bar to BuildButtonBar, which creates the buttons and wires them. The first two pass an address
 * to the stored opener and the third closes the window. The form's address is put together anew at
 * each click, from constants alone.
 */
#include "editor/ui/DonationWindow.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <utility>

#include "editor/ui/WindowLook.h"

namespace {

constexpr QSize kSize(392, 223);
constexpr int kButtonBarHeight = 47;
constexpr QSize kButtonSize(75, 25);

// The form's fields, in the order the service documents them.
struct FormField {
  const char* key;
  const char* value;
};

constexpr FormField kDonationForm[] = {
    {"cmd", "_xclick"},         {"business", makerlinks::kPaymentAccount},
    {"item_name", "Paperloom"}, {"no_shipping", "1"},
    {"no_note", "1"},           {"tax", "0"},
    {"currency_code", "EUR"},   {"lc", "DE"},
    {"bn", "PP-DonationsBF"},   {"charset", "UTF-8"},
};

// The percent-encoded result is plain ASCII, so fromLatin1 loses nothing: "PP-DonationsBF" stays
// as it is, while "@" becomes "%40".
QString Encoded(const char* text) {
  return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(text)));
}

}  // namespace

QUrl DonationFormUrl() {
  // Each value is encoded beforehand, so that "@", "+" and the like reach the form as data.
  QUrlQuery query;
  for (const FormField& field : kDonationForm) {
    query.addQueryItem(Encoded(field.key), Encoded(field.value));
  }
  QUrl url(QString::fromLatin1(makerlinks::kPaymentService) + QStringLiteral("/cgi-bin/webscr"));
  url.setQuery(query);
  return url;
}

DonationWindow::DonationWindow(TUrlOpener openUrl, QWidget* parent)
    : QWidget(parent, Qt::Window), openUrl_(std::move(openUrl)) {
  setObjectName("DonationWindow");
  setWindowTitle("Donation");
  setFont(windowlook::WindowFont());
  resize(kSize);
  // Must follow resize, because rect() supplies the size: at 392 x 223 its centre is (195, 111),
  // which is taken off the centre of the screen area free of task bars. Without a screen the
  // position is left to the platform.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setPlainText(
      QStringLiteral(" \nplease support me and the further developing of Paperloom. "));
  Memo1->setReadOnly(true);
  // Stretch 1 gives the text whatever height the fixed bar leaves, 223 - 47 = 176 pixels at the
  // initial size.
  column->addWidget(Memo1, 1);

  auto* bar = new QWidget(this);
  bar->setObjectName("Panel1");
  bar->setFixedHeight(kButtonBarHeight);
  BuildButtonBar(bar);
  column->addWidget(bar);
}

void DonationWindow::BuildButtonBar(QWidget* bar) {
  // Centres the buttons vertically: (47 - 25) / 2 = 11 pixels above and below.
  constexpr int top = (kButtonBarHeight - kButtonSize.height()) / 2;
  const auto button = [bar](const char* name, const char* caption, int left) {
    auto* control = new QPushButton(QString::fromLatin1(caption), bar);
    control->setObjectName(name);
    control->setGeometry(QRect(QPoint(left, top), kButtonSize));
    return control;
  };
  Button1 = button("Button1", "Paypal", 8);
  Button2 = button("Button2", "Amazon", 144);
  Button3 = button("Button3", "Close", 296);
  connect(Button1, &QPushButton::clicked, this, [this] { openUrl_(DonationFormUrl()); });
  connect(Button2, &QPushButton::clicked, this,
          [this] { openUrl_(QUrl(QString::fromLatin1(makerlinks::kWishListAddress))); });
  connect(Button3, &QPushButton::clicked, this, &QWidget::close);
}
