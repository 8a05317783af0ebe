// Printed report pages rendered by an outside reader: pictures land where the report's
// top-down coordinates put them.
#include <gtest/gtest.h>

#include "pdf/PRJpegImage.h"
#include "pdf/PReport.h"
#include "tests/pdf/TestJpeg.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/TempDir.h"

namespace {

using testjpeg::Colour;

constexpr Colour kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255},
    kYellow{255, 255, 0}, kCyan{0, 255, 255}, kMagenta{255, 0, 255};

// Pixels are stored as three bytes each, row after row from the top without padding. In an image
// 200 wide, pixel 13,13 starts at (13 * 200 + 13) * 3 = 7839. At does not check its arguments, so
// the test asserts the image size before probing.
struct Rendered {
  int width = 0, height = 0;
  std::string rgb;
  Colour At(int x, int y) const {
    const size_t i =
        (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {uint8_t(rgb[i]), uint8_t(rgb[i + 1]), uint8_t(rgb[i + 2])};
  }
};

struct Probe {
  const char* what;
  int x, y;
  Colour expected;
};

// JPEG and the renderer's smoothing move solid colours a little, never by this much.
constexpr int kTolerance = 24;

void ExpectColours(const Rendered& page, std::initializer_list<Probe> probes) {
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::string(p.what) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
    const Colour c = page.At(p.x, p.y);
    EXPECT_NEAR(c.r, p.expected.r, kTolerance);
    EXPECT_NEAR(c.g, p.expected.g, kTolerance);
    EXPECT_NEAR(c.b, p.expected.b, kTolerance);
  }
}

// Position and size relative to the panel, unlike TPRRect, which holds four edges.
struct Box {
  int32_t left, top, width, height;
};

// The item is taken by its base class, so one helper serves bitmap and JPEG items; the picture
// must still match the item's kind or AssignPicture refuses it.
void Place(TPRImage& item, TPRPanel& panel, const char* name, Box box, TPicture picture,
           bool stretch) {
  item.SetName(name);
  item.SetParent(&panel);
  item.SetBounds(box.left, box.top, box.width, box.height);
  item.SetStretch(stretch);
  item.AssignPicture(picture);
}

TBitmap Quadrants() {
  TBitmap bitmap(2, 2, 32);
  const Colour rows[2][2] = {{kRed, kGreen}, {kBlue, kYellow}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      // A 32-bit pixel takes four bytes in the order blue, green, red; the fourth is left as it
      // was.
      uint8_t* p = bitmap.ScanLine(y) + 4 * x;
      p[0] = rows[y][x].b;
      p[1] = rows[y][x].g;
      p[2] = rows[y][x].r;
    }
  }
  return bitmap;
}

TBitmap IndexedPair() {
  TBitmap bitmap(2, 1, 4);
  bitmap.Palette() = {{255, 0, 255}, {0, 255, 255}};
  // Each half byte is one palette index, the high half being the left pixel: index 1 and then
  // index 0.
  bitmap.ScanLine(0)[0] = 0x10;  // cyan, then magenta
  return bitmap;
}

Rendered Render(const std::filesystem::path& pdf, int page) {
  Rendered r;
  // At 72 dots per inch one PDF unit becomes one pixel, so probes can use report coordinates
  // directly. Width and height are filled in by the call.
  r.rgb = testsupport::RenderPage(pdf, page, 72, r.width, r.height);
  return r;
}

TEST(ReportRenderTest, PicturesLandWhereTheReportPlacesThem) {
  testsupport::TempDir dir;
  TPReport report;
  report.SetFileName((dir / "render.pdf").string());

  TPRPage first;
  first.SetBounds(0, 0, 200, 150);
  TPRLayoutPanel panel;
  panel.SetParent(&first);
  // The panel covers the page from its origin, so the boxes below are page coordinates too.
  panel.SetBounds(0, 0, 200, 150);
  TPRJpegImage red, blue, green;
  TPRImage quadrants, indexed;
  Place(red, panel, "Red", {10, 10, 60, 30}, testjpeg::Solid(8, 8, kRed), true);
  // Unstretched, the 40 by 40 picture would reach 140,60, but its item ends at 130,40. The probes
  // at 135,30 and 115,50 lie between the two and must stay white.
  Place(blue, panel, "Blue", {100, 20, 30, 20}, testjpeg::Solid(40, 40, kBlue), false);
  // The opposite case: the picture fills just 150 to 170 by 60 to 70 of a larger item, and the
  // probe at 180,90 lies in the unused part.
  Place(green, panel, "Green", {150, 60, 40, 40}, testjpeg::Solid(20, 10, kGreen), false);
  Place(quadrants, panel, "Quadrants", {10, 80, 40, 40}, Quadrants(), true);
  Place(indexed, panel, "Indexed", {60, 80, 40, 20}, IndexedPair(), true);

  TPRPage second;
  second.SetBounds(0, 0, 100, 80);
  TPRLayoutPanel lower;
  lower.SetParent(&second);
  // The panel starts halfway down and its item at 0,0, so yellow in the lower half shows that the
  // panel's offset was added.
  lower.SetBounds(0, 40, 100, 40);
  TPRJpegImage yellow;
  Place(yellow, lower, "Yellow", {0, 0, 100, 40}, testjpeg::Solid(16, 16, kYellow), true);

  report.StartDocument();
  report.PrintPage(first);
  report.PrintPage(second);
  // The document has to be finished before the file is handed to the readers below.
  report.FinishDocument();
  const auto pdf = dir / "render.pdf";
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(pdf);

  const Rendered one = Render(pdf, 1);
  ASSERT_EQ(one.width, 200);
  ASSERT_EQ(one.height, 150);
  // The red item spans 10 to 40 from the top. Without the flip it would span 110 to 140 on this
  // page of height 150, which is why 40,125 is probed. The bitmap probes sit in the middle of
  // their enlarged pixels, away from smoothed edges.
  ExpectColours(one, {
                         {"stretched JPEG, top left", 13, 13, kRed},
                         {"stretched JPEG, bottom right", 66, 36, kRed},
                         {"below the stretched JPEG", 40, 45, kWhite},
                         {"where a missing flip would put it", 40, 125, kWhite},
                         {"clipped JPEG inside its item", 115, 30, kBlue},
                         {"clipped JPEG right of its item", 135, 30, kWhite},
                         {"clipped JPEG below its item", 115, 50, kWhite},
                         {"small JPEG at its natural size", 160, 65, kGreen},
                         {"its item beyond the picture", 180, 90, kWhite},
                         {"bitmap, top left", 20, 90, kRed},
                         {"bitmap, top right", 40, 90, kGreen},
                         {"bitmap, bottom left", 20, 110, kBlue},
                         {"bitmap, bottom right", 40, 110, kYellow},
                         {"indexed bitmap, left", 70, 90, kCyan},
                         {"indexed bitmap, right", 90, 90, kMagenta},
                     });

  const Rendered two = Render(pdf, 2);
  ASSERT_EQ(two.width, 100);
  ASSERT_EQ(two.height, 80);
  ExpectColours(two, {{"upper half", 50, 20, kWhite}, {"lower half", 50, 60, kYellow}});
}

}  // namespace
