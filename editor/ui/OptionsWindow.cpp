/*
 * Builds the options window and keeps its controls and a shared TOptions object in step. A
 * control's handler writes its value straight into the options, and a second handler, connected
 * later and so called later, runs OptionsEdited. In the other direction ShowOptions, ShowPaper and
 * ShowOcr copy the options into the controls while blocking the signals of those they fill. The
 * language buttons stand apart: they do not touch the options and report through LanguageChosen.
 */
#include "editor/ui/OptionsWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>

#include "editor/PaperSize.h"
#include "editor/ui/Geometry.h"
#include "editor/ui/WindowLook.h"
#include "localisation/LanguageFolder.h"
#include "ocr/OcrRecogniser.h"

using geometry::Caption;
using geometry::Place;

namespace {
constexpr int kWidth = 533;
constexpr int kHeight = 556;
constexpr int kLanguageColumns = 3;
}  // namespace

// ShowOptions uses controls from several groups, so it follows the Build calls; connecting after
// it keeps this first fill from being reported as an edit.
OptionsWindow::OptionsWindow(TOptions& options, const QString& languagesFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), options_(options) {
  setObjectName("OptionsWindow");
  setWindowTitle("Options");
  setFont(windowlook::WindowFont());
  resize(kWidth, kHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  BuildPdfGroup();
  BuildHardwareGroup();
  BuildLanguageGroup(languagesFolder);
  BuildBottomBar();
  ShowOptions();
  ConnectControls();
}

void OptionsWindow::BuildPdfGroup() {
  GroupBox1 = Place<QGroupBox>(this, "GroupBox1", {8, 8, 517, 270});
  GroupBox1->setTitle("PDF-Settings");
  Caption(GroupBox1, "Label1", "PDF-Layout:", 16, 28);
  ComboBox1 = Place<QComboBox>(GroupBox1, "ComboBox1", {140, 24, 160, 22});
  // Free text may be typed, but NoInsert keeps it out of the list, so list positions go on
  // matching LayoutNames, which LayoutIndex counts in.
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->addItems(TOptions::LayoutNames());
  Caption(GroupBox1, "Label12", "Compression:", 16, 58);
  Edit6 = Place<QLineEdit>(GroupBox1, "Edit6", {140, 54, 60, 21});
  // The sharpness value is kept in the settings file but governs nothing, so it stays hidden;
  // "Stretch" takes its place.
  Caption(GroupBox1, "Label4", "Sharpeness:", 16, 88)->hide();
  // Created although hidden, because ShowOptions and ConnectControls use it like the other fields.
  Edit7 = Place<QLineEdit>(GroupBox1, "Edit7", {140, 84, 60, 21});
  Edit7->hide();
  CheckBox2 = geometry::CheckBox(GroupBox1, "CheckBox2", "Stretch", 16, 86);
  Caption(GroupBox1, "Label2", "Height:", 16, 118);
  Edit1 = Place<QLineEdit>(GroupBox1, "Edit1", {140, 114, 80, 21});
  Caption(GroupBox1, "Label3", "Width:", 16, 148);
  Edit2 = Place<QLineEdit>(GroupBox1, "Edit2", {140, 144, 80, 21});
  Caption(GroupBox1, "Label5", "Margin:", 16, 178);
  Edit4 = Place<QLineEdit>(GroupBox1, "Edit4", {140, 174, 80, 21});
  CheckBox3 =
      geometry::CheckBox(GroupBox1, "CheckBox3", "Convert image to grayscale-picture", 16, 204);
  Caption(GroupBox1, "Label6", "Title:", 16, 238);
  Edit3 = Place<QLineEdit>(GroupBox1, "Edit3", {140, 234, 300, 21});
  BuildPaperControls();
}

// Texts of our own, in English: the language files hold no lines for them.
void OptionsWindow::BuildPaperControls() {
  Caption(GroupBox1, "PaperPresetLabel", "Paper:", 240, 118);
  PaperPreset = Place<QComboBox>(GroupBox1, "PaperPreset", {370, 114, 130, 22});
  // Entries stand in the order of PaperPresets(), so an entry's index is the preset's index.
  // ApplyPreset relies on that, and "Custom" has to stay last, one past the final preset.
  for (const TPaperPreset& preset : PaperPresets()) PaperPreset->addItem(preset.Caption());
  PaperPreset->addItem("Custom");
  Caption(GroupBox1, "PageResolutionLabel", "Page resolution (dpi)", 240, 148);
  PageResolution = Place<QLineEdit>(GroupBox1, "PageResolution", {370, 144, 60, 21});
  PaperSize = Place<QLabel>(GroupBox1, "PaperSize", {240, 178, 270, 16});
}

// A negative preset index means the page fields match no preset. With four presets, for example,
// the box holds five entries and index 4, "Custom", is shown.
void OptionsWindow::ShowPaper() {
  const int preset = PresetIndexOf(options_);
  const QSignalBlocker blocker(PaperPreset);
  PaperPreset->setCurrentIndex(preset >= 0 ? preset : PaperPreset->count() - 1);
  PaperSize->setText(PaperSizeText(options_, locale()));
}

// Picking "Custom" gives an index equal to the preset count and changes nothing. Otherwise the
// preset's paper and resolution go into the options first, and ShowOptions then brings the fields,
// the box and the size text up to date.
void OptionsWindow::ApplyPreset(int index) {
  const std::vector<TPaperPreset>& presets = PaperPresets();
  if (index < 0 || index >= static_cast<int>(presets.size())) return;  // "Custom"
  const TPaperPreset& preset = presets[static_cast<size_t>(index)];
  ApplyPaper(*preset.Paper, preset.Resolution, options_);
  ShowOptions();
}

// The name must equal a button's text exactly. Setting a tick in code does not raise idClicked, so
// LanguageChosen does not run from here.
void OptionsWindow::ShowLanguage(const QString& name) {
  for (QAbstractButton* button : languageButtons_->buttons()) {
    if (button->text() == name) {
      button->setChecked(true);
      return;
    }
  }
  // An exclusive group keeps its last tick; without one it can show none.
  languageButtons_->setExclusive(false);
  for (QAbstractButton* button : languageButtons_->buttons()) button->setChecked(false);
  languageButtons_->setExclusive(true);
}

void OptionsWindow::BuildHardwareGroup() {
  GroupBox2 = Place<QGroupBox>(this, "GroupBox2", {8, 286, 517, 92});
  GroupBox2->setTitle("Hardware");
  Button2 = Place<QPushButton>(GroupBox2, "Button2", {16, 26, 140, 25});
  Button2->setText("Select Source");
  CheckBox1 = geometry::CheckBox(GroupBox2, "CheckBox1", "Show scan-interface", 16, 60);
  BuildOcrControls();
}

// Texts of our own, in English: the language files hold no lines for them. The languages are
// those Tesseract has installed; a chosen one that is not (any more) is kept but not shown.
void OptionsWindow::BuildOcrControls() {
  OcrSearchable =
      geometry::CheckBox(GroupBox2, "OcrSearchable", "Make text searchable (OCR)", 200, 14);
  OcrLanguages = Place<QListWidget>(GroupBox2, "OcrLanguages", {200, 36, 120, 50});
  for (const std::string& code : InstalledOcrLanguages()) {
    auto* item = new QListWidgetItem(QString::fromStdString(code), OcrLanguages);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  OcrOrientation =
      geometry::CheckBox(GroupBox2, "OcrOrientation", "Detect page orientation", 330, 38);
}

void OptionsWindow::ShowOcr() {
  // Unblocked, a changed tick would run the handler that rebuilds the language option from the
  // list. Options holding "deu+fra" with only deu installed could be cut to "deu" just by being
  // shown.
  const QSignalBlocker blockers[] = {QSignalBlocker(OcrSearchable), QSignalBlocker(OcrLanguages),
                                     QSignalBlocker(OcrOrientation)};
  OcrSearchable->setChecked(options_.Ocr);
  OcrOrientation->setChecked(options_.OcrOrientation);
  const QStringList chosen = options_.OcrLanguages.split(u'+', Qt::SkipEmptyParts);
  for (int i = 0; i < OcrLanguages->count(); ++i) {
    QListWidgetItem* item = OcrLanguages->item(i);
    item->setCheckState(chosen.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
  }
  OcrLanguages->setEnabled(options_.Ocr);
  OcrOrientation->setEnabled(options_.Ocr);
}

// Connected after the controls' own handlers, so that the options hold the change already.
void OptionsWindow::ConnectEdited() {
  // The callback is looked up when a signal arrives, so it may be installed after construction,
  // and an unset one is skipped.
  const auto edited = [this] {
    if (OptionsEdited) OptionsEdited();
  };
  // The search also finds the line edit inside the editable layout box, so typed layout text
  // counts as an edit too. One user action can therefore run the callback more than once.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) connect(edit, &QLineEdit::textChanged, this, edited);
  for (QCheckBox* box : findChildren<QCheckBox*>()) connect(box, &QCheckBox::toggled, this, edited);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, edited);
  connect(PaperPreset, &QComboBox::activated, this, edited);
  connect(OcrLanguages, &QListWidget::itemChanged, this, edited);
  // A reset refills the controls with their signals blocked, so the button's own click has to
  // report it.
  connect(Button4, &QPushButton::clicked, this, edited);
}

void OptionsWindow::ConnectOcr() {
  // ShowOcr follows the write because it reads the new flag to enable or disable the languages and
  // the orientation box.
  connect(OcrSearchable, &QCheckBox::toggled, this, [this](bool on) {
    options_.Ocr = on;
    ShowOcr();
  });
  connect(OcrOrientation, &QCheckBox::toggled, this,
          [this](bool on) { options_.OcrOrientation = on; });
  // The ticked codes are joined in list order, for example "deu+eng"; no ticks give an empty
  // string.
  connect(OcrLanguages, &QListWidget::itemChanged, this, [this] {
    QStringList chosen;
    for (int i = 0; i < OcrLanguages->count(); ++i) {
      if (OcrLanguages->item(i)->checkState() == Qt::Checked)
        chosen << OcrLanguages->item(i)->text();
    }
    options_.OcrLanguages = chosen.join(u'+');
  });
}

void OptionsWindow::BuildLanguageGroup(const QString& languagesFolder) {
  RadioGroup1 = Place<QGroupBox>(this, "RadioGroup1", {8, 386, 517, 122});
  RadioGroup1->setTitle("Languages:");
  auto* grid = new QGridLayout(RadioGroup1);
  grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  languageButtons_ = new QButtonGroup(this);
  const QStringList names = ListLanguages(languagesFolder);
  // The position doubles as button id and grid cell, filled row by row in three columns: entry 4
  // lands in row 1, column 1.
  for (int i = 0; i < names.size(); ++i) {
    auto* button = new QRadioButton(names[i], RadioGroup1);
    button->setObjectName(QStringLiteral("Language%1").arg(i));
    grid->addWidget(button, i / kLanguageColumns, i % kLanguageColumns);
    languageButtons_->addButton(button, i);
  }
}

// Both buttons sit at y 516, eight pixels below the language group, which ends at 386 + 122 = 508.
// Button4 starts at 533 - 8 - 190 = 335 and so ends at 525, level with the groups' right edge.
void OptionsWindow::BuildBottomBar() {
  Button3 = Place<QPushButton>(this, "Button3", {8, kHeight - 40, 75, 25});
  Button3->setText("Close");
  // Wide enough for the longest translation we ship ("Standardwerte wiederherstellen").
  Button4 = Place<QPushButton>(this, "Button4", {kWidth - 8 - 190, kHeight - 40, 190, 25});
  Button4->setText("Reset default values");
}

// The blockers last until the function returns and keep these controls' own handlers from writing
// values back during the fill. ShowPaper and ShowOcr block the controls they fill themselves.
void OptionsWindow::ShowOptions() {
  const QSignalBlocker blockers[] = {QSignalBlocker(ComboBox1), QSignalBlocker(Edit6),
                                     QSignalBlocker(Edit7),     QSignalBlocker(CheckBox2),
                                     QSignalBlocker(Edit1),     QSignalBlocker(Edit2),
                                     QSignalBlocker(Edit4),     QSignalBlocker(CheckBox3),
                                     QSignalBlocker(Edit3),     QSignalBlocker(CheckBox1),
                                     QSignalBlocker(PageResolution)};
  ComboBox1->setCurrentIndex(options_.LayoutIndex);
  // Just the index is stored, so text that matched no layout cannot be restored and the field is
  // shown empty.
  if (options_.LayoutIndex < 0) ComboBox1->setEditText(QString());
  Edit6->setText(options_.Compression);
  Edit7->setText(options_.Sharpness);
  CheckBox2->setChecked(options_.Stretch);
  Edit1->setText(options_.PageHeight);
  Edit2->setText(options_.PageWidth);
  Edit4->setText(options_.Margin);
  CheckBox3->setChecked(options_.Grayscale);
  Edit3->setText(options_.Title);
  CheckBox1->setChecked(options_.ShowScanInterface);
  PageResolution->setText(options_.PageResolution);
  ShowPaper();
  ShowOcr();
}

void OptionsWindow::ConnectControls() {
  // A typed layout text matches no list entry: the selected index becomes -1.
  connect(ComboBox1, &QComboBox::editTextChanged, this, [this](const QString& text) {
    options_.LayoutIndex = static_cast<int>(TOptions::LayoutNames().indexOf(text));
  });
  connect(ComboBox1, &QComboBox::currentIndexChanged, this,
          [this](int index) { options_.LayoutIndex = index; });
  const std::pair<QLineEdit*, QString TOptions::*> texts[] = {
      {Edit6, &TOptions::Compression}, {Edit7, &TOptions::Sharpness},
      {Edit1, &TOptions::PageHeight},  {Edit2, &TOptions::PageWidth},
      {Edit4, &TOptions::Margin},      {Edit3, &TOptions::Title},
      {PageResolution, &TOptions::PageResolution}};
  for (const auto& [edit, field] : texts) {
    // The value is stored as the text typed. ShowPaper runs after the write, as page height, width
    // and resolution decide the preset and the size text. The init-capture copies field because a
    // C++17 lambda cannot capture a structured binding by name.
    connect(edit, &QLineEdit::textChanged, this, [this, field = field](const QString& text) {
      options_.*field = text;
      ShowPaper();
    });
  }
  // The activated signal comes from the user's picks alone, so ShowPaper can move the selection
  // without applying a preset.
  connect(PaperPreset, &QComboBox::activated, this, &OptionsWindow::ApplyPreset);
  const std::pair<QCheckBox*, bool TOptions::*> checks[] = {
      {CheckBox2, &TOptions::Stretch},
      {CheckBox3, &TOptions::Grayscale},
      {CheckBox1, &TOptions::ShowScanInterface}};
  for (const auto& [box, field] : checks) {
    connect(box, &QCheckBox::toggled, this,
            [this, field = field](bool on) { options_.*field = on; });
  }
  connect(Button2, &QPushButton::clicked, this, [this] {
    if (SelectSource) SelectSource();
  });
  // Closing needs no saving step, since the options already hold the edits; hiding keeps the
  // window for the next time it is shown.
  connect(Button3, &QPushButton::clicked, this, &QWidget::hide);
  connect(Button4, &QPushButton::clicked, this, [this] {
    options_.ResetDefaults();
    ShowOptions();
  });
  ConnectOcr();
  ConnectEdited();
  connect(languageButtons_, &QButtonGroup::idClicked, this, [this](int id) {
    if (LanguageChosen) LanguageChosen(languageButtons_->button(id)->text());
  });
}
