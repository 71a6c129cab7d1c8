#include "ui/KMCorrectCapture.h"

#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "alg/FactoryProcessTest.h"
#include "ui/KMCaptureFiles.h"

namespace km {

namespace {

constexpr const char* Source = "ui/KMCorrectCapture.cpp";

}  // namespace

ProgressDialogParams KMCorrectCapture::Params() {
  ProgressDialogParams params;
  params.gaugeScale = 99;
  params.endRule = ProgressDialogParams::EndWhenDoneAndFull;
  params.resetSleepTimer = true;  // a long run must not put the cabinet to sleep
  params.centre = true;
  return params;
}

KMCorrectCapture::KMCorrectCapture(wxWindow* parent, const wxPoint& position, const wxSize& size,
                                   const CorrectionCaptureTarget& target)
    : KMProgressDialog(parent, "Capture", position, size, Params()), m_target(target) {
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) {});
  StartWorker();
}

KMCorrectCapture::~KMCorrectCapture() { WaitForWorker(); }

float KMCorrectCapture::Progress() const {
  const int32_t level = g_iExposureLevel.load();
  const int32_t exposure = IsExposureLevel(level) ? ExposureTable[level] : 0;
  return float(double(KMHwIF::GetCaptureElapsed()) / (double(exposure) + double(ExtraMs)));
}

void KMCorrectCapture::Work() {
  m_target.liveRunning.store(false);
  bool grabbed;
  {
    AutoMutex lock(m_target.lock);
    // The run's level is applied here, as the capture dialog applies its
    // own: the grab is taken at it, and the service thread, finding nothing
    // left to change, does not abort the grab with its exposure setter.
    KMHwIF::ServiceCamera();
    grabbed = KMHwIF::Capture(0, m_target.picture, true, false);
  }
  m_grabbed.store(grabbed);
  const int32_t level = g_iExposureLevel.load();
  switch (m_target.kind) {
    case KindDarkTables:
      m_result.store(RecordDarkStep(m_target.picture, grabbed, level, m_target.step));
      break;
    case KindDistortion:
      // A frame that was not grabbed is not the chart: no table from it.
      if (grabbed) {
        m_result.store(FactoryLdcTest(m_target.picture, 0));
      } else {
        WriteLog(LOG_ERROR, Source, __LINE__, "chart not grabbed; no distortion table");
      }
      break;
    default:
      break;
  }
}

}  // namespace km
