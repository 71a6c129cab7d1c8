/*
 * Takes one camera frame on a worker thread while a progress dialog is open and, when asked, turns
 * it into the next stored image of the day. The constructor starts the worker; Work() grabs into
 * the capture screen's picture under captureLock and passes it to StoreCapture(), which writes the
 * files first and enters the record in the library last. Meanwhile Progress() derives the gauge
 * from the elapsed capture time. The outcome comes back through m_succeeded and m_stem, and the
 * destructor waits for the worker before either is destroyed.
 */
#include "ui/KMDialogCapture.h"

#include <unistd.h>

#include "KMCameraIF.h"
#include "KMClock.h"
#include "KMDefine.h"
#include "KMFrameGeometry.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "KMUSBIOBoard.h"
#include "data/KMCaptureRecord.h"
#include "data/KMImageStore.h"
#include "data/KMState.h"
#include "data/KMStateFile.h"
#include "ui/KMCaptureFiles.h"
#include "ui/KMCaptureGeometry.h"
#include "ui/KMPanelCapture.h"
#include "ui/KMPanelImage.h"

namespace km {

namespace {

constexpr char Source[] = "ui/KMDialogCapture";

ProgressDialogParams CaptureParams() {
  ProgressDialogParams params;
  params.periodMs = 200;
  params.gaugeScale = 99;
  params.endRule = ProgressDialogParams::EndWhenDoneAndFull;
  params.resetSleepTimer = true;  // a capture counts as activity
  params.centre = true;
  return params;
}

// Every file a capture of that stem may have left.
void RemoveCaptureFiles(const wxString& fileStem) {
  // Which of these exist depends on the step that failed; unlink() on a missing one only returns
  // an error, which is ignored.
  for (const char* ending : {".tif", "c.tif", ".jpg", ".xml"}) {
    const wxString path = fileStem + ending;
    unlink(path.utf8_str());
  }
}

}  // namespace

// Returns a reference, so assigning to the result replaces the source for later captures.
LocalTimeSource& CaptureLocalTime() {
  static LocalTimeSource source = &OsGetLocalTime;
  return source;
}

// The position counts, not only the value: ComputeAutoExposure() and the fallback of
// ExposureMsToIndex() both rely on entry 14 being 10 s, so an entry inserted before it would
// change both.
const double AutoExposureSeconds[AutoExposureCount] = {
    0.01, 0.03, 0.06, 0.1, 0.2, 0.3, 0.5, 0.7, 1,   1.5,  2,    3,    4,    5,    10,   15,
    20,   30,   45,   60,  120, 180, 240, 300, 600, 900, 1200, 1800, 2700, 3600, 5400};

int32_t ComputeAutoExposure(const wxImage&, const wxRect&) {
  return int32_t(AutoExposureSeconds[14] * 1000);
}

int ExposureMsToIndex(int32_t ms) {
  for (int i = 0; i < AutoExposureCount; ++i) {
    // Adding 0.5 rounds to the nearest ms, so a product just below a whole number still matches:
    // 0.7 s gives 700 and index 7.
    if (int32_t(AutoExposureSeconds[i] * 1000 + 0.5) == ms) return i;
  }
  return 14;
}

void ClearRecordSelection() { KMImageStore::ClearSelection(); }

KMDialogCapture::KMDialogCapture(wxWindow* parent, const wxPoint& position, const wxSize& size,
                                 bool save)
    : KMProgressDialog(parent, "Capture", position, size, CaptureParams()), m_save(save) {
  // The empty handler consumes button events without skipping them, so a button command cannot end
  // the dialog while the worker runs.
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) {});
  StartWorker();
}

KMDialogCapture::~KMDialogCapture() { WaitForWorker(); }

// Read without a lock, so call it only once the worker has ended.
wxString KMDialogCapture::StoredStem() const { return m_stem; }

float KMDialogCapture::Progress() const {
  const int32_t level = g_iExposureLevel.load();
  // An invalid level counts as 0 ms, and ExtraMs keeps the divisor above zero. With a 10000 ms
  // exposure the total is 14000, so 7000 ms elapsed gives 0.5.
  const int32_t exposure = IsExposureLevel(level) ? ExposureTable[level] : 0;
  const double total = double(exposure) + double(ExtraMs);
  return float(double(KMHwIF::GetCaptureElapsed()) / total);
}

void KMDialogCapture::Work() {
  KMPanelCapture* screen = gPanelCapture;
  if (!screen) {
    WriteLog(LOG_ERROR, Source, __LINE__, "no capture screen to capture for");
    return;
  }
  if (screen->live) screen->live->liveRunning.store(false);
  {
    AutoMutex lock(screen->captureLock);
    wxImage& picture = screen->capturePicture;
    // A level chosen a moment before Capture is applied here: the capture
    // is taken at it, and the service thread, finding nothing left to
    // change, does not abort the grab with its exposure setter.
    KMHwIF::ServiceCamera();
    bool ok = KMHwIF::Capture(0, picture, true, false);
    if (!ok) WriteLog(LOG_ERROR, Source, __LINE__, "Capture fail: no frame was grabbed");
    if (ok && screen->autoExposurePreShot.load()) {
      // The margin is 2% of the width on all four sides: a 1000 x 800 picture leaves the rectangle
      // (20, 20, 960, 760).
      const int margin = int(picture.GetWidth() * 0.02);
      const wxRect inside(margin, margin, picture.GetWidth() - 2 * margin,
                          picture.GetHeight() - 2 * margin);
      g_iExposureMs.store(uint32_t(ComputeAutoExposure(picture, inside)));
      g_bExposureHold.store(true);
      SleepMs(PreShotPauseMs);
    }
    // Without m_save the grab alone decides success, and the frame stays uncropped in the screen's
    // capturePicture.
    if (ok && m_save) ok = StoreCapture(picture, m_stem);
    m_succeeded.store(ok);
  }
  ClearRecordSelection();
  // Back to previews here, not on the main thread: the camera is the
  // worker's while the dialog runs.
  KMCameraIF::SetImageMode(1);
}

bool StoreCapture(wxImage& picture, wxString& stem) {
  OsDateTime now;
  CaptureLocalTime()(now);
  KMNextCapture next;
  if (!KMImageStore::NextCapture(uint16_t(now.year), uint8_t(now.month), uint8_t(now.day), next)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "Capture fail: no number left for today");
    return false;
  }

  // The correction gets the whole frame, so it has to come before the cuts below change the
  // picture's size.
  if (g_bCorrection.load()) CorrectFrame(picture, true);
  const bool camera = g_fCameraFWVersion.load() != 0.0f;
  wxImage cut = picture.GetSubImage(CaptureCropRect(picture.GetWidth(), picture.GetHeight(),
                                                    KMUSBIOBoard::GetLight(),
                                                    g_ucBoardModelID.load(), camera));
  // An invalid cut is dropped and the picture stays as it was; the zoom below does the same. The
  // zoom rectangle is computed from the size left by this crop.
  if (cut.IsOk()) picture = cut;
  const float factor = g_fDigitalZoomFactor.load();
  if (factor != 0.0f) {
    cut = picture.GetSubImage(ZoomCutRect(picture.GetWidth(), picture.GetHeight(), factor,
                                          g_iZoomOriginX.load(), g_iZoomOriginY.load(),
                                          g_fCaptureScale.load()));
    if (cut.IsOk()) picture = cut;
  }

  if (!picture.SaveFile(next.fileStem + ".tif")) {
    WriteLog(LOG_ERROR, Source, __LINE__, "Capture fail: %s.tif not saved", ToCString(next.stem));
    RemoveCaptureFiles(next.fileStem);
    return false;
  }

  // The lens, filter and exposure of the moment, as a saved file's trailer
  // holds them, with this capture's name and number.
  KMCaptureRecord record = SaveTrailerRecord(now);
  // Only the name carries the resolution letter: stem YYYYMMDD007 becomes YYYYMMDD007H or
  // YYYYMMDD007S, while fileStem keeps the bare stem that the files are named after.
  record.name = next.stem + (g_bImageResHi.load() ? "H" : "S");
  record.number = uint16_t(next.number);
  record.invert = g_bInvert.load();
  record.fileStem = next.stem;
  if (!record.SaveXml()) {
    WriteLog(LOG_ERROR, Source, __LINE__, "Capture fail: the record of %s not written",
             ToCString(next.stem));
    RemoveCaptureFiles(next.fileStem);
    return false;
  }

  wxImage reduced;
  if (!reduced.ResampleBilinear(picture, ViewWidth, ViewHeight, 16) ||
      !reduced.SaveFile(next.fileStem + "c.tif")) {
    WriteLog(LOG_ERROR, Source, __LINE__, "Capture fail: the reduced copy of %s not saved",
             ToCString(next.stem));
    RemoveCaptureFiles(next.fileStem);
    return false;
  }

  // Entered last, when all files exist, so a failure at any earlier step needs only the files
  // removed and no library entry undone.
  if (!KMImageStore::AddCapture(record)) {
    RemoveCaptureFiles(next.fileStem);
    return false;
  }
  if (KMPanelImage* review = gPanelImage) {
    AutoMutex lock(review->renderMutex);
    review->sourceImage = reduced;
  }
  g_iPagesBuiltFor.store(0);
  KMState::Save();
  // Set only on full success; after a failure the caller's stem is unchanged.
  stem = next.stem;
  return true;
}

}  // namespace km
