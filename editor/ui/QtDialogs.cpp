/*
 * Shows the editor's dialogs modally and hands back each answer in a return value or a reference
 * argument. For the file dialogs a shared memory runs through the calls: StartFolder reads where
 * to begin, and Remember records the accepted name in lastNames_ for this run and its folder in
 * the preferences for later ones. The font path converts a TFont to a QFont for the chooser and
 * back again, carrying the colour separately because a QFont has none. Where a caller passes a
 * file name, font or colour by reference, a cancelled dialog leaves it as it was.
 */
#include "editor/ui/QtDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "editor/Preferences.h"
#include "editor/ui/InputPromptWindow.h"

// Patterns arrive separated by semicolons, while Qt expects spaces inside the parentheses:
// "Images" with "*.png;*.jpg" becomes "Images (*.png *.jpg)". Both values go into one arg() call,
// so a "%2" within a description is not taken for a placeholder.
QStringList QtFilterList(const std::vector<TFileFilter>& filters) {
  QStringList list;
  for (const TFileFilter& filter : filters) {
    QString patterns = filter.Patterns;
    patterns.replace(';', ' ');
    list << QStringLiteral("%1 (%2)").arg(filter.Description, patterns);
  }
  return list;
}

QFont FontForDialog(const TFont& font) {
  return ToQFont(font);
}

// A QFont set in pixels is used as it is; otherwise pixelSize() is -1 and the point size is
// converted. 12 points give 12 * 96 / 72 = 16 pixels, 10 points give 13.33, rounded to 13.
TFont FontFromDialog(const QFont& chosen, const QColor& colour) {
  TFont font;
  font.Name = chosen.family();
  // The dialog speaks points; labels keep a character height in pixels at 96 dots per inch.
  const int pixels = chosen.pixelSize() > 0
                         ? chosen.pixelSize()
                         : static_cast<int>(std::lround(chosen.pointSizeF() * 96.0 / 72.0));
  // The height is stored negative, so a 12 point choice ends up as -16.
  font.Height = -pixels;
  font.Color = colour;
  font.Bold = chosen.bold();
  font.Italic = chosen.italic();
  font.Underline = chosen.underline();
  font.StrikeOut = chosen.strikeOut();
  return font;
}

namespace {

// The font dialog of the text labels. A label's font carries its colour, which the platform's
// font chooser does not offer, so the chooser sits in a dialog of ours with a colour button.
class LabelFontDialog : public QDialog {
 public:
  LabelFontDialog(const TFont& font, QWidget* parent) : QDialog(parent), colour_(font.Color) {
    setObjectName("FontDialog1");
    setWindowTitle(QFontDialog::tr("Select Font"));
    // The chooser is a child of this dialog, so Qt deletes it together with the dialog.
    fonts_ = new QFontDialog(FontForDialog(font), this);
    fonts_->setObjectName("Fonts");
    // A QFontDialog is a window of its own by default; as a plain widget it can sit in the layout
    // below.
    fonts_->setWindowFlags(Qt::Widget);
    // The OK and Cancel buttons come from this dialog, so the chooser shows none. A native chooser
    // could not be embedded, hence Qt's own.
    fonts_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    // Escape inside the chooser closes the chooser itself: take it as the dialog's cancel.
    connect(fonts_, &QDialog::rejected, this, &QDialog::reject);

    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(new QLabel(QColorDialog::tr("Select Color"), this));
    colourButton_ = new QPushButton(this);
    colourButton_->setObjectName("ColourButton");
    // Push buttons in a dialog are auto-default otherwise, and Enter could then open the colour
    // dialog instead of accepting.
    colourButton_->setAutoDefault(false);
    connect(colourButton_, &QPushButton::clicked, this, &LabelFontDialog::PickColour);
    colourRow->addWidget(colourButton_);
    colourRow->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addWidget(fonts_);
    column->addLayout(colourRow);
    column->addWidget(buttons);
    // This needs colourButton_ to exist and colour_ to be set, so it comes after both.
    ShowColour();
  }

  // Reads the chooser's live state, so it can be called after exec() has returned, as long as the
  // dialog object exists.
  TFont Chosen() const { return FontFromDialog(fonts_->currentFont(), colour_); }

 private:
  void PickColour() {
    const QColor picked = QColorDialog::getColor(colour_, this);
    // An invalid colour means the colour dialog was cancelled; the earlier colour stays.
    if (!picked.isValid()) return;
    colour_ = picked;
    ShowColour();
  }

  void ShowColour() {
    QPixmap swatch(32, 14);
    swatch.fill(colour_);
    // With a one-pixel pen drawRect covers one pixel more than the given width and height, so 31
    // by 13 outlines the 32 by 14 swatch exactly. The temporary painter ends with this statement,
    // before the pixmap is made into an icon.
    QPainter(&swatch).drawRect(0, 0, 31, 13);
    colourButton_->setIcon(QIcon(swatch));
    colourButton_->setIconSize(swatch.size());
    colourButton_->setToolTip(colour_.name());
  }

  QFontDialog* fonts_;
  QPushButton* colourButton_;
  QColor colour_;
};

}  // namespace

QtDialogs::QtDialogs(QWidget* parent) : parent_(parent) {}

// A name from this run takes precedence over the folder in the preferences. An empty result means
// no folder is known, and the callers then leave Qt's own starting folder alone.
QString QtDialogs::StartFolder(TFileDialog dialog) const {
  const auto last = lastNames_.find(dialog);
  if (last != lastNames_.end() && !last->second.isEmpty()) {
    return QFileInfo(last->second).absolutePath();
  }
  return preferences_ != nullptr ? LastFolder(*preferences_, dialog) : QString();
}

// The full name is kept for this run only; the preferences receive just its folder, so a name is
// not offered again after a restart.
void QtDialogs::Remember(TFileDialog dialog, const QString& fileName) {
  lastNames_[dialog] = fileName;
  if (preferences_ != nullptr) {
    SetLastFolder(*preferences_, dialog, QFileInfo(fileName).absolutePath());
  }
}

QStringList QtDialogs::OpenFiles(TFileDialog dialog, const std::vector<TFileFilter>& filters) {
  QFileDialog box(parent_);
  box.setFileMode(QFileDialog::ExistingFiles);
  box.setAcceptMode(QFileDialog::AcceptOpen);
  box.setOption(QFileDialog::ReadOnly, false);
  box.setNameFilters(QtFilterList(filters));
  if (const QString folder = StartFolder(dialog); !folder.isEmpty()) box.setDirectory(folder);
  if (box.exec() != QDialog::Accepted) return {};
  const QStringList chosen = box.selectedFiles();
  // The first file stands for the whole selection, since only its folder matters for the next
  // start.
  if (!chosen.isEmpty()) Remember(dialog, chosen.front());
  return chosen;
}

// Returns true only when a name was accepted, and writes fileName only then.
bool QtDialogs::SaveFile(TFileDialog dialog, const std::vector<TFileFilter>& filters,
                         QString& fileName) {
  QFileDialog box(parent_);
  box.setAcceptMode(QFileDialog::AcceptSave);
  box.setFileMode(QFileDialog::AnyFile);
  // The callers ask about an existing file themselves, with their own wording.
  box.setOption(QFileDialog::DontConfirmOverwrite, true);
  box.setNameFilters(QtFilterList(filters));
  // Indexing adds an empty name for a dialog not used before, which StartFolder treats as no name
  // at all. With a name present, selectFile offers the file again in its own folder; without one
  // only the folder is set.
  if (const QString& last = lastNames_[dialog]; !last.isEmpty()) {
    box.selectFile(last);
  } else if (const QString folder = StartFolder(dialog); !folder.isEmpty()) {
    box.setDirectory(folder);
  }
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
  fileName = box.selectedFiles().front();
  Remember(dialog, fileName);
  return true;
}

void QtDialogs::SetFileName(TFileDialog dialog, const QString& fileName) {
  Remember(dialog, fileName);
}

void QtDialogs::ShowMessage(const QString& text) {
  QMessageBox::information(parent_, QApplication::applicationName(), text);
}

void QtDialogs::ShowWarning(const QString& text) {
  QMessageBox::warning(parent_, QApplication::applicationName(), text);
}

void QtDialogs::ShowError(const QString& text) {
  QMessageBox::critical(parent_, QApplication::applicationName(), text);
}

// Only a press of Yes gives true; Escape or closing the box counts as No.
bool QtDialogs::Confirm(const QString& text) {
  return QMessageBox::question(parent_, QApplication::applicationName(), text,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The buttons are added by hand, so the answer is found by comparing clickedButton() with them
// rather than from the result of exec().
TRestoreAnswer QtDialogs::AskRestore(const QString& text) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                  QMessageBox::NoButton, parent_);
  QPushButton* restore = box.addButton(QObject::tr("&Restore"), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(QObject::tr("&Discard"), QMessageBox::DestructiveRole);
  QPushButton* later = box.addButton(QObject::tr("&Later"), QMessageBox::RejectRole);
  box.setDefaultButton(restore);
  // Escape and closing the box mean Later, so discarding takes a deliberate press.
  box.setEscapeButton(later);
  box.exec();
  if (box.clickedButton() == restore) return TRestoreAnswer::Restore;
  if (box.clickedButton() == discard) return TRestoreAnswer::Discard;
  return TRestoreAnswer::Later;
}

bool QtDialogs::InputPrompt(const QString& title, const QString& prompt, const QString& okCaption,
                            const QString& cancelCaption, QString& value) {
  // Without a prompt window the answer is the same as a cancel, and value is not touched.
  if (prompt_ == nullptr) return false;
  return prompt_->InputPrompt(title, prompt, okCaption, cancelCaption, value);
}

bool QtDialogs::ChooseFont(TFont& font) {
  LabelFontDialog dialog(font, parent_);
  if (dialog.exec() != QDialog::Accepted) return false;
  // The font is replaced as a whole, colour included, rather than changed field by field.
  font = dialog.Chosen();
  return true;
}

bool QtDialogs::ChooseColour(QColor& colour) {
  const QColor chosen = QColorDialog::getColor(colour, parent_);
  if (!chosen.isValid()) return false;
  colour = chosen;
  return true;
}
