// Real scanning through the program's windows: "Acquire" and "Select Source" drive our SANE
// source manager over the SANE test device, and "Save to pdf" writes what was scanned. Each
// test makes its own device configuration; pictures are checked against what scanimage
// delivers from the same configuration.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/DeviceConditions.h"
#include "acquisition/ScanFlow.h"
#include "editor/Project.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/OptionsWindow.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/TempDir.h"

using apptest::Child;

namespace {

const std::string kPattern = "test-picture \"Color pattern\"\nmode Color\n";
const std::string kGrid = "test-picture Grid\nmode Color\n";
const std::string kFeeder = "scan-source \"Automatic Document Feeder\"\n";
// The test device's feeder holds this many sheets.
constexpr int kFeederSheets = 10;
// Resolution of the rendered PDF pages.
constexpr int kRenderDpi = 36;
// Two JPEG encodings (the pool's and the page's) and the resampling lie between the
// device's pixels and the rendered page (they move a region's mean by up to 18 here); the
// regions of the pattern differ from each other by up to 120.
constexpr int kTolerance = 24;

using Report = std::pair<int32_t, int32_t>;  // (state, error) of OnTwainError

QImage FromBitmap(const TBitmap& bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB888);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    uchar* out = image.scanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      out[3 * x] = row[3 * x + 2];
      out[3 * x + 1] = row[3 * x + 1];
      out[3 * x + 2] = row[3 * x];
    }
  }
  return image;
}

QImage Rendered(const std::filesystem::path& pdf, int page) {
  int width = 0;
  int height = 0;
  const std::string rgb = testsupport::RenderPage(pdf, page, kRenderDpi, width, height);
  return QImage(reinterpret_cast<const uchar*>(rgb.data()), width, height, 3 * width,
                QImage::Format_RGB888)
      .copy();
}

// Squares of the reference, on the 8-pixel grid of the JPEG blocks: their mean colours
// survive the encodings and the resampling well, single pixels of a fine pattern do not.
constexpr int kRegion = 8;

// The mean colour of the pixels of `image` whose centres lie in `area`.
QColor MeanOf(const QImage& image, const QRectF& area) {
  long sums[3] = {0, 0, 0};
  long count = 0;
  const int left = std::max(0, int(std::ceil(area.left() - 0.5)));
  const int top = std::max(0, int(std::ceil(area.top() - 0.5)));
  const int right = std::min(image.width(), int(std::ceil(area.right() - 0.5)));
  const int bottom = std::min(image.height(), int(std::ceil(area.bottom() - 0.5)));
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const QColor c = image.pixelColor(x, y);
      sums[0] += c.red();
      sums[1] += c.green();
      sums[2] += c.blue();
      ++count;
    }
  }
  if (count == 0) return QColor();
  return QColor(int(sums[0] / count), int(sums[1] / count), int(sums[2] / count));
}

int Distance(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                   std::abs(a.blue() - b.blue())});
}

// Whether `seen` shows `reference` stretched over `area` (in seen's pixels): empty when it
// does, else the regions where it does not.
QString PictureDifference(const QImage& seen, const QRectF& area, const QImage& reference) {
  const double sx = area.width() / reference.width();
  const double sy = area.height() / reference.height();
  QString problems;
  int wrong = 0;
  std::vector<QColor> wanted;
  for (int y = 0; y + kRegion <= reference.height(); y += kRegion) {
    for (int x = 0; x + kRegion <= reference.width(); x += kRegion) {
      const QColor want = MeanOf(reference, QRectF(x, y, kRegion, kRegion));
      const QColor got =
          MeanOf(seen, QRectF(area.x() + x * sx, area.y() + y * sy, kRegion * sx, kRegion * sy));
      wanted.push_back(want);
      if ((!got.isValid() || Distance(got, want) > kTolerance) && ++wrong <= 5) {
        problems += QStringLiteral("(%1, %2) is %3 instead of %4; ")
                        .arg(x)
                        .arg(y)
                        .arg(got.name(), want.name());
      }
    }
  }
  if (wrong > 5) problems += QStringLiteral("%1 regions differ; ").arg(wrong);
  // Regions of one colour would prove nothing about where the parts of the picture went.
  int contrast = 0;
  for (const QColor& a : wanted) {
    for (const QColor& b : wanted) contrast = std::max(contrast, Distance(a, b));
  }
  if (contrast < 4 * kTolerance) problems += "the reference has no contrast";
  return problems;
}

}  // namespace

class SaneScanTest : public QObject {
  Q_OBJECT

 public:
  // The source manager remembers its default source in the user's settings folder: the
  // tests keep theirs apart from the user's.
  SaneScanTest() { qputenv("XDG_CONFIG_HOME", settings_.Path().string().c_str()); }

 private:
  testsupport::TempDir settings_;
  std::unique_ptr<testsupport::TempDir> folder_;
  std::unique_ptr<apptest::Program> program_;
  std::vector<Report> reports_;

  std::filesystem::path SaneFolder() const { return *folder_ / "sane"; }
  MainWindow* Main() { return program_->Windows().Main(); }
  Project& TheProject() { return program_->Windows().TheProject(); }
  TScanFlow& Flow() { return *program_->Windows().ScanFlow(); }
  QString SourceName() { return program_->Windows().Session().SourceName; }
  QStringList Messages() { return program_->Dialogs.Texts(TScriptedDialogs::TKind::Message); }
  QStringList Errors() { return program_->Dialogs.Texts(TScriptedDialogs::TKind::Error); }

  // The test device's options from now on (read whenever the source manager opens).
  void UseDevice(const std::string& lines) {
    testsupport::WriteFile(SaneFolder() / "test.conf", "resolution 50\n" + lines);
  }

  // What the device scans with its current options, as scanimage gets it.
  QImage Reference() {
    const auto file = *folder_ / "reference.png";
    const testsupport::CommandResult run = testsupport::RunCommand(
        "scanimage -d test:0 --format=png -o " + testsupport::Quote(file.string()));
    if (run.exitCode != 0) qFatal("scanimage failed: %s", run.output.c_str());
    QImage image(QString::fromStdString(file.string()), "PNG");
    return image.convertToFormat(QImage::Format_RGB888);
  }

  void StartProgram() {
    program_ = std::make_unique<apptest::Program>(folder_->Path());
    // Every report still reaches the program's handler; the test listens in.
    TAcquireImage& component = Flow().AcquireImage1();
    const TTwainErrorEvent programHandler = component.OnTwainError();
    component.SetOnTwainError(
        [this, programHandler](TAcquireImage& sender, int32_t state, int32_t error) {
          reports_.emplace_back(state, error);
          programHandler(sender, state, error);
        });
  }

  // "Show scan-interface" stays unticked; "Stretch" makes each scan cover its page, so the
  // rendered page shows the pattern large enough to check it. False when the options
  // window did not show them so.
  bool ChooseScanOptions() {
    OptionsWindow* options = program_->Windows().Options();
    Child<QAction>(Main(), "Options2")->trigger();
    if (!QTest::qWaitForWindowExposed(options)) return false;
    QTest::mouseClick(Child<QCheckBox>(options, "CheckBox2"), Qt::LeftButton);
    const bool chosen = !Child<QCheckBox>(options, "CheckBox1")->isChecked() &&
                        Child<QCheckBox>(options, "CheckBox2")->isChecked();
    QTest::mouseClick(Child<QPushButton>(options, "Button3"), Qt::LeftButton);
    return chosen && !options->isVisible();
  }

  // "Acquire" from the menu, typing the number of scans into its prompt.
  void Acquire(const QString& count) {
    apptest::WhenModalOpens([count] {
      auto* field = Child<QLineEdit>(QApplication::activeModalWidget(), "Edit1");
      apptest::TypeInto(field, count);
      QTest::keyClick(field, Qt::Key_Return);
    });
    Child<QAction>(Main(), "Acquire1")->trigger();
  }

  std::filesystem::path SaveToPdf(const std::string& name) {
    const auto pdf = *folder_ / name;
    program_->Dialogs.SaveAnswers.push_back(QString::fromStdString(pdf.string()));
    QTest::mouseClick(Child<QToolButton>(Main(), "ToolButton2"), Qt::LeftButton);
    return pdf;
  }

  // The placed image on the page shown as the PDF's page `pdfPage` (1-based), in the pixels
  // of that page rendered at kRenderDpi.
  QRectF RenderedArea(int pdfPage) {
    const int page = TheProject().DocumentOrder().at(size_t(pdfPage - 1));
    for (int i = 0; i < TheProject().ImageCount(); ++i) {
      const PlacedImageRecord& image = TheProject().Image(i);
      if (!image.Alive || image.Page != page) continue;
      const double scale = 100.0 / TheProject().ZoomPercent() * kRenderDpi / 72.0;
      const QRect& b = image.Bounds;
      return QRectF(b.x() * scale, b.y() * scale, b.width() * scale, b.height() * scale);
    }
    qFatal("no image on page %d", page);
  }

  QString PoolDifference(int entry, const QImage& reference) {
    const TProjectPicture& picture = TheProject().Pool(entry).Picture;
    if (picture.Empty()) return QStringLiteral("entry %1 has no picture").arg(entry);
    const QImage seen = FromBitmap(picture.ToBitmap());
    return PictureDifference(seen, QRectF(0, 0, seen.width(), seen.height()), reference);
  }

  QString PageDifference(const std::filesystem::path& pdf, int pdfPage, const QImage& reference) {
    return PictureDifference(Rendered(pdf, pdfPage), RenderedArea(pdfPage), reference);
  }

 private slots:
  void init() {
    folder_ = std::make_unique<testsupport::TempDir>();
    std::filesystem::create_directory(SaneFolder());
    testsupport::WriteFile(SaneFolder() / "dll.conf", "test\n");
    UseDevice(kPattern);
    qputenv("SANE_CONFIG_DIR", SaneFolder().string().c_str());
    qputenv("PAPERLOOM_TWAIN_DSM", PAPERLOOM_SANE_DSM);
    // The first scan asks for the source: the selection dialog picks the first device.
    qputenv("PAPERLOOM_SANE_SELECT", "test:0");
    // A scan dialog that showed although the option is off would cancel the scan.
    qputenv("PAPERLOOM_SANE_SCAN_DIALOG", "cancel");
    reports_.clear();
  }

  void cleanup() {
    program_.reset();
    folder_.reset();
  }

  void AcquireScansThePatternAndTheSavedPageShowsIt() {
    const QImage reference = Reference();
    StartProgram();
    QVERIFY(ChooseScanOptions());
    Acquire("1");
    QCOMPARE(Errors(), QStringList());
    QCOMPARE(Messages(), QStringList());
    QCOMPARE(reports_, std::vector<Report>());
    QCOMPARE(SourceName(), QString("test:0"));
    QCOMPARE(TheProject().PoolCount(), 1);
    const TProjectPicture& picture = TheProject().Pool(0).Picture;
    QCOMPARE(QSize(picture.Width(), picture.Height()), reference.size());
    QString problems = PoolDifference(0, reference);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QCOMPARE(TheProject().PageCount(), 1);
    QCOMPARE(TheProject().ImageCount(), 1);

    const auto pdf = SaveToPdf("scanned.pdf");
    QCOMPARE(Errors(), QStringList());
    const std::string readers = testsupport::OutsideReaderProblems(pdf);
    QVERIFY2(readers.empty(), readers.c_str());
    problems = PageDifference(pdf, 1, reference);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
  }

  void FeederSeriesBringsEverySheetInOrder() {
    UseDevice(kPattern + kFeeder);
    const QImage pattern = Reference();
    StartProgram();
    QVERIFY(ChooseScanOptions());
    Acquire("2");
    QCOMPARE(TheProject().PoolCount(), kFeederSheets);
    QVERIFY(Flow().Timer1().isActive());
    // The second scan of the series, two seconds on, finds another stack in the feeder.
    UseDevice(kGrid + kFeeder);
    const QImage grid = Reference();
    QTRY_COMPARE_WITH_TIMEOUT(TheProject().PoolCount(), 2 * kFeederSheets, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!Flow().Timer1().isActive(), 30000);
    QCOMPARE(TheProject().PoolCount(), 2 * kFeederSheets);  // no third scan
    QCOMPARE(Errors(), QStringList());
    QCOMPARE(Messages(), QStringList());
    QCOMPARE(reports_, std::vector<Report>());

    // Sheet i is entry i and, on a page of its own, page i of the document.
    QCOMPARE(TheProject().PageCount(), 2 * kFeederSheets);
    QCOMPARE(TheProject().ImageCount(), 2 * kFeederSheets);
    std::vector<int> inOrder(2 * kFeederSheets);
    for (int i = 0; i < 2 * kFeederSheets; ++i) inOrder[size_t(i)] = i;
    QCOMPARE(TheProject().DocumentOrder(), inOrder);
    for (int i = 0; i < 2 * kFeederSheets; ++i) {
      const PlacedImageRecord& image = TheProject().Image(i);
      QCOMPARE(image.Page, i);
      QCOMPARE(&image.Picture.Source(), &TheProject().Pool(i).Picture.Source());
      const QString problems = PoolDifference(i, i < kFeederSheets ? pattern : grid);
      QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("sheet %1: ").arg(i) + problems));
    }

    const auto pdf = SaveToPdf("feeder.pdf");
    QCOMPARE(Errors(), QStringList());
    const std::string readers = testsupport::OutsideReaderProblems(pdf);
    QVERIFY2(readers.empty(), readers.c_str());
    for (const int page : {1, kFeederSheets, kFeederSheets + 1, 2 * kFeederSheets}) {
      const QString problems = PageDifference(pdf, page, page <= kFeederSheets ? pattern : grid);
      QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("page %1: ").arg(page) + problems));
    }
  }

  void DeviceFaultIsReportedAndEarlierPagesStay_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("error");
    const struct {
      const char* Status;
      int Condition;
    } faults[] = {
        {"SANE_STATUS_JAMMED", kConditionJammed},
        {"SANE_STATUS_COVER_OPEN", kConditionCoverOpen},
        {"SANE_STATUS_NO_DOCS", kConditionNoDocuments},
        {"SANE_STATUS_DEVICE_BUSY", kConditionBusy},
        {"SANE_STATUS_IO_ERROR", kConditionIoError},
    };
    // Our own condition codes have the top bit set: the result is the code itself.
    for (const auto& fault : faults) QTest::newRow(fault.Status) << fault.Status << fault.Condition;
  }

  void DeviceFaultIsReportedAndEarlierPagesStay() {
    QFETCH(QString, status);
    QFETCH(int, error);
    const QImage reference = Reference();
    StartProgram();
    QVERIFY(ChooseScanOptions());
    Acquire("1");
    QCOMPARE(TheProject().PoolCount(), 1);
    const TPicture* earlier = &TheProject().Pool(0).Picture.Source();

    UseDevice(kPattern + "read-status-code \"" + status.toStdString() + "\"\n");
    Acquire("3");
    QCOMPARE(reports_, (std::vector<Report>{{7, error}}));
    QCOMPARE(Messages(), QStringList());
    QCOMPARE(Errors(), QStringList());
    QVERIFY(!Flow().Timer1().isActive());  // the series ends
    QCOMPARE(TheProject().PoolCount(), 2);
    QVERIFY(TheProject().Pool(1).Picture.Empty());
    QCOMPARE(&TheProject().Pool(0).Picture.Source(), earlier);
    QCOMPARE(TheProject().PageCount(), 1);
    QVERIFY(TheProject().Image(0).Alive);

    // Once the device is fine again the program scans on.
    UseDevice(kPattern);
    reports_.clear();
    Acquire("1");
    QCOMPARE(reports_, std::vector<Report>());
    QCOMPARE(TheProject().PoolCount(), 3);
    QCOMPARE(TheProject().PageCount(), 2);

    const auto pdf = SaveToPdf("after-fault.pdf");
    QCOMPARE(Errors(), QStringList());
    const std::string readers = testsupport::OutsideReaderProblems(pdf);
    QVERIFY2(readers.empty(), readers.c_str());
    for (const int page : {1, 2}) {
      const QString problems = PageDifference(pdf, page, reference);
      QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("page %1: ").arg(page) + problems));
    }
  }

  // Last: closing the main window ends the program's message loop.
  void SelectedSourceIsKeptForTheNextStart() {
    qputenv("PAPERLOOM_SANE_SELECT", "test:1");
    StartProgram();
    Child<QAction>(Main(), "SelectSource1")->trigger();
    QCOMPARE(SourceName(), QString("test:1"));
    QCOMPARE(Messages(), QStringList());
    QCOMPARE(reports_, std::vector<Report>());
    QCOMPARE(TheProject().PoolCount(), 0);
    Main()->close();
    QVERIFY(!Main()->isVisible());
    QCOMPARE(Errors(), QStringList());
    program_.reset();

    // Had the next scan asked for the source again, it would have brought nothing.
    qputenv("PAPERLOOM_SANE_SELECT", "cancel");
    StartProgram();
    QCOMPARE(SourceName(), QString("test:1"));
    Acquire("1");
    QCOMPARE(reports_, std::vector<Report>());
    QCOMPARE(TheProject().PoolCount(), 1);
    QVERIFY(!TheProject().Pool(0).Picture.Empty());
    QCOMPARE(SourceName(), QString("test:1"));
  }
};

QTEST_MAIN(SaneScanTest)
#include "SaneScanTest.moc"
