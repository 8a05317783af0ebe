// The real dialogs answered through their widgets: the font dialog of the text labels, the
// message boxes, and the file dialogs with the folders they keep across runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "editor/Preferences.h"
#include "editor/ui/QtDialogs.h"
#include "tests/localisation/QtPrinting.h"
#include "tests/support/TempDir.h"

namespace {

// Runs `answer` on the modal window that opens next, once its own message loop runs. A modal
// window that is already open (`opener`) does not count, so nested dialogs are waited for.
void WhenModalOpens(std::function<void(QWidget*)> answer, QWidget* opener = nullptr) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, opener, answer = std::move(answer)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == opener) return;
    poll->stop();
    poll->deleteLater();
    answer(modal);
  });
  poll->start();
}

QDialog* AsDialog(QWidget* modal) {
  return static_cast<QDialog*>(modal);
}

// The named child of the open dialog; a missing one fails the test and closes the dialog, so
// that the test goes on.
template <typename T>
T* Part(QWidget* dialog, const char* name) {
  auto* found = dialog->findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr) {
    ADD_FAILURE() << "the font dialog has no " << name;
    AsDialog(dialog)->reject();
  }
  return found;
}

TFont StartingFont() {
  TFont font;
  font.Name = "DejaVu Sans";
  font.Height = -11;
  font.Color = QColor(0, 0, 0);
  return font;
}

TEST(LabelFontDialogWindow, ReturnsTheChosenFaceSizeStyleAndColour) {
  QtDialogs dialogs(nullptr);
  TFont font = StartingFont();
  WhenModalOpens([](QWidget* dialog) {
    EXPECT_EQ(dialog->objectName(), "FontDialog1");
    auto* chooser = Part<QFontDialog>(dialog, "Fonts");
    auto* colourButton = Part<QPushButton>(dialog, "ColourButton");
    if (chooser == nullptr || colourButton == nullptr) return;
    QFont face("DejaVu Sans");
    face.setPointSize(18);
    face.setBold(true);
    chooser->setCurrentFont(face);
    WhenModalOpens(
        [dialog](QWidget* colours) {
          auto* picker = qobject_cast<QColorDialog*>(colours);
          ASSERT_NE(picker, nullptr);
          picker->setCurrentColor(QColor(200, 30, 40));
          picker->accept();
          QTimer::singleShot(0, dialog, [dialog] { AsDialog(dialog)->accept(); });
        },
        dialog);
    QTest::mouseClick(colourButton, Qt::LeftButton);
  });
  ASSERT_TRUE(dialogs.ChooseFont(font));
  EXPECT_EQ(font.Name, "DejaVu Sans");
  EXPECT_EQ(font.Height, -24);  // 18 points at 96 dots per inch
  EXPECT_TRUE(font.Bold);
  EXPECT_EQ(font.Color, QColor(200, 30, 40));
}

TEST(LabelFontDialogWindow, CancelLeavesTheFontAsItWas) {
  const struct {
    const char* name;
    std::function<void(QWidget*)> cancel;
  } cases[] = {
      {"Cancel button", [](QWidget* dialog) { AsDialog(dialog)->reject(); }},
      {"Escape in the chooser",
       [](QWidget* dialog) {
         if (auto* chooser = Part<QFontDialog>(dialog, "Fonts")) {
           // Under load the focus may arrive a little after the dialog's loop starts.
           ASSERT_TRUE(QTest::qWaitFor([chooser] { return chooser->focusWidget() != nullptr; }));
           QTest::keyClick(chooser->focusWidget(), Qt::Key_Escape);
           EXPECT_FALSE(dialog->isVisible());
         }
       }},
      {"colour picked, then cancelled",
       [](QWidget* dialog) {
         auto* colourButton = Part<QPushButton>(dialog, "ColourButton");
         if (colourButton == nullptr) return;
         WhenModalOpens(
             [dialog](QWidget* colours) {
               qobject_cast<QColorDialog*>(colours)->setCurrentColor(Qt::red);
               qobject_cast<QColorDialog*>(colours)->accept();
               QTimer::singleShot(0, dialog, [dialog] { AsDialog(dialog)->reject(); });
             },
             dialog);
         QTest::mouseClick(colourButton, Qt::LeftButton);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QtDialogs dialogs(nullptr);
    TFont font = StartingFont();
    WhenModalOpens(c.cancel);
    EXPECT_FALSE(dialogs.ChooseFont(font));
    EXPECT_EQ(font, StartingFont());
  }
}

TEST(LabelFontDialogWindow, StartsFromTheFontAndColourGiven) {
  QtDialogs dialogs(nullptr);
  TFont font = StartingFont();
  font.Color = QColor(10, 120, 30);
  font.Italic = true;
  WhenModalOpens([](QWidget* dialog) { AsDialog(dialog)->accept(); });
  ASSERT_TRUE(dialogs.ChooseFont(font));
  EXPECT_EQ(font.Name, "DejaVu Sans");
  EXPECT_EQ(font.Height, -11);
  EXPECT_TRUE(font.Italic);
  EXPECT_EQ(font.Color, QColor(10, 120, 30));
}

TEST(MessageBoxes, AWarningIsShownAsAWarning) {
  QtDialogs dialogs(nullptr);
  const struct {
    void (QtDialogs::*show)(const QString&);
    QMessageBox::Icon icon;
  } cases[] = {{&QtDialogs::ShowWarning, QMessageBox::Warning},
               {&QtDialogs::ShowMessage, QMessageBox::Information},
               {&QtDialogs::ShowError, QMessageBox::Critical}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.icon);
    QString seen;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModalOpens([&seen, &icon](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      seen = box->text();
      icon = box->icon();
      QTest::keyClick(box, Qt::Key_Return);
    });
    (dialogs.*c.show)("Could not create pdf\nthe reason");
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(seen, "Could not create pdf\nthe reason");
  }
}

// Puts a full file name into the open file dialog's name field and clicks its Open or Save button; reports the folder the
// dialog showed when it opened.
void ChooseInFileDialog(const QString& fileName, QString& shownFolder) {
  WhenModalOpens([fileName, &shownFolder](QWidget* modal) {
    auto* box = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(box, nullptr);
    shownFolder = box->directory().absolutePath();
    auto* name = box->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    // Typed a character at a time, the path would make the dialog change folders on the way.
    name->setText(fileName);
    auto* buttons = box->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    const auto role = fileName.isEmpty() ? QDialogButtonBox::RejectRole : QDialogButtonBox::AcceptRole;
    for (QAbstractButton* button : buttons->buttons()) {
      if (buttons->buttonRole(button) == role) {
        QTest::mouseClick(button, Qt::LeftButton);
        break;
      }
    }
    if (box->isVisible()) {
      ADD_FAILURE() << "the dialog stayed open: " << name->text().toStdString() << " "
                    << box->selectedFiles().join(",").toStdString();
      box->reject();
    }
  });
}

TEST(FileDialogs, StartInTheFoldersUsedInTheLastRun) {
  testsupport::TempDir dir;
  for (const char* folder : {"pictures", "documents", "elsewhere"}) {
    std::filesystem::create_directory(dir / folder);
  }
  testsupport::WriteFile(dir / "pictures" / "scan.jpg", "not read here");
  const auto q = [](const std::filesystem::path& path) { return QString::fromStdString(path.string()); };
  const QString preferencesFile = q(dir / "preferences.ini");
  {
    TPreferences preferences(preferencesFile);
    QtDialogs dialogs(nullptr);
    dialogs.SetPreferences(&preferences);
    QString shown;
    ChooseInFileDialog(q(dir / "pictures" / "scan.jpg"), shown);
    EXPECT_EQ(dialogs.OpenFiles(TFileDialog::OpenPicture, {{"jpg", "*.jpg"}}),
              QStringList{q(dir / "pictures" / "scan.jpg")});
    ChooseInFileDialog(q(dir / "documents" / "out.pdf"), shown);
    QString chosen;
    ASSERT_TRUE(dialogs.SaveFile(TFileDialog::SavePdf, {{"pdf", "*.pdf"}}, chosen));
    EXPECT_EQ(chosen, q(dir / "documents" / "out.pdf"));
    preferences.Save();
  }
  TPreferences preferences(preferencesFile);
  QtDialogs dialogs(nullptr);
  dialogs.SetPreferences(&preferences);
  QString shown;
  ChooseInFileDialog(QString(), shown);
  EXPECT_EQ(dialogs.OpenFiles(TFileDialog::OpenPicture, {{"jpg", "*.jpg"}}), QStringList());
  EXPECT_EQ(shown, q(dir / "pictures"));
  ChooseInFileDialog(q(dir / "elsewhere" / "new.pdf"), shown);
  QString chosen;
  ASSERT_TRUE(dialogs.SaveFile(TFileDialog::SavePdf, {{"pdf", "*.pdf"}}, chosen));
  EXPECT_EQ(shown, q(dir / "documents"));
  // Within a run the dialog starts where it was used last.
  ChooseInFileDialog(q(dir / "elsewhere" / "again.pdf"), shown);
  ASSERT_TRUE(dialogs.SaveFile(TFileDialog::SavePdf, {{"pdf", "*.pdf"}}, chosen));
  EXPECT_EQ(shown, q(dir / "elsewhere"));
  // A dialog never used keeps no folder.
  EXPECT_EQ(LastFolder(preferences, TFileDialog::SavePicture), QString());
}

}  // namespace
