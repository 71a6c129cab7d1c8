// The progress dialog of one step of the capture screen's correction runs:
// its worker pauses the live view, grabs one full frame into the screen's
// capture picture under its capture lock and, for the dark run (kind 0),
// checks it as a dark reference, appends the check to "DarkSubtraction.txt"
// and on a pass stores the dark image and the three dark tables of the
// exposure level; for the distortion run (kind 2) it runs the
// lens-distortion test on the frame. The gauge follows the exposure time
// plus 4000 ms; the dialog stays up at least that long.
#pragma once

#include <atomic>
#include <cstdint>

#include <wx/gdicmn.h>
#include <wx/window.h>

#include "KMThread.h"
#include "image/image.h"
#include "ui/KMProgressDialog.h"

namespace km {

// What a step works on, from the capture screen.
struct CorrectionCaptureTarget {
  wxImage& picture;                // the capture picture
  wxMutex& lock;                   // the capture lock, held for the grab
  std::atomic<bool>& liveRunning;  // the live view's flag, cleared first
  int32_t kind;                    // 0 dark tables, 2 distortion
  int32_t step;                    // the correction step, 1 to 24
};

class KMCorrectCapture : public KMProgressDialog {
 public:
  // Time on top of the exposure that the gauge allows for.
  static constexpr uint32_t ExtraMs = 4000;
  enum Kind : int32_t { KindDarkTables = 0, KindFlatField = 1, KindDistortion = 2 };

  KMCorrectCapture(wxWindow* parent, const wxPoint& position, const wxSize& size,
                   const CorrectionCaptureTarget& target);
  ~KMCorrectCapture() override;

  static ProgressDialogParams Params();

  // After the run: the frame was grabbed; the dark check's result (kind 0).
  bool Grabbed() const { return m_grabbed.load(); }
  int Result() const { return m_result.load(); }

 private:
  void Work() override;
  float Progress() const override;

  CorrectionCaptureTarget m_target;
  std::atomic<bool> m_grabbed{false};
  std::atomic<int> m_result{-1};
};

}  // namespace km
