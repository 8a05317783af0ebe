#pragma once
// The info window: the program's logo, name and version, the scrolling credits, and a link to
// the maker's web page. Created hidden at start-up; closing it hides it.
#include <QDialog>
#include <QStringList>

#include "editor/ui/MakerLinks.h"

class QFrame;
class QLabel;
class QPushButton;
class TTextPanel;

class InfoWindow : public QDialog {
  Q_OBJECT

 public:
  // openUrl opens the maker's page when the link label is clicked.
  explicit InfoWindow(TUrlOpener openUrl = OpenInBrowser, QWidget* parent = nullptr);

  // The credits: product, maker, logo, the components the program is built on and the
  // translators of the shipped language files, one entry per line.
  static QStringList CreditLines();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLogoPanel();
  void BuildTitle();
  void BuildCredits();
  void BuildLink();

  TUrlOpener openUrl_;
  QFrame* Panel1;
  QLabel* Image1;
  QLabel* Label5;
  TTextPanel* TextPanel1;
  QPushButton* BitBtn1;
  QLabel* Label1;
};
