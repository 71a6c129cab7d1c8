// The capture dialog behind every capture of the capture screen: its worker
// pauses the live view, grabs one full frame into the screen's capture
// picture and, when asked to save, corrects it, crops it by light, board
// model and digital zoom, and stores it as the next image of the day (the
// TIFF, the record, the 712 x 500 reduced copy, which the image review
// screen also gets) and makes it the current image. Its gauge follows the
// exposure time plus 4000 ms; the dialog stays open at least that long.
//
// A capture that could not be grabbed or stored leaves no record and no
// file of its number (Succeeded() then reports false; the opener tells the
// user).
#pragma once

#include <atomic>
#include <cstdint>

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "KMOs.h"
#include "image/image.h"
#include "ui/KMProgressDialog.h"

namespace km {

// The local date and time the captures go by (OsGetLocalTime unless a test
// puts another source in).
using LocalTimeSource = void (*)(OsDateTime& now);
LocalTimeSource& CaptureLocalTime();

// The auto exposure's times in seconds.
constexpr int AutoExposureCount = 31;
extern const double AutoExposureSeconds[AutoExposureCount];
// The exposure of an auto-exposure capture in ms: entry 14 (10 s), whatever
// the image and rectangle.
int32_t ComputeAutoExposure(const wxImage& image, const wxRect& rect);
// The index of an exact time in ms in AutoExposureSeconds; 14 for any
// other value.
int ExposureMsToIndex(int32_t ms);
// Clears the selection of every record (the library's own operation).
void ClearRecordSelection();

// The capture worker's steps after the grab: today's next number, the
// correction (when on), the crop by light and board model, the digital
// zoom's cut, the TIFF, the record, the 712 x 500 reduced copy (handed to
// the image review screen under its render lock), the record entered as
// the current image, the settings saved. The stem "YYYYMMDDNNN" of the new
// capture goes to stem. False, with every file of the number removed and
// nothing entered, when any step fails.
bool StoreCapture(wxImage& picture, wxString& stem);

class KMDialogCapture : public KMProgressDialog {
 public:
  // Time on top of the exposure that the gauge allows for.
  static constexpr uint32_t ExtraMs = 4000;
  // The pause after an auto-exposure pre-shot.
  static constexpr uint32_t PreShotPauseMs = 100;

  // save false only grabs; true also stores the capture as a new image.
  KMDialogCapture(wxWindow* parent, const wxPoint& position, const wxSize& size, bool save);
  ~KMDialogCapture() override;

  // After the run: the frame was grabbed and, with save, stored.
  bool Succeeded() const { return m_succeeded.load(); }
  // The stored capture's stem "YYYYMMDDNNN" (empty without one).
  wxString StoredStem() const;

 private:
  void Work() override;
  float Progress() const override;

  const bool m_save;
  std::atomic<bool> m_succeeded{false};
  wxString m_stem;  // written by the worker, read after the run
};

}  // namespace km
