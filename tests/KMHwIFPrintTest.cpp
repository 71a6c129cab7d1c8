// Printing under the toolkit: the page sizes, the refused sources, the text
// blocks where GetTextExtent puts them, the drawing handed over by a worker,
// "print.tif" as tiffinfo reads it, and the print interval on virtual time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <ostream>
#include <thread>

#include "KMClock.h"
#include "KMHwIFPrint.h"
#include "KMTestSupport.h"
#include "KMThread.h"
#include "image/imageinit.h"

// Rectangles in failure messages.
void PrintTo(const wxRect& r, std::ostream* out) {
  *out << "(" << r.x << ", " << r.y << ") " << r.width << "x" << r.height;
}

namespace km {
namespace {

class PrintTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    InitAllImageHandlers();
    ResetPrint();
  }
  void TearDown() override {
    ResetPrint();
    TempDirTest::TearDown();
  }
  static void ResetPrint() {
    AutoMutex lock(PrintMutex());
    PrintImage().Destroy();
    PrintCanvas().Destroy();
    g_iLastPrintTick.store(0);
  }
  // A copy of the print image, taken under its lock.
  static wxImage Page() {
    AutoMutex lock(PrintMutex());
    return PrintImage().Copy();
  }

  VirtualClock clock{1000};
  ScopedClock useClock{clock};
};

// A one-channel source whose every sample is value.
wxImage Flat(int width, int height, int bits, unsigned value) {
  wxImage image(width, height, false, 1, bits);
  const size_t n = size_t(width) * size_t(height);
  if (bits == 8) {
    memset(image.GetData(), int(value), n);
  } else {
    uint16_t* p = reinterpret_cast<uint16_t*>(image.GetData());
    for (size_t i = 0; i < n; ++i) p[i] = uint16_t(value);
  }
  return image;
}

// The extent of a line in the print font, as the toolkit measures it.
wxSize Extent(const wxString& line) {
  wxBitmap bitmap(16, 16);
  wxMemoryDC dc(bitmap);
  dc.SetFont(wxFont(PrintFontPoints, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
  wxCoord w = 0, h = 0;
  dc.GetTextExtent(line, &w, &h);
  return wxSize(w, h);
}

// The smallest rectangle of the area holding every sample brighter than
// black of a one-channel 8-bit image; empty when there is none.
wxRect LitBounds(const wxImage& image, const wxRect& area) {
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      if (image.GetData()[size_t(y) * size_t(image.GetWidth()) + size_t(x)] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? wxRect() : wxRect(wxPoint(left, top), wxPoint(right, bottom));
}

TEST_F(PrintTest, PageSizeFollowsTheSourceAndKeepsItsChannelsWithoutText) {
  const struct {
    int width, height, channels, bits;
    int pageWidth, pageHeight;
  } cases[] = {
      {2736, 1920, 1, 16, 1280, 898},  // 898.2 cut
      {1000, 1000, 3, 8, 960, 960},    // 1280 high would exceed 960
      {684, 960, 1, 8, 684, 960},      // 1796.49 cut to 1796, then 684.2 cut
      {1280, 960, 3, 16, 1280, 960},   // exactly the largest page
      {1280, 961, 1, 8, 1278, 960},   {4, 1, 1, 8, 1280, 320},
  };
  for (const auto& c : cases) {
    wxImage source(c.width, c.height, true, c.channels, c.bits);
    ASSERT_TRUE(KMHwIF::ComposePrintImage(source, "", "", "")) << c.width << "x" << c.height;
    const wxImage page = Page();
    EXPECT_EQ(page.GetWidth(), c.pageWidth) << c.width << "x" << c.height;
    EXPECT_EQ(page.GetHeight(), c.pageHeight) << c.width << "x" << c.height;
    EXPECT_EQ(page.GetChannels(), c.channels);
    EXPECT_EQ(page.GetBits(), 8);
  }
  // The samples come from the source, at 8 bits.
  ASSERT_TRUE(KMHwIF::ComposePrintImage(Flat(2736, 1920, 16, 0x8123), "", "", ""));
  EXPECT_EQ(Page().GetData()[1280 * 400 + 600], 0x81);
}

TEST_F(PrintTest, SourcesWithoutAPageAreRefusedAndLeaveThePrintImage) {
  ASSERT_TRUE(KMHwIF::ComposePrintImage(Flat(100, 50, 8, 7), "", "", ""));
  const wxImage before = Page();
  test::LogCapture log;
  wxImage zero;
  zero.Create(0, 0, false, 1, 8);
  const wxImage sources[] = {
      wxImage(),                    // no data
      zero,                         // no pixels
      Flat(1, 2000, 8, 1),          // width 0.64 cut to 0
      Flat(3000, 2, 8, 1),          // height 0.85 cut to 0
      wxImage(20, 20, true, 2, 8),  // two channels cannot be resampled
  };
  for (const wxImage& source : sources) {
    EXPECT_FALSE(KMHwIF::ComposePrintImage(source, "a", "", "")) << source.GetWidth() << "x" << source.GetHeight();
    const wxImage after = Page();
    ASSERT_EQ(after.GetWidth(), before.GetWidth());
    ASSERT_EQ(after.GetHeight(), before.GetHeight());
    EXPECT_EQ(memcmp(after.GetData(), before.GetData(), size_t(before.GetDataSize())), 0);
  }
  EXPECT_EQ(log.Count("makes no print page") + log.Count("cannot be fitted"), 5u);
}

TEST_F(PrintTest, TextBlocksStandWhereTheirExtentsPutThem) {
  const wxSize a = Extent("Exposure 143ms"), b = Extent("Zoom 5");
  const wxSize r = Extent("2024/03/15 09:30");
  const wxSize t1 = Extent("Top"), t2 = Extent("Second line");
  ASSERT_TRUE(KMHwIF::ComposePrintImage(Flat(2736, 1920, 16, 0), "Exposure 143ms\nZoom 5", "2024/03/15 09:30",
                                        "Top\n\nSecond line\n"));
  const wxImage page = Page();
  ASSERT_EQ(page.GetWidth(), 1280);
  ASSERT_EQ(page.GetHeight(), 898);
  EXPECT_EQ(page.GetChannels(), 1);  // text makes the page grey
  EXPECT_EQ(page.GetBits(), 8);

  // Bottom left: two lines, the block ending 60 pixels above the lower edge.
  const int leftTop = 898 - (a.y + b.y + 60);
  if (a.y == 30 && b.y == 30) {
    EXPECT_EQ(leftTop, 778);
  }
  EXPECT_EQ(LitBounds(page, wxRect(0, 449, 640, 449)),
            wxRect(wxPoint(25, leftTop), wxPoint(25 + std::max(a.x, b.x) - 1, 898 - 60 - 1)));
  // Bottom right: one line ending 25 pixels before the right edge.
  EXPECT_EQ(LitBounds(page, wxRect(640, 449, 640, 449)),
            wxRect(wxPoint(1280 - (r.x + 25), 898 - (r.y + 60)), wxPoint(1280 - 25 - 1, 898 - 60 - 1)));
  // Top left: the empty lines dropped, the lines one under the other.
  EXPECT_EQ(LitBounds(page, wxRect(0, 0, 640, 449)),
            wxRect(wxPoint(25, 25), wxPoint(25 + std::max(t1.x, t2.x) - 1, 25 + t1.y + t2.y - 1)));
  // Black text on the white background, which is painted solid.
  const unsigned char* row = page.GetData() + size_t(898 - 60 - b.y / 2) * 1280;
  EXPECT_EQ(*std::max_element(row + 25, row + 25 + b.x), 255);
  EXPECT_EQ(*std::min_element(row + 25, row + 25 + b.x), 0);
}

TEST_F(PrintTest, AWorkerHandsTheDrawingToTheMainThread) {
  const wxImage source = Flat(684, 480, 8, 90);
  ASSERT_TRUE(KMHwIF::ComposePrintImage(source, "left", "right\nside", "top"));
  const wxImage onMain = Page();

  ResetPrint();
  std::atomic<bool> finished{false};
  bool composed = false;
  std::thread worker([&] {
    composed = KMHwIF::ComposePrintImage(source, "left", "right\nside", "top");
    finished.store(true);
  });
  // The worker waits for the main thread to draw.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(finished.load());
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!finished.load() && std::chrono::steady_clock::now() < giveUp) {
    wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  ASSERT_TRUE(composed);
  const wxImage byWorker = Page();
  ASSERT_EQ(byWorker.GetDataSize(), onMain.GetDataSize());
  EXPECT_EQ(memcmp(byWorker.GetData(), onMain.GetData(), size_t(onMain.GetDataSize())), 0);
}

TEST_F(PrintTest, PrintFileAsTiffinfoReadsIt) {
  ASSERT_TRUE(test::HaveTool("tiffinfo"));
  float progress = 0;
  EXPECT_FALSE(KMHwIF::SavePrintImage(&progress));  // nothing composed yet
  EXPECT_FALSE(test::FileExists("print.tif"));

  const struct {
    const char* text;
    int channels;
    const char* samples;
  } cases[] = {{"with text", 1, "Samples/Pixel: 1"}, {"", 3, "Samples/Pixel: 3"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(KMHwIF::ComposePrintImage(wxImage(1000, 1000, true, 3, 8), c.text, "", ""));
    ASSERT_TRUE(KMHwIF::SavePrintImage(&progress));
    EXPECT_EQ(progress, 0.0f);
    std::string info;
    ASSERT_EQ(test::RunCommand("tiffinfo print.tif", &info), 0);
    EXPECT_NE(info.find("Image Width: 960 Image Length: 960"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
    EXPECT_NE(info.find(c.samples), std::string::npos) << info;
  }
  EXPECT_TRUE(KMHwIF::Print());  // the hook has no printer: the page stays in print.tif
  EXPECT_TRUE(test::FileExists("print.tif"));

  // A save that fails is reported.
  ASSERT_EQ(remove("print.tif"), 0);
  ASSERT_EQ(mkdir("print.tif", 0777), 0);
  test::ToolkitLogCapture toolkitLog;
  test::LogCapture log;
  EXPECT_FALSE(KMHwIF::SavePrintImage(&progress));
  EXPECT_TRUE(log.Contains("print.tif not saved"));
}

TEST_F(PrintTest, PrintsAreFiveSecondsApart) {
  EXPECT_TRUE(KMHwIF::IsPrintReady());                                   // nothing printed yet
  const struct { uint32_t printAt; } cases[] = {{1000}, {0xFFFFF000u}};  // the second across the tick's wrap
  for (const auto& c : cases) {
    clock.Set(c.printAt);
    EXPECT_TRUE(KMHwIF::Print());
    EXPECT_FALSE(KMHwIF::IsPrintReady()) << c.printAt;
    clock.Advance(5000);
    EXPECT_FALSE(KMHwIF::IsPrintReady()) << c.printAt;
    clock.Advance(1);
    EXPECT_TRUE(KMHwIF::IsPrintReady()) << c.printAt;
  }
}

}  // namespace
}  // namespace km
