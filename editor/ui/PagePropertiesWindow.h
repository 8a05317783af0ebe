#pragma once
// The page-properties window: edits the current page's colour and position, the current
// image's size and place, and the text labels, by value. Field values are page units; the
// window converts them at the project's zoom when it applies them. The main window's mouse
// handlers fill its fields through the Show... calls.
#include <QTimer>
#include <QWidget>

#include "editor/Font.h"
#include "editor/ProjectPicture.h"

class ColorBox;
class Project;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDialogs;

class PagePropertiesWindow : public QWidget {
  Q_OBJECT

 public:
  // project and dialogs must outlive the window.
  PagePropertiesWindow(Project& project, TDialogs& dialogs, QWidget* parent = nullptr);

  // The "Page" tab ends 5 pixels below the "Change to:" list and the window 5 pixels below
  // the tab page. Runs once, after the settings were read.
  void SizeToControls();

  void ShowPageColour(const QColor& colour);
  // Selects the position in the page-position list and shows it in the position display.
  void ShowPosition(int position);
  // Shows the picture in the preview a moment later, from the event loop: of many given in
  // quick succession (an import adding its pages), only the last is decoded.
  void ShowPreview(const TProjectPicture& picture);
  void ShowImageFields(int width, int height, int left, int top);
  void ShowLabelFields(int width, int height, int left, int top, const QString& caption);

  // The font the font dialog keeps; labels are added and set in it.
  const TFont& ChosenFont() const { return chosenFont_; }

  // The handlers of the delete buttons, also run by the main window's context menus.
  void DeletePageClicked();
  void DeleteImageClicked();
  void DeleteTextClicked();

 private:
  void DrawPreview(const TProjectPicture& picture);
  void BuildPageTab(QWidget* tab);
  void BuildImageTab(QWidget* tab);
  void BuildTextTab(QWidget* tab);
  void ConnectControls();
  void ConnectProject();
  void RefillPositionList();
  void RunCommand(const std::function<void()>& command);

  void KeepAspect();
  void SetImage();
  void SetText();
  void AddText();
  void ChooseFont();
  int ScreenFromField(const QLineEdit* field) const;

  Project& project_;
  TDialogs& dialogs_;
  TFont chosenFont_;
  TProjectPicture preview_;  // the picture the preview shows next
  QTimer previewTimer_;

  QWidget* Panel1;
  QLabel* Label4;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  QWidget* TabSheet3;
  // Page tab
  ColorBox* ColorBox1;
  QPushButton* Button2;
  QLabel* Label13;
  QComboBox* ComboBox1;
  QPushButton* Button1;
  // Image tab
  QLabel* Image1;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QLineEdit* Edit4;
  QCheckBox* CheckBox1;
  QPushButton* Button4;
  QPushButton* Button3;
  // Text tab
  QLineEdit* Edit7;
  QLineEdit* Edit5;
  QLineEdit* Edit9;
  QLineEdit* Edit8;
  QToolButton* SpeedButton1;
  QLineEdit* Edit10;
  QPushButton* Button6;
  QPushButton* Button7;
  QPushButton* Button8;
};
