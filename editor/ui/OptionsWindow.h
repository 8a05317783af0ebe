#pragma once
// The options window: edits the program's options object. Every control writes its value into
// the object as the user changes it; ShowOptions puts the object's values back into the
// controls after they were changed elsewhere (settings read, defaults restored).
#include <QString>
#include <QWidget>
#include <functional>

#include "editor/Options.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class OptionsWindow : public QWidget {
  Q_OBJECT

 public:
  // options must outlive the window. languagesFolder is listed once, here, for the
  // "Languages:" group.
  OptionsWindow(TOptions& options, const QString& languagesFolder, QWidget* parent = nullptr);

  // Runs for "Select Source"; the scan flow installs it.
  std::function<void()> SelectSource;
  // Runs with the name of the language entry the user selected.
  std::function<void(const QString& name)> LanguageChosen;
  // Runs after every change of the options through the window's controls.
  std::function<void()> OptionsEdited;

  void ShowOptions();
  // Ticks the entry of that language in the "Languages:" group; none when it is not listed.
  void ShowLanguage(const QString& name);

 private:
  void BuildPdfGroup();
  void BuildPaperControls();
  // The preset matching the page fields ("Custom" for none) and the paper size they make.
  void ShowPaper();
  void ApplyPreset(int index);
  void BuildHardwareGroup();
  void BuildOcrControls();
  void ShowOcr();
  void ConnectOcr();
  void ConnectEdited();
  void BuildLanguageGroup(const QString& languagesFolder);
  void BuildBottomBar();
  void ConnectControls();

  TOptions& options_;
  QGroupBox* GroupBox1;
  QComboBox* ComboBox1;
  QLineEdit* Edit6;
  QLineEdit* Edit7;
  QCheckBox* CheckBox2;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* Edit4;
  QCheckBox* CheckBox3;
  QLineEdit* Edit3;
  // Beside the page size: the paper presets, the page resolution and the resulting size.
  QComboBox* PaperPreset;
  QLineEdit* PageResolution;
  QLabel* PaperSize;
  QGroupBox* GroupBox2;
  QPushButton* Button2;
  QCheckBox* CheckBox1;
  // Beside the scanner: text recognition on export, with the installed languages.
  QCheckBox* OcrSearchable;
  QListWidget* OcrLanguages;
  QCheckBox* OcrOrientation;
  QGroupBox* RadioGroup1;
  QButtonGroup* languageButtons_;
  QPushButton* Button3;
  QPushButton* Button4;
};
