// The info window and the donation window, driven through their widgets; the addresses they
// open are captured instead of starting a browser.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <vector>

#include "editor/ui/DonationWindow.h"
#include "editor/ui/InfoWindow.h"
#include "editor/ui/TextPanel.h"
#include "tests/localisation/QtPrinting.h"

namespace {

// A missing control marks the test as failed but does not stop it, and the caller gets the null
// pointer. A test that goes on to use the control can follow the call with ASSERT_NE, which ends
// the test before the pointer is dereferenced.
template <typename T>
T* Child(QWidget* window, const char* name) {
  T* found = window->findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr) ADD_FAILURE() << "no control named " << name;
  return found;
}

class OpenedAddresses {
 public:
  // The returned function keeps a pointer to this recorder, so the recorder has to stay at its
  // place and outlive the window that holds the function. Addresses are stored percent-encoded, in
  // the same form as the expected constants.
  TUrlOpener Opener() {
    return [this](const QUrl& address) { opened_.push_back(address.toString(QUrl::FullyEncoded)); };
  }
  const std::vector<QString>& Opened() const { return opened_; }

 private:
  std::vector<QString> opened_;
};

// Compared as one string, so the order of the fields counts as well as their values. The account's
// @ stands here as %40.
const QString kDonationForm = QStringLiteral(
    "https://www.paypal.com/cgi-bin/webscr?cmd=_xclick"
    "&business=donations%40paperloom.example.org&item_name=Paperloom&no_shipping=1&no_note=1"
    "&tax=0&currency_code=EUR&lc=DE&bn=PP-DonationsBF&charset=UTF-8");

TEST(DonationForm, IsTheServicesFormForTheMakersAccount) {
  EXPECT_EQ(DonationFormUrl().toString(QUrl::FullyEncoded), kDonationForm);
  EXPECT_EQ(QString::fromLatin1(DonationFormUrl().toEncoded()), kDonationForm);
}

TEST(DonationForm, ReadsBackAsTheFormsFields) {
  const QUrlQuery query(DonationFormUrl());
  const std::pair<const char*, const char*> fields[] = {
      {"cmd", "_xclick"},         {"business", "donations@paperloom.example.org"},
      {"item_name", "Paperloom"}, {"no_shipping", "1"},
      {"no_note", "1"},           {"tax", "0"},
      {"currency_code", "EUR"},   {"lc", "DE"},
      {"bn", "PP-DonationsBF"},   {"charset", "UTF-8"}};
  // Stops on a wrong number of fields, because the loop below uses the same index for the query
  // and for the table of ten expected pairs.
  ASSERT_EQ(query.queryItems().size(), static_cast<qsizetype>(std::size(fields)));
  for (qsizetype i = 0; i < query.queryItems().size(); ++i) {
    SCOPED_TRACE(fields[i].first);
    // Full decoding turns donations%40 back into donations@, so the table can hold plain values
    // while the test above checks the encoded form.
    const auto [key, value] = query.queryItems(QUrl::FullyDecoded)[i];
    EXPECT_EQ(key, QString::fromLatin1(fields[i].first));
    EXPECT_EQ(value, QString::fromLatin1(fields[i].second));
  }
}

class DonationWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  // Declared before the window, so it is built first and destroyed last; the opener given to the
  // window points into it.
  OpenedAddresses addresses_;
  DonationWindow window_{addresses_.Opener()};
};

TEST_F(DonationWindowTest, ShowsThePleaAndTheThreeButtons) {
  EXPECT_EQ(window_.windowTitle(), "Donation");
  EXPECT_EQ(window_.size(), QSize(392, 223));
  auto* memo = Child<QPlainTextEdit>(&window_, "Memo1");
  ASSERT_NE(memo, nullptr);
  // The text has to split into exactly two lines: a single space, then the plea with its trailing
  // space.
  EXPECT_EQ(memo->toPlainText().split(u'\n'),
            QStringList({" ", "please support me and the further developing of Paperloom. "}));
  const struct {
    const char* name;
    const char* caption;
    int left;
  } buttons[] = {{"Button1", "Paypal", 8}, {"Button2", "Amazon", 144}, {"Button3", "Close", 296}};
  for (const auto& button : buttons) {
    SCOPED_TRACE(button.name);
    auto* control = Child<QPushButton>(&window_, button.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->text(), button.caption);
    EXPECT_EQ(control->size(), QSize(75, 25));
    // A button's own position is relative to its parent widget, so it is converted to window
    // coordinates before it is compared.
    const QPoint inWindow = control->mapTo(&window_, QPoint(0, 0));
    EXPECT_EQ(inWindow.x(), button.left);
    // Inside the bar of 47 pixels at the bottom.
    EXPECT_GE(inWindow.y(), window_.height() - 47);
    // With a window height of 223 and a button height of 25, the top edge must lie between 176 and
    // 198.
    EXPECT_LE(inWindow.y() + 25, window_.height());
  }
}

TEST_F(DonationWindowTest, EachButtonOpensItsAddressOnce) {
  const struct {
    const char* button;
    QString address;
  } cases[] = {
      {"Button1", kDonationForm},
      {"Button2", QString::fromLatin1(makerlinks::kWishListAddress)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // The recorder is shared by both passes of the loop, so the growth is checked rather than a
    // fixed total: the first click takes it from 0 to 1, the second from 1 to 2.
    const size_t before = addresses_.Opened().size();
    QTest::mouseClick(Child<QPushButton>(&window_, c.button), Qt::LeftButton);
    ASSERT_EQ(addresses_.Opened().size(), before + 1);
    EXPECT_EQ(addresses_.Opened().back(), c.address);
    EXPECT_TRUE(window_.isVisible());
  }
}

TEST_F(DonationWindowTest, CloseHidesTheWindowAndOpensNothing) {
  QTest::mouseClick(Child<QPushButton>(&window_, "Button3"), Qt::LeftButton);
  EXPECT_FALSE(window_.isVisible());
  EXPECT_TRUE(addresses_.Opened().empty());
}

class InfoWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  TTextPanel* Credits() { return Child<TTextPanel>(&window_, "TextPanel1"); }
  OpenedAddresses addresses_;
  InfoWindow window_{addresses_.Opener()};
};

TEST_F(InfoWindowTest, IsAFixedDialogWithTitleAndCredits) {
  EXPECT_EQ(window_.windowTitle(), "Info");
  EXPECT_EQ(window_.size(), QSize(273, 412));
  // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
  EXPECT_EQ(window_.minimumSize(), window_.maximumSize());
  EXPECT_TRUE(window_.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(window_.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(Child<QLabel>(&window_, "Label5")->text(), "Paperloom 1.7");
  EXPECT_EQ(Child<QPushButton>(&window_, "BitBtn1")->geometry(), QRect(104, 360, 75, 25));
  EXPECT_EQ(Child<QWidget>(&window_, "Panel1")->geometry(), QRect(0, 0, 273, 121));
  EXPECT_FALSE(Child<QLabel>(&window_, "Image1")->pixmap().isNull());
  EXPECT_EQ(Child<QLabel>(&window_, "Label1")->text(),
            QString::fromLatin1(makerlinks::kWebAddress));
}

TEST_F(InfoWindowTest, TheCreditsPanelIsSetUpToScroll) {
  TTextPanel* credits = Credits();
  ASSERT_NE(credits, nullptr);
  EXPECT_EQ(credits->geometry(), QRect(11, 180, 262, 149));
  EXPECT_EQ(credits->Items(), InfoWindow::CreditLines());
  EXPECT_EQ(credits->TextFont().Name, "Arial");
  EXPECT_EQ(credits->TextFont().Height, -11);
  EXPECT_EQ(credits->TextFont().Color, QColor(Qt::black));
  EXPECT_EQ(credits->Interval(), 40);
  EXPECT_EQ(credits->StepSize(), 1);
  EXPECT_TRUE(credits->EnableTimer());
  EXPECT_EQ(credits->TextAlignment(), taCenter);
  // The layout direction is separate from the centred alignment above. It is also why the credit
  // lines have to begin and end with a letter or digit, which a later test checks.
  EXPECT_EQ(credits->layoutDirection(), Qt::RightToLeft);
  auto* timer = credits->findChild<QTimer*>();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 40);
  // One step is made by hand instead of waiting for the 40 ms timer. With a step size of 1, an
  // offset of 0 becomes -1, so the text moves towards negative values.
  credits->TimerStep();
  EXPECT_EQ(credits->Scroll().ScrollOffset, -1);
}

TEST(InfoWindowCredits, NameTheProductTheMakerTheComponentsAndTheTranslators) {
  const QStringList lines = InfoWindow::CreditLines();
  EXPECT_EQ(lines.size(), 38);
  // The version given to CMake's project(), handed to this test by the build files.
  EXPECT_EQ(lines.front(),
            QStringLiteral("Paperloom ") + QStringLiteral(PAPERLOOM_PROJECT_VERSION));
  // Joining with line breaks keeps a name from being found across the end of one line and the
  // start of the next.
  const QString all = lines.join(u'\n');
  for (const char* name :
       {"paperloom.example.org", "Logo", "Qt", "libjpeg-turbo", "Independent JPEG Group", "libtiff",
        "SANE", "zlib", "English", "German", "French", "Spanish"}) {
    EXPECT_TRUE(all.contains(QString::fromLatin1(name))) << name;
  }
  // Read right to left, punctuation at either end of a line would jump to the other end.
  for (const QString& line : lines) {
    // Blank lines are allowed as spacing, and front() and back() must not be called on an empty
    // string.
    if (line.isEmpty()) continue;
    EXPECT_TRUE(line.front().isLetterOrNumber() && line.back().isLetterOrNumber())
        << line.toStdString();
  }
}

TEST_F(InfoWindowTest, TheLinkOpensTheMakersPage) {
  // The link is a label, not a button, so the click goes to the QLabel itself.
  QTest::mouseClick(Child<QLabel>(&window_, "Label1"), Qt::LeftButton);
  ASSERT_EQ(addresses_.Opened().size(), 1u);
  EXPECT_EQ(addresses_.Opened().front(), QString::fromLatin1(makerlinks::kWebAddress));
}

TEST_F(InfoWindowTest, OkHidesTheWindow) {
  QTest::mouseClick(Child<QPushButton>(&window_, "BitBtn1"), Qt::LeftButton);
  EXPECT_FALSE(window_.isVisible());
  EXPECT_TRUE(addresses_.Opened().empty());
  // Closing must only hide the window: the fixture owns it as a plain member, and it has to be
  // usable when shown again.
  window_.show();
  EXPECT_EQ(window_.windowTitle(), "Info");
}

}  // namespace
