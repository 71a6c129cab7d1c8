/*
 * Supplies known pictures and records, and drives the review screen by calling its handlers
 * directly instead of waiting for real input. WriteLibrary puts the files on disk before it fills
 * KMImageStore from them. In the fixture, BuildScreen must run before Enter, Leave, Click, Tick or
 * WaitForPass, which all use the screen pointer it sets. The store and the shared values outlive a
 * test, so SetUp and TearDown both clear them.
 */
#include "ui/ReviewTestSupport.h"

#include <cstdlib>
#include <cstring>

#include "KMCameraIF.h"
#include "KMDefine.h"
#include "KMFrameGeometry.h"
#include "alg/LensCorrection.h"
#include "data/KMImageStore.h"
#include "data/KMState.h"
#include "image/imageinit.h"
#include "ui/KMShellValues.h"

namespace km {
namespace test {

void ResetReviewValues() {
  g_iDigitalZoom = 0;
  g_iDigitalZoomState = 0;
  g_iZoomOriginX = 0;
  g_iZoomOriginY = 0;
  g_fDigitalZoomFactor = 0.0f;
  g_iZoomCropWidth = 0;
  g_iZoomCropHeight = 0;
  g_iFrameWidth = 0;
  g_iFrameHeight = 0;
  g_bAnnotationMode = false;
  g_bSaturation = false;
  g_bInfo = false;
  KMState::ClearAnnotations();
}

wxImage ReducedCopy(int seed) {
  wxImage image(ViewWidth, ViewHeight, false, 1, 16);
  uint16_t* samples = reinterpret_cast<uint16_t*>(image.GetData());
  for (int y = 0; y < ViewHeight; ++y) {
    for (int x = 0; x < ViewWidth; ++x) {
      const uint32_t ramp = uint32_t(x) * 65535u / (ViewWidth - 1);
      // Each row shifts the ramp by 97 * (seed + 1) and wraps at 16 bits: with seed 0, the last
      // column of row 1 is 65535 + 97 = 65632, stored as 96.
      samples[y * ViewWidth + x] = uint16_t((ramp + uint32_t(y) * 97u * uint32_t(seed + 1)) % 65536u);
    }
  }
  // The formula gives 0 here for every seed, so full scale is set by hand.
  samples[0] = 65535;
  return image;
}

std::string StemOf(int number) {
  char stem[64];
  snprintf(stem, sizeof stem, "./storage/sd/data/20240506%03d", number);
  return stem;
}

KMCaptureRecord TestRecord(int number) {
  KMCaptureRecord record;
  record.year = 2024;
  record.month = 5;
  record.day = 6;
  record.hour = 7;
  record.minute = 8;
  record.second = 9;
  record.number = uint16_t(number);
  return record;
}

void WriteLibrary(const std::vector<ReviewCapture>& captures) {
  InitAllImageHandlers();
  // A failed ASSERT leaves only this function: the calling test goes on, with no scan done.
  ASSERT_TRUE(MakeFolderPath("./storage/sd/data", 0777));
  for (const ReviewCapture& c : captures) {
    KMCaptureRecord record = TestRecord(c.number);
    record.exptime = c.exptime;
    record.ctauto = c.ctauto;
    record.ctmin = c.ctmin;
    record.ctmax = c.ctmax;
    record.invert = c.invert;
    record.name = c.name ? wxString::FromUTF8(c.name) : record.GetStemName() + "H";
    const wxString stem = record.GetFileStem();
    wxImage capture(64, 45, true, 1, 16);
    ASSERT_TRUE(capture.SaveFile(stem + ".tif", wxBITMAP_TYPE_TIFF));
    if (c.reducedCopy) {
      ASSERT_TRUE(ReducedCopy(c.seed).SaveFile(stem + "c.tif", wxBITMAP_TYPE_TIFF));
    }
    ASSERT_TRUE(record.SaveXml());
  }
  KMProgress progress{0};
  KMImageStore::Scan(progress);
}

KMCaptureRecord ReadRecord(int number) {
  KMCaptureRecord record = TestRecord(number);
  EXPECT_TRUE(record.LoadXml()) << StemOf(number);
  return record;
}

wxImage ExpectedDisplay(const wxImage& reduced, bool invert, bool saturation, float lower,
                        float upper) {
  wxImage wide, display;
  EXPECT_TRUE(MapMonoToRgb(reduced, wide, invert, saturation, lower, upper));
  EXPECT_TRUE(display.ResampleBilinear(wide, wide.GetWidth(), wide.GetHeight(), 8));
  return display;
}

int64_t FirstDifference(const wxImage& a, const wxImage& b, int tolerance) {
  // A missing image or unlike formats give 0, the same as a difference in the first byte, so only
  // -1 means alike.
  if (!a.IsOk() || !b.IsOk() || a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() ||
      a.GetChannels() != b.GetChannels() || a.GetBits() != b.GetBits()) {
    return 0;
  }
  const unsigned char* p = a.GetData();
  const unsigned char* q = b.GetData();
  for (int64_t i = 0; i < a.GetDataSize(); ++i) {
    if (std::abs(int(p[i]) - int(q[i])) > tolerance) return i;
  }
  return -1;
}

double MeanDifference(const wxImage& a, const wxImage& b) {
  // Two bytes differ by at most 255, so this tolerance accepts all content and only a missing
  // image or an unlike format is turned away.
  if (FirstDifference(a, b, 255) != -1) return 1e9;
  double sum = 0;
  for (int64_t i = 0; i < a.GetDataSize(); ++i) sum += std::abs(int(a.GetData()[i]) - int(b.GetData()[i]));
  return a.GetDataSize() ? sum / double(a.GetDataSize()) : 0;
}

wxImage ViewerImage(wxImageViewer& viewer) {
  // The lock is held until the copy is complete, so the caller can compare it afterwards without
  // locking.
  AutoMutex lock(viewer.imageLock);
  return viewer.image.Copy();
}

void ReviewTest::SetUp() {
  TempDirTest::SetUp();
  KMImageStore::ClearForTesting();
  ResetReviewValues();
}

void ReviewTest::TearDown() {
  // The frame is null when a test never called BuildScreen. Destroy only schedules the deletion,
  // so Settle lets it happen before the store is cleared; the screen goes with its parent frame.
  if (frame) {
    frame->Destroy();
    Settle();
  }
  frame = nullptr;
  screen = nullptr;
  KMImageStore::ClearForTesting();
  ResetReviewValues();
  TempDirTest::TearDown();
}

void ReviewTest::BuildScreen() {
  frame = new wxFrame(nullptr, wxID_ANY, "review", wxPoint(0, 0), wxSize(1024, 700));
  screen = new KMPanelImage(frame);
  // Child windows start out shown, so without this the screen would appear with the frame, before
  // Enter.
  screen->Hide();
  frame->Show();
  Settle();
}

void ReviewTest::Enter() {
  screen->Show();
  screen->OnPanelEnter();
  Settle();
}

void ReviewTest::Leave() {
  screen->Hide();
  screen->OnPanelLeave();
}

void ReviewTest::Click(wxWindow* control) {
  wxCommandEvent click(wxEVT_BUTTON, control->GetId());
  click.SetEventObject(control);
  // The handler runs inside this call, so its direct effects can be checked at once.
  screen->OnButton(click);
}

void ReviewTest::Tick() {
  wxTimerEvent tick(screen->refreshTimer);
  screen->OnTimer(tick);
}

bool ReviewTest::WaitForPass(int timeoutMs) {
  // Read before waiting, so passes already counted do not satisfy the wait.
  const uint64_t before = screen->RenderedPasses();
  const bool rendered = WaitUntil([&] { return screen->RenderedPasses() > before; }, timeoutMs);
  // The pass goes on to the viewers under the lock: its end is waited for.
  AutoMutex lock(screen->renderMutex);
  return rendered;
}

}  // namespace test
}  // namespace km
