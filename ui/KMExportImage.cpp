/*
 * Turns each selected capture into the image that is written to file. Run hands Prepare to
 * KMImageStore::ExportSelected as a callback, and Prepare takes a capture through the levels, the
 * annotations, the zoom cut and the information stamp, in that order. Text is drawn on an 8-bit
 * copy by way of a three-channel one, and the result is widened to 16 bits where the next step or
 * the save type needs it. The work images belong to the run and are used again for the next
 * capture, so a pointer returned by Prepare is good only until the next call.
 */
#include "ui/KMExportImage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>

#include "KMCameraIF.h"
#include "KMFrameGeometry.h"
#include "KMHwIF.h"
#include "KMLog.h"
#include "alg/LensCorrection.h"
#include "image/toolkitbridge.h"
#include "ui/KMShellValues.h"

namespace km {

namespace {

constexpr const char* Source = "ui/KMExportImage";

}  // namespace

// Copies the values out of the process-wide state. The run works from this copy, so a setting
// changed on a screen later does not alter an export already under way.
KMExportSettings KMExportSettings::Current(bool fromImageScreen) {
  KMExportSettings settings;
  settings.fromImageScreen = fromImageScreen;
  settings.info = g_bInfo.load();
  settings.saveType = g_iSaveType.load();
  settings.annotationTexts = AnnotationTexts();
  settings.annotationPositions = AnnotationPositions();
  settings.zoomFactor = g_fDigitalZoomFactor.load();
  settings.zoomOrigin = wxPoint(g_iZoomOriginX.load(), g_iZoomOriginY.load());
  return settings;
}

// The image itself is written only by the last conversion back to grey. The earlier exits
// therefore leave it as it was, though work may already be overwritten.
bool DrawTextStamp(wxImage& image, wxImage& work, const KMTextStamp& stamp) {
  if (!image.IsOk() || image.GetChannels() != 1 || image.GetBits() != 8) return false;
  image.ConvertToRGB(work);
  ::wxImage picture;
  if (!work.IsOk() || !ToToolkitImage(work, picture)) return false;
  wxBitmap bitmap(picture);
  if (!bitmap.IsOk()) return false;
  {
    wxMemoryDC dc(bitmap);
    wxFont font = dc.GetFont();
    font.SetPointSize(ExportTextPoints);
    dc.SetFont(font);
    dc.SetTextForeground(wxColour(0, 0, 0));
    dc.SetTextBackground(wxColour(255, 255, 255));
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    // wxSplit treats a backslash as its escape character by default; '\0' turns that off, so a
    // backslash in the text is drawn as typed.
    const wxArrayString lines = wxSplit(stamp.text, '\n', '\0');
    std::vector<int> heights;
    int blockWidth = 0, blockHeight = 0;
    for (const wxString& line : lines) {
      // A blank line is given the font's character height, so that it still takes up a row and the
      // lines below it move down.
      const wxSize size = line.empty() ? wxSize(0, dc.GetCharHeight()) : dc.GetTextExtent(line);
      heights.push_back(size.y);
      blockWidth = std::max(blockWidth, size.x);
      blockHeight += size.y;
    }
    wxPoint at = stamp.at;
    // For a 2000 x 1500 image and a block of 400 x 40 the corner is 2000 - 425 = 1575 across and
    // 1500 - 100 = 1400 down.
    if (stamp.fromBottomRight) {
      at = wxPoint(image.GetWidth() - (blockWidth + StampRightMargin),
                   image.GetHeight() - (blockHeight + StampBottomMargin));
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      dc.DrawText(lines[i], at.x, at.y);
      at.y += heights[i];
    }
    // The bitmap has to leave the device context before it is converted, as its contents are not
    // reliably readable while selected.
    dc.SelectObject(wxNullBitmap);
  }
  if (!FromToolkitImage(bitmap.ConvertToImage(), work)) return false;
  work.ConvertToGrey(image);
  return image.IsOk();
}

// Creates the destination before it reads the source's samples, so the two must be different
// images.
bool Expand8To16(const wxImage& source, wxImage& destination) {
  if (!source.IsOk() || source.GetChannels() != 1 || source.GetBits() != 8) return false;
  const int width = source.GetWidth(), height = source.GetHeight();
  if (!destination.Create(width, height, false, 1, 16)) return false;
  const unsigned char* in = source.GetData();
  uint16_t* out = reinterpret_cast<uint16_t*>(destination.GetData());
  const size_t count = size_t(width) * size_t(height);
  // The shift fills the upper byte and leaves the lower one 0: 1 becomes 256 and white, 255,
  // becomes 65280 rather than 65535.
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(in[i] << 8);
  return true;
}

int CountAnnotations(const KMAnnotationTexts& texts) {
  return static_cast<int>(std::count_if(texts.begin(), texts.end(), [](const wxString& t) { return !t.empty(); }));
}

// An exposure index outside the label table gives an empty label instead of a read past its end;
// the text then ends in a space.
wxString InfoStampText(const KMCaptureRecord& record) {
  const bool known = record.exptime >= 0 && record.exptime < ExposureLevelCount;
  return wxString::Format("%d/%d/%d %02d:%02d:%02d %s", int(record.year), int(record.month), int(record.day),
                          int(record.hour), int(record.minute), int(record.second),
                          known ? ExposureLabels[record.exptime] : "");
}

// The factor must not be 0, which Prepare checks first. For a capture twice as wide as the view,
// scale is 2: at factor 2 the cut is ViewWidth pixels wide, and a display origin of (100, 50)
// becomes (200, 100).
wxRect ExportZoomCut(int width, int height, float factor, const wxPoint& origin) {
  const double scale = double(width) / ViewWidth;
  const double f = factor;
  const int cutWidth = std::clamp(static_cast<int>(ViewWidth / f * scale), 1, std::max(width, 1));
  const int cutHeight = std::clamp(static_cast<int>(ViewHeight / f * scale), 1, std::max(height, 1));
  // The size is settled first and the corner is then held to the room left: with width 1000 and a
  // cut of 600, a corner at 500 moves to 400. The inner max keeps the upper bound from falling
  // below 0, which std::clamp does not allow.
  const int x = std::clamp(static_cast<int>(origin.x * scale), 0, std::max(width - cutWidth, 0));
  const int y = std::clamp(static_cast<int>(origin.y * scale), 0, std::max(height - cutHeight, 0));
  return wxRect(x, y, cutWidth, cutHeight);
}

KMExportRun::KMExportRun(const KMExportSettings& settings, KMTextDrawer drawer)
    : m_settings(settings), m_drawer(std::move(drawer)) {}

// A missing drawer counts as a failed drawing. The callers carry on after the log entry, so one
// failed text does not stop the export.
bool KMExportRun::Draw(const KMTextStamp& stamp) {
  if (m_drawer && m_drawer(stampImage, workImage, stamp)) return true;
  WriteLog(LOG_ERROR, Source, __LINE__, "the export text could not be drawn");
  return false;
}

void KMExportRun::DrawAnnotations(const wxImage& eightBit) {
  // Annotation positions are in display pixels, so each axis gets its own factor to the capture's
  // size.
  const double sx = double(eightBit.GetWidth()) / ViewWidth;
  const double sy = double(eightBit.GetHeight()) / ViewHeight;
  stampImage.ResampleNearest(eightBit, eightBit.GetWidth(), eightBit.GetHeight(), 8);
  for (int i = 0; i < AnnotationCount; ++i) {
    const wxString& text = m_settings.annotationTexts[i];
    if (text.empty()) continue;
    const wxPoint& p = m_settings.annotationPositions[i];
    Draw({text, wxPoint(static_cast<int>(p.x * sx), static_cast<int>(p.y * sy)), false});
  }
}

void KMExportRun::DrawInfoStamp(const wxImage& eightBit, const wxString& text) {
  stampImage.ResampleNearest(eightBit, eightBit.GetWidth(), eightBit.GetHeight(), 8);
  Draw({text, wxPoint(0, 0), true});
}

// Annotations come before the cut because their positions refer to the whole view. The stamp comes
// after it, so that it sits in the corner of what is really written.
const wxImage* KMExportRun::Prepare(const KMCaptureRecord& record, const wxImage& loaded) {
  const bool levels = m_settings.fromImageScreen;
  const bool invert = levels && record.invert;
  const float lower = levels ? record.ctmin : 0.0f;
  const float upper = levels ? record.ctmax : 1.0f;
  if (!invert && lower == 0.0f && upper == 1.0f && loaded.GetChannels() == 1) {
    // The full range without inversion maps every sample onto itself.
    m_mapped = loaded;
  } else if (!MapMonoToGray(loaded, m_mapped, invert, lower, upper)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "Export: %s is no one-channel image; skipped",
             static_cast<const char*>(record.GetStoredFileStem().utf8_str()));
    return nullptr;
  }
  const int width = m_mapped.GetWidth(), height = m_mapped.GetHeight();
  // Without annotations the 8-bit detour is skipped and the samples keep their full depth up to
  // the stamp.
  if (CountAnnotations(m_settings.annotationTexts) > 0) {
    m_eightBit.ResampleBilinearWide(m_mapped, width, height, 8);
    DrawAnnotations(m_eightBit);
    Expand8To16(stampImage, m_mapped);
  }
  if (m_settings.zoomFactor != 0) {
    m_mapped = m_mapped.GetSubImage(ExportZoomCut(loaded.GetWidth(), loaded.GetHeight(), m_settings.zoomFactor,
                                                  m_settings.zoomOrigin));
  }
  if (!m_settings.info) return &m_mapped;
  m_eightBit.ResampleBilinearWide(m_mapped, m_mapped.GetWidth(), m_mapped.GetHeight(), 8);
  DrawInfoStamp(m_eightBit, InfoStampText(record));
  // The stamped image has 8 bits, which the other save types take as it is; type 0 gets it widened
  // to 16.
  if (m_settings.saveType != 0) return &stampImage;
  Expand8To16(stampImage, m_mapped);
  return &m_mapped;
}

int KMExportRun::Run(KMProgress& progress) {
  const int written = KMImageStore::ExportSelected(
      progress, m_settings.saveType,
      [this](const KMCaptureRecord& record, const wxImage& loaded) { return Prepare(record, loaded); });
  // The selection is cleared whatever the number of files written, so a second export needs a new
  // selection.
  KMImageStore::ClearSelection();
  return written;
}

}  // namespace km
