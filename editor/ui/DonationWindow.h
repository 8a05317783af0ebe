#pragma once
// The donation window: a short plea and buttons that open the maker's donation form at the
// payment service and the maker's wish list in the default browser. Created hidden at
// start-up; closing it hides it.
#include <QUrl>
#include <QWidget>

#include "editor/ui/MakerLinks.h"

class QPlainTextEdit;
class QPushButton;

// The payment service's donation form for the maker's account, every value URL-encoded.
QUrl DonationFormUrl();

class DonationWindow : public QWidget {
  Q_OBJECT

 public:
  // openUrl opens the donation form and the wish list.
  explicit DonationWindow(TUrlOpener openUrl = OpenInBrowser, QWidget* parent = nullptr);

 private:
  void BuildButtonBar(QWidget* bar);

  TUrlOpener openUrl_;
  QPlainTextEdit* Memo1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
};
