/*
 * Shows one stored capture at a time for review and keeps its contrast settings and JPEG preview
 * up to date. LoadCurrentImage copies the current record and reads its TIFF into sourceImage;
 * RenderDisplay maps that into displayImage, from which the zoomed view and the small preview are
 * made. After entry a render thread compares the settings with those of its last pass and draws
 * again when they differ, while buttons and a timer work in the window thread. The images are
 * guarded by renderMutex and the records by the library lock, and the two are taken one after the
 * other, not nested. Settings and preview must be saved before the current record changes.
 */
#include "ui/KMPanelImage.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

#include <wx/utils.h>

#include "KMCameraIF.h"
#include "KMClock.h"
#include "KMFrameGeometry.h"
#include "KMGlobals.h"
#include "KMHwIF.h"
#include "KMHwIFDrive.h"
#include "KMHwIFPrint.h"
#include "KMUSB.h"
#include "alg/LensCorrection.h"
#include "data/KMImageStore.h"
#include "data/KMLang.h"
#include "data/KMState.h"
#include "KMWeb.h"
#include "ui/KMCaptureFiles.h"
#include "ui/KMDialogImageManage.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMDialogPrinter.h"
#include "ui/KMDialogSaveReagentName.h"
#include "ui/KMFolderChooser.h"
#include "ui/KMPanelThumbnail.h"
#include "ui/KMShellValues.h"
#include "ui/MORAY/KMMain.h"
#include "widgets/KMWidgetKit.h"

namespace km {

// Outlives a single picture: StepRecord applies it again to the viewer after each step, and
// leaving the screen clears it.
std::atomic<bool> g_bAnnotationMode{false};
KMPanelImage* gPanelImage = nullptr;

namespace {

const wxColour ButtonBlue(97, 128, 185);
const wxColour AnnotationOnBlue(0, 0, 128);

const char* const InsertUsbNotice = "Please insert usb storage.";
const char* const NoPrinterNotice = "Don't find printer!";
// Where the print dialog runs on this screen.
const wxPoint PrintDialogPosition(0, 250);
const wxSize PrintDialogSize(800, 50);

// Takes a pointer to a getter so that the null check on the language table stands in one place;
// without a loaded language the label is empty.
wxString Lang(wxString (KMLang::*getter)() const) {
  return g_pCurrentLang ? (g_pCurrentLang->*getter)() : wxString();
}

// "%02d" and friends without the process locale.
wxString Padded(int value, int digits) {
  // Padded(7, 2) gives "07"; a number that already has enough digits is not cut, so Padded(123, 2)
  // stays "123".
  wxString text = wxString::Format("%d", value);
  while (int(text.length()) < digits) text.Prepend("0");
  return text;
}

// Position of the record on display; end() when the library is empty. The
// caller holds the library lock.
KMCaptureRecord* CurrentRecord() {
  // The pointer leads into the library itself, so callers use it under the lock and copy the
  // record when they need it for longer.
  KMImageList& list = ImageList();
  const KMImageList::iterator it = g_itCurrentImage();
  return it == list.end() ? nullptr : *it;
}

void ShowPanel(int index) {
  if (gMainFrame) gMainFrame->ShowPanel(index);
}

}  // namespace

// A level outside the table leaves the exposure text blank instead of indexing past the labels.
// The date is not padded but the time is: month 3 shows as "3", hour 9 as "09".
wxString ReviewCaption(const KMCaptureRecord& record) {
  const wxString exposure =
      IsExposureLevel(record.exptime) ? wxString(ExposureLabels[record.exptime]) : wxString();
  return record.name + "\nExposure Time: " + exposure + "\n" +
         wxString::Format("%d/%d/%d ", int(record.year), int(record.month), int(record.day)) +
         Padded(record.hour, 2) + ":" + Padded(record.minute, 2) + ":" + Padded(record.second, 2);
}

// With info off the texts go back as constructed, and no field of the record is read.
PrintTexts MakePrintTexts(const KMCaptureRecord& record, bool info) {
  PrintTexts texts;
  if (!info) return texts;
  texts.exposure = PrintExposureText(record.exptime);
  OsDateTime taken;
  taken.year = record.year;
  taken.month = record.month;
  taken.day = record.day;
  taken.hour = record.hour;
  taken.minute = record.minute;
  taken.second = record.second;
  texts.date = PrintDateText(taken);
  texts.name = record.name;
  return texts;
}

// The entries accept every id; OnButton and OnScroll tell the controls apart by the event's
// object, so a new button also needs a branch in OnButton.
wxBEGIN_EVENT_TABLE(KMPanelImage, KMPanelBase)
  EVT_BUTTON(wxID_ANY, KMPanelImage::OnButton)
  EVT_COMMAND_SCROLL(wxID_ANY, KMPanelImage::OnScroll)
  EVT_TIMER(wxID_ANY, KMPanelImage::OnTimer)
wxEND_EVENT_TABLE()

KMPanelImage::KMPanelImage(wxWindow* parent)
    : KMPanelBase(parent), keyboard(this, VK_MODE_ALL) {
  gPanelImage = this;
  SetBackgroundColour(*wxBLACK);
  SetForegroundColour(*wxWHITE);

  // The controls are children of this panel, which deletes them with itself, so the plain pointers
  // kept in the members need no delete.
  auto button = [this](const wxString& label, const wxPoint& at, const wxSize& size) {
    auto* b = new wxButtonFix1(this, -1, label, at, size, "", "");
    b->SetBackgroundColour(ButtonBlue);
    b->SetForegroundColour(*wxWHITE);
    return b;
  };
  const wxSize small(80, 60), wide(100, 60);

  mainViewer = new wxImageViewer(this, wxPoint((939 - ViewWidth) / 2, 0), wxSize(ViewWidth, ViewHeight));
  // A child of the viewer, so its position counts from the viewer's corner. Its click is a command
  // event and climbs through the parents to OnButton.
  closeButton = new wxButtonFix(mainViewer, wxID_CANCEL, "X",
                                wxPoint(mainViewer->GetClientSize().x - 40, 0), wxSize(40, 40), 14,
                                "", "");
  olderButton = button(wxString::FromUTF8("\xE2\x96\xB2"), wxPoint(904, 20), small);
  previewViewer = new wxImageViewer(this, wxPoint(904, 101), wxSize(85, 85));
  previewLabel = new wxStaticTextFix(previewViewer, "No Image", wxPoint(5, 2), wxDefaultSize, 8);
  previewLabel->SetForegroundColour(wxColour(255, 0, 0));
  newerButton = button(wxString::FromUTF8("\xE2\x96\xBC"), wxPoint(904, 207), small);
  saveButton = button(Lang(&KMLang::GetKMImage_Save), wxPoint(904, 288), small);
  printButton = button(Lang(&KMLang::GetKMImage_Print), wxPoint(904, 369), small);
  // Occupies the same place as the export button and therefore stays hidden; OnTimer changes its
  // enabled state but does not show it.
  printButton->Disable();
  printButton->Hide();
  exportButton = button(Lang(&KMLang::GetImageView_Export), wxPoint(904, 369), small);
  deleteButton = button(Lang(&KMLang::GetKMImage_Delete), wxPoint(904, 450), small);
  annotateButton = button("ABC", wxPoint(340, 620), small);
  zoomOutButton = button(Lang(&KMLang::GetKMCapture_ZoomOut), wxPoint(441, 620), small);
  zoomOutButton->Disable();
  zoomInButton = button(Lang(&KMLang::GetKMCapture_ZoomIn), wxPoint(542, 620), small);
  renameButton = button(Lang(&KMLang::GetKMImage_Rename), wxPoint(643, 620), wide);
  invertButton = new wxButtonFixPie(this, -1, Lang(&KMLang::GetKMImage_Invert), wxPoint(764, 620),
                                    wide, 14, "btn_neg_normal", "btn_neg_down", "btn_neg_disable");
  // As a toggle the button holds the invert state itself, and OnButton reads that state back with
  // GetValue.
  invertButton->SetButtonMode(BUTTON_MODE_TOGGLE);
  invertButton->SetForegroundColour(*wxWHITE);
  deleteAllButton = button(Lang(&KMLang::GetKMImage_DeleteAll), wxPoint(885, 620), wide);
  contrastPanel = new wxContrastPanelAdv(this, wxPoint(0, 535), wxSize(939, 60));
  contrastPanel->SetMode(CONTRAST_MODE_COMPACT_RAMP);

  const wxRect view = mainViewer->GetRect();
  hScrollBar = new wxScrollBar(this, wxID_ANY, wxPoint(view.x, view.GetBottom() + 5),
                               wxSize(view.width, 20), wxSB_HORIZONTAL, wxDefaultValidator,
                               "scrollBar");
  vScrollBar = new wxScrollBar(this, wxID_ANY, wxPoint(view.GetRight() + 5, view.y),
                               wxSize(20, view.height), wxSB_VERTICAL, wxDefaultValidator,
                               "scrollBar");
  for (wxScrollBar* bar : {hScrollBar, vScrollBar}) {
    // Position, thumb, range and page in that order. A range of 0 leaves nothing to scroll until
    // UpdateScrollBars sets one for a zoom.
    bar->SetScrollbar(0, 0, 0, 1);
    bar->Disable();
  }

  captionLabel = new wxStaticTextFix(this, -1, "", wxPoint(11, 774), wxDefaultSize);
  captionLabel->SetFont(MakeKitFont(KitFaceSans, 11, false, true));

  refreshTimer.SetOwner(this);
  // ThreadMain ends as soon as it finds another run state. The state is set here at the end, when
  // the contrast panel and the viewers used by the loop exist.
  runState = RunRunning;
  m_start = true;
}

// The worker goes first because it uses the viewers and images of this object. The global is
// cleared only if it still names this panel.
KMPanelImage::~KMPanelImage() {
  StopWorkers();
  refreshTimer.Stop();
  if (gPanelImage == this) gPanelImage = nullptr;
}

void KMPanelImage::StopWorkers() { StopWorker(runState); }

// ---- Entry, leave, reload -------------------------------------------------

void KMPanelImage::OnPanelEnter() {
  // A key held when the screen was last left would otherwise count as released on the first tick
  // and run its button.
  keyHeld.fill(false);
  refreshTimer.Start(ReviewTimerMs);
  LoadCurrentImage();
  // Set after the load, so that the render thread, which idles while this is false, starts on the
  // new record's picture.
  contrastPanel->contrastAdj->active = true;
  // LoadCurrentImage has just copied this flag from the record; entry switches it off again.
  // StoreDisplaySettings does not save this flag but the panel's shownAuto.
  contrastPanel->contrastAdj->autoLevel = false;
  RenderAndSave();
}

void KMPanelImage::ReloadCurrentImage() {
  LoadCurrentImage();
  // The continuous capture reloads while the capture screen is shown: the
  // render thread stays idle until the screen itself is entered.
  if (IsShown()) contrastPanel->contrastAdj->active = true;
  contrastPanel->contrastAdj->autoLevel = false;
  RenderAndSave();
}

// Renders in the calling thread instead of waiting for the render thread, so that the JPEG written
// here already shows the record just loaded.
void KMPanelImage::RenderAndSave() {
  // The library lock is taken alone: the stem before the pass, the record
  // after it.
  const wxString stem = CurrentStem();
  {
    // WritePreviewJpeg locks the same mutex again further down, so this mutex has to be recursive.
    AutoMutex lock(renderMutex);
    const RenderInputs inputs = CurrentInputs();
    RenderDisplay(inputs);
    // The unzoomed view is shown: a zoom in force is rendered by the thread.
    if (inputs.zoom != 0) m_rendered = false;
    zoomedImage = displayImage.Copy();
    mainViewer->SetImage(displayImage);
    RenderPreview();
    if (!stem.empty()) WritePreviewJpeg(stem);
  }
  if (!stem.empty()) StoreDisplaySettings();
  KMState::ClearAnnotations();
}

void KMPanelImage::OnPanelLeave() {
  refreshTimer.Stop();
  // Stops new render passes first; one already under way finishes under renderMutex, which
  // SavePreviewJpeg also takes.
  contrastPanel->contrastAdj->active = false;
  g_bAnnotationMode = false;
  annotateButton->SetBackgroundColour(ButtonBlue);
  mainViewer->ClearAnnotations();
  // Needs no zoom reset beforehand: the zoom is applied to zoomedImage, so displayImage and the
  // JPEG made from it hold the whole picture.
  SavePreviewJpeg();
  ResetZoom();
}

// ---- Records ----------------------------------------------------------------

wxString KMPanelImage::CurrentStem() const {
  // An empty stem tells the callers that there is no current record and that nothing may be
  // written.
  AutoMutex store(ImageStoreMutex());
  const KMCaptureRecord* record = CurrentRecord();
  return record ? record->GetStoredFileStem() : wxString();
}

void KMPanelImage::LoadCurrentImage() {
  KMCaptureRecord record;
  bool newest = true, oldest = true;
  {
    AutoMutex store(ImageStoreMutex());
    const KMCaptureRecord* current = CurrentRecord();
    if (!current) return;
    // Works on a copy from here on, so that the slow file read does not hold up other users of the
    // library.
    record = *current;
    KMImageList& list = ImageList();
    const KMImageList::iterator it = g_itCurrentImage();
    // The list runs from newest to oldest, so begin() is the newest. With a single record both
    // flags are true and both step buttons go off.
    newest = it == list.begin();
    oldest = std::next(it) == list.end();
  }
  const wxString stem = record.GetStoredFileStem();
  {
    AutoMutex lock(renderMutex);
    // For a stem "/a/b/x" the name becomes "xc", which matches the file "/a/b/xc.tif" loaded next.
    CurrentImageName() = stem.AfterLast('/') + "c";
    // A copy that cannot be read leaves nothing to render, so that the
    // record never takes another record's picture as its preview.
    if (!sourceImage.LoadFile(stem + "c.tif", wxBITMAP_TYPE_ANY)) sourceImage.Destroy();
    SourceChanged();
  }
  wxContrastAdj* contrast = contrastPanel->contrastAdj;
  contrast->SetImage(sourceImage);
  contrast->invert = record.invert;
  // Flag and button are set together: a click copies the button's value into the flag, so a state
  // left from the previous record would give the wrong result.
  invertButton->SetValue(record.invert);
  captionLabel->SetText(ReviewCaption(record), true);
  contrast->autoLevel = record.ctauto;
  // Stored levels are applied only to a record saved in manual mode; with ctauto set they are
  // ignored here.
  if (!record.ctauto) ApplyManualLevels(record.ctmin, record.ctmax);
  previewLabel->SetText(record.name, true);
  newerButton->Enable(!newest);
  olderButton->Enable(!oldest);
}

void KMPanelImage::ApplyManualLevels(float lower, float upper) {
  wxContrastAdj* contrast = contrastPanel->contrastAdj;
  // The toggle goes off with the flag: the panel's poll then sees no change
  // of the toggle and does not reset the levels to the full range.
  contrastPanel->autoToggle->SetValue(false);
  contrastPanel->shownAuto = false;
  // A pass of the histogram worker that began in automatic mode would move
  // the levels after they are set: its end is waited for.
  const uint64_t ticket = contrast->RequestPass();
  // Gives up after 500 waits of 1 ms, about half a second, and sets the levels anyway, so a stuck
  // worker cannot block the window for good.
  for (int i = 0; i < 500 && !contrast->PassDone(ticket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Lower first to the bottom, so that neither level is held by the other
  // one's old value.
  contrast->SetLower(0.0f);
  // With old levels 40 and 90 and wanted levels 10 and 30, an upper level of 30 would meet the old
  // lower level 40; with the lower level at 0 it fits, and 10 follows.
  contrast->SetUpper(upper);
  contrast->SetLower(lower);
}

// Acts on whatever record is current, which is why StepRecord calls it before it moves the
// iterator. An empty library writes nothing.
void KMPanelImage::SavePreviewJpeg() {
  const wxString stem = CurrentStem();
  if (stem.empty()) return;
  WritePreviewJpeg(stem);
  StoreDisplaySettings();
}

void KMPanelImage::WritePreviewJpeg(const wxString& stem) {
  // Keeps the render thread from replacing the display image while it is being encoded.
  AutoMutex lock(renderMutex);
  // A display image without data writes nothing: the old preview stays.
  if (displayImage.IsOk()) displayImage.SaveFile(stem + ".jpg", wxBITMAP_TYPE_JPEG);
}

void KMPanelImage::StoreDisplaySettings() {
  wxContrastAdj* contrast = contrastPanel->contrastAdj;
  KMCaptureRecord copy;
  {
    AutoMutex store(ImageStoreMutex());
    KMCaptureRecord* record = CurrentRecord();
    if (!record) return;
    record->ctmin = contrast->GetLower();
    record->ctmax = contrast->GetUpper();
    record->ctauto = contrastPanel->shownAuto;
    record->invert = contrast->invert;
    // The XML is written from this copy after the lock is released, so that file access does not
    // block the library.
    copy = *record;
  }
  copy.SaveXml();
}

// Changes the record in memory only and writes no XML. Unlike StoreDisplaySettings it takes the
// automatic flag from the contrast object.
void KMPanelImage::StoreContrastInRecord() {
  const wxContrastAdj* contrast = contrastPanel->contrastAdj;
  AutoMutex store(ImageStoreMutex());
  KMCaptureRecord* record = CurrentRecord();
  if (!record) return;
  record->invert = contrast->invert;
  record->ctauto = contrast->autoLevel;
  record->ctmin = contrast->GetLower();
  record->ctmax = contrast->GetUpper();
}

void KMPanelImage::PublishAnnotations() {
  KMAnnotationTexts& texts = AnnotationTexts();
  KMAnnotationPositions& points = AnnotationPositions();
  // Copies every slot, unused ones included, so that no text published for an earlier picture
  // remains.
  for (size_t i = 0; i < size_t(AnnotationCount); ++i) {
    texts[i] = mainViewer->annotations[i].text;
    points[i] = mainViewer->annotations[i].position;
  }
}

// ---- Rendering --------------------------------------------------------------

bool KMPanelImage::RenderInputs::operator==(const RenderInputs& o) const {
  // Exact comparison of floats is right here: the values are copied, not computed, so an untouched
  // setting compares equal and a small change still causes a new pass.
  return generation == o.generation && lower == o.lower && upper == o.upper && gamma == o.gamma &&
         invert == o.invert && saturation == o.saturation && zoom == o.zoom &&
         originX == o.originX && originY == o.originY;
}

KMPanelImage::RenderInputs KMPanelImage::CurrentInputs() const {
  const wxContrastAdj* contrast = contrastPanel->contrastAdj;
  RenderInputs in;
  // Tells two pictures with identical settings apart; without it a step to the next record could
  // look like nothing had changed.
  in.generation = m_sourceGeneration;
  in.lower = contrast->GetLower();
  in.upper = contrast->GetUpper();
  in.gamma = contrast->gamma;
  in.invert = contrast->invert;
  in.saturation = g_bSaturation;
  in.zoom = g_iDigitalZoom;
  in.originX = g_iZoomOriginX;
  in.originY = g_iZoomOriginY;
  // A pass draws from this snapshot. A setting that moves meanwhile differs from it at the next
  // comparison and is drawn then.
  return in;
}

bool RenderReviewDisplay(const wxImage& source, bool invert, bool saturation, float lower,
                         float upper, wxImage& display, wxImage& temporary) {
  bool rendered;
  if (source.IsOk() && source.GetChannels() == 1 && source.GetBits() == 16) {
    // The map and the 8-bit resample to the same size in one pass.
    rendered = MapMonoToRgbHighBytes(source, display, invert, saturation, lower, upper);
  } else {
    // The resample keeps width and height and serves only to bring the mapped picture to 8 bits;
    // it is skipped when the mapping fails.
    rendered = MapMonoToRgb(source, temporary, invert, saturation, lower, upper) &&
               display.ResampleBilinear(temporary, temporary.GetWidth(), temporary.GetHeight(), 8);
  }
  // An empty display is the sign of failure, so the previous picture cannot stay on screen or be
  // saved under this record.
  if (!rendered) display.Destroy();
  return rendered;
}

// Scales to one fixed size whatever the proportions of the picture, and leaves the preview empty
// when there is no display image.
bool RenderReviewPreview(const wxImage& display, wxImage& preview) {
  if (display.IsOk() &&
      preview.ResampleBilinear(display, ReviewPreviewWidth, ReviewPreviewHeight, 8)) {
    return true;
  }
  preview.Destroy();
  return false;
}

// The caller holds renderMutex, since the images and the notes on the last pass change together.
void KMPanelImage::RenderDisplay(const RenderInputs& in) {
  RenderReviewDisplay(sourceImage, in.invert, in.saturation, in.lower, in.upper, displayImage,
                      m_temporary);
  // Noted even when the rendering failed, so that an unreadable picture is not tried again on
  // every pass but only after an input changes.
  m_lastInputs = in;
  m_rendered = true;
  ++m_renderedPasses;
}

void KMPanelImage::RenderPreview() {
  RenderReviewPreview(displayImage, previewImage);
  previewViewer->SetImage(previewImage);
}

void KMPanelImage::ThreadMain() {
  pthread_setname_np(pthread_self(), ReviewRenderThreadName);
  // Stopping is noticed between passes, after at most one pass and one sleep; RunEnded then
  // reports that the loop has been left.
  while (runState == RunRunning) {
    if (!contrastPanel->contrastAdj->active) {
      SleepMs(ReviewRenderPeriodMs);
      continue;
    }
    RenderThreadPass();
    SleepMs(ReviewRenderPeriodMs);
  }
  runState = RunEnded;
}

void KMPanelImage::RenderThreadPass() {
  AutoMutex lock(renderMutex);
  const RenderInputs in = CurrentInputs();
  // Without a change the images and viewers are left alone, but the frame size and the zoom
  // handshake below are still handled.
  const bool fresh = !m_rendered || !(in == m_lastInputs);
  if (fresh) RenderDisplay(in);
  if (!displayImage.IsOk()) {
    // The empty image is handed over once, which takes the old picture off the viewers, and not
    // again on each idle pass.
    if (fresh) {
      mainViewer->SetImage(displayImage);
      RenderPreview();
    }
    return;
  }
  const int width = displayImage.GetWidth(), height = displayImage.GetHeight();
  // The last grab was a full-size capture: the zoom works on this image.
  if (g_iFrameWidth == SensorWidth) {
    g_iFrameWidth = width;
    g_iFrameHeight = height;
  }
  const int level = in.zoom;
  if (level != 0) {
    // CentreZoomOrigin and UpdateScrollBars calculate with these globals, so they must hold the
    // size of this picture and not that of a live frame.
    g_iFrameWidth = width;
    g_iFrameHeight = height;
    if (fresh) {
      // The zoom works on this separate image because displayImage is still needed whole for the
      // preview and the JPEG.
      zoomedImage = displayImage.GetSubImage(wxRect(0, 0, width, height));
      ApplyDigitalZoom(zoomedImage, width, height, level);
      mainViewer->SetImage(zoomedImage);
    }
    // The handshake state is 1 when a zoom button asks and 2 when a pass has run; OnTimer turns 2
    // into 0 and updates the scroll bars in the window thread. The exchange leaves an idle 0
    // alone.
    int requested = 1;
    g_iDigitalZoomState.compare_exchange_strong(requested, 2);
  } else if (fresh) {
    mainViewer->SetImage(displayImage);
  }
  if (fresh) RenderPreview();
}

// ---- Zoom -------------------------------------------------------------------

void KMPanelImage::ApplyDigitalZoom(wxImage& image, int width, int height, int level) {
  const float factor = KMCameraIF::DigitalZoomFactor(level);
  // A width of 1000 at factor 2 gives a crop of 500 and at least one pixel always remains. A
  // factor of 1 or less keeps the full width, which leaves no room and forces the origin to 0.
  const int cropWidth = factor > 1.0f ? std::max(1, int(float(width) / factor)) : width;
  const int cropHeight = factor > 1.0f ? std::max(1, int(float(height) / factor)) : height;
  // An origin from another frame size (a stale frame width) is limited into
  // this image; a scroll that came meanwhile wins.
  auto limit = [](std::atomic<int>& origin, int room) {
    int seen = origin.load();
    // With 1000 pixels and a crop of 500 the room is 500, so an origin of 700 becomes 500 and a
    // negative one becomes 0.
    const int limited = std::min(std::max(seen, 0), std::max(room, 0));
    if (limited != seen) origin.compare_exchange_strong(seen, limited);
  };
  limit(g_iZoomOriginX, width - cropWidth);
  limit(g_iZoomOriginY, height - cropHeight);
  KMCameraIF::DigitalZoom(image, width, height, level);
}

void KMPanelImage::ResetScrollBar(wxScrollBar* bar) {
  bar->SetScrollbar(0, bar->GetThumbSize(), 0, 1);
  bar->Disable();
}

void KMPanelImage::ResetZoom() {
  g_fDigitalZoomFactor = 0.0f;
  g_iDigitalZoom = 0;
  g_iZoomOriginX = 0;
  g_iZoomOriginY = 0;
  ResetScrollBar(hScrollBar);
  ResetScrollBar(vScrollBar);
  zoomOutButton->Disable();
  zoomInButton->Enable();
}

void KMPanelImage::UpdateScrollBars() {
  // A finished pass may still be reported after the zoom was switched off; the bars then stay
  // disabled.
  if (g_iDigitalZoom == 0) return;
  // The range is the room the crop can move in: a frame of 1000 with a crop of 500 gives 500.
  hScrollBar->SetScrollbar(g_iZoomOriginX, hScrollBar->GetThumbSize(),
                           g_iFrameWidth - g_iZoomCropWidth, 1);
  hScrollBar->Enable();
  vScrollBar->SetScrollbar(g_iZoomOriginY, vScrollBar->GetThumbSize(),
                           g_iFrameHeight - g_iZoomCropHeight, 1);
  vScrollBar->Enable();
}

void KMPanelImage::CentreZoomOrigin(int level) {
  // Divides by the factor, so the callers pass a level of 1 or more. A width of 800 at factor 2
  // has a crop of 400 and starts at 200.
  const float factor = KMCameraIF::DigitalZoomFactor(level);
  const int width = g_iFrameWidth, height = g_iFrameHeight;
  g_iZoomOriginX = (width - int(float(width) / factor)) / 2;
  g_iZoomOriginY = (height - int(float(height) / factor)) / 2;
}

void KMPanelImage::ZoomOut() {
  const int level = --g_iDigitalZoom;
  // Also catches a level below 0, which the assignment that follows brings back to 0.
  if (level <= 0) {
    g_iDigitalZoom = 0;
    g_iZoomOriginX = 0;
    g_iZoomOriginY = 0;
    g_fDigitalZoomFactor = 0.0f;
    zoomOutButton->Disable();
    ResetScrollBar(hScrollBar);
    ResetScrollBar(vScrollBar);
    // Must precede the placing, which skips hidden boxes.
    ShowAnnotationBoxes(true);
    PlaceAnnotationBoxes();
  } else {
    g_iDigitalZoomState = 1;
    CentreZoomOrigin(level);
  }
  zoomInButton->Enable();
}

void KMPanelImage::ZoomIn() {
  // At the highest level the increment goes one too far; the minimum and the store after it bring
  // the level back.
  const int level = std::min(++g_iDigitalZoom, ReviewZoomMaxLevel);
  g_iDigitalZoom = level;
  CentreZoomOrigin(level);
  if (level >= ReviewZoomMaxLevel) zoomInButton->Disable();
  zoomOutButton->Enable();
  g_iDigitalZoomState = 1;
}

void KMPanelImage::OnScroll(wxScrollEvent& event) {
  const wxObject* from = event.GetEventObject();
  // No redraw is requested: the origin is one of the render inputs, so the thread finds it changed
  // and draws.
  if (from == hScrollBar) g_iZoomOriginX = hScrollBar->GetThumbPosition();
  if (from == vScrollBar) g_iZoomOriginY = vScrollBar->GetThumbPosition();
  PlaceAnnotationBoxes();
}

// ---- Annotations ------------------------------------------------------------

void KMPanelImage::PlaceAnnotationBoxes() {
  // Moves the boxes only; the stored positions stay in unzoomed coordinates, so repeated zooming
  // adds no rounding errors to them.
  if (mainViewer->annotationCount == 0) return;
  const bool zoomed = g_iDigitalZoom != 0;
  const float factor = g_fDigitalZoomFactor;
  const int originX = g_iZoomOriginX, originY = g_iZoomOriginY;
  for (size_t i = 0; i < size_t(ViewerAnnotationCount); ++i) {
    wxTextCtrl* box = mainViewer->annotationBoxes[i];
    if (!box || !box->IsShown()) continue;
    ImageAnnotation& record = mainViewer->annotations[i];
    wxPoint p = record.position;
    if (zoomed) {
      // A note stored at x 300 with origin 200 and factor 2 appears at (300 - 200) * 2 = 200; left
      // of the crop the result is negative.
      p = wxPoint(int((p.x - originX) * factor), int((p.y - originY) * factor));
    }
    box->Move(p);
    if (box->GetValue().empty()) {
      // Given up, as the viewer's own commit does, so that its slot counts
      // as free again.
      box->Hide();
      record.shown = false;
      record.text.clear();
      if (mainViewer->annotationCount > 0) --mainViewer->annotationCount;
    }
  }
}

void KMPanelImage::ShowAnnotationBoxes(bool show) {
  for (size_t i = 0; i < size_t(ViewerAnnotationCount); ++i) {
    wxTextCtrl* box = mainViewer->annotationBoxes[i];
    if (!box) continue;
    // Hiding keeps the slot's own shown flag, so a later call with true brings back just the boxes
    // in use.
    box->Show(show && mainViewer->annotations[i].shown);
  }
}

void KMPanelImage::ToggleAnnotations() {
  g_bAnnotationMode = !g_bAnnotationMode;
  mainViewer->SetAnnotationMode(g_bAnnotationMode);
  annotateButton->SetBackgroundColour(g_bAnnotationMode ? AnnotationOnBlue : ButtonBlue);
}

// ---- Timer ------------------------------------------------------------------

void KMPanelImage::RunButton(wxButtonFix1* button) {
  // A key must not do what the greyed button forbids, such as stepping past the last record.
  if (!button->IsEnabled()) return;
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  // OnButton recognises the button by this object; without it no branch would match.
  click.SetEventObject(button);
  OnButton(click);
}

void KMPanelImage::OnTimer(wxTimerEvent&) {
  // Requests the repaint from the window thread on every tick, without erasing the background,
  // which would flicker.
  mainViewer->Refresh(false);
  previewViewer->Refresh(false);

  // The hardware keys act on release, one step per press.
  bool& down = keyHeld[0];
  bool& up = keyHeld[1];
  bool& del = keyHeld[2];
  // One branch runs per tick. A tick that sees the key down sets its flag; the first tick after
  // release clears it and runs the button once, however long the key was held.
  if (wxGetKeyState(WXK_DOWN)) {
    down = true;
  } else if (down) {
    down = false;
    RunButton(newerButton);
  } else if (wxGetKeyState(WXK_UP)) {
    up = true;
  } else if (up) {
    up = false;
    RunButton(olderButton);
  } else if (wxGetKeyState(WXK_DELETE)) {
    del = true;
  } else if (del) {
    del = false;
    RunButton(deleteButton);
  }

  // A staged download for a web client that watches the screen holds Save
  // back until it ends.
  const bool save = !KMWeb::remoteViewActive.load() || KMWeb::CanStageDownload();
  // Enable is called only on a change, which spares the button a needless update on every tick.
  if (saveButton->IsEnabled() != save) saveButton->Enable(save);

  const bool print = KMHwIF::IsPrintReady() && KMUSB::IsPrinterPresent();
  if (printButton->IsEnabled() != print) printButton->Enable(print);

  // Succeeds once per finished zoom request, since the state returns to 0 in the same step.
  int shown = 2;
  if (g_iDigitalZoomState.compare_exchange_strong(shown, 0)) {
    UpdateScrollBars();
    PlaceAnnotationBoxes();
  }
}

// ---- Actions ----------------------------------------------------------------

void KMPanelImage::StepRecord(int direction) {
  // Comes before the move, because levels and picture still belong to the record being left.
  SavePreviewJpeg();
  {
    AutoMutex store(ImageStoreMutex());
    KMImageList& list = ImageList();
    KMImageList::iterator& it = g_itCurrentImage();
    // Forward means older. The test against end() comes first because std::next must not be
    // applied to end() when the library is empty; at either end the same record is loaded again.
    if (direction > 0 && it != list.end() && std::next(it) != list.end()) ++it;
    if (direction < 0 && it != list.begin()) --it;
  }
  LoadCurrentImage();
  mainViewer->ClearAnnotations();
  // Annotation mode stays on across the steps.
  mainViewer->SetAnnotationMode(g_bAnnotationMode);
}

void KMPanelImage::Print() {
  if (!KMUSB::IsPrinterPresent()) {
    ShowMessageOK(this, NoPrinterNotice);
    return;
  }
  KMCaptureRecord record;
  {
    AutoMutex store(ImageStoreMutex());
    const KMCaptureRecord* current = CurrentRecord();
    if (!current) return;
    record = *current;
  }
  const PrintTexts texts = MakePrintTexts(record, g_bInfo);
  const wxContrastAdj* contrast = contrastPanel->contrastAdj;
  {
    AutoMutex lock(renderMutex);
    // Maps from the source and not from the display, with the levels and inversion now in force,
    // so the print is grey and ignores the zoom.
    if (!MapMonoToGray(sourceImage, mappedImage, contrast->invert, contrast->GetLower(),
                       contrast->GetUpper())) {
      mappedImage.Destroy();
    }
  }
  if (!KMHwIF::ComposePrintImage(mappedImage, texts.exposure, texts.date, texts.name)) {
    ShowMessageOK(this, NoPrinterNotice);
    return;
  }
  KMDialogPrinter printer(this, PrintDialogPosition, PrintDialogSize);
  printer.ShowModal();
}

void KMPanelImage::DeleteAll() {
  if (ShowMessageYesNo(this, Lang(&KMLang::GetKMDMsg_DeleteImage), false) != wxID_YES) return;
  {
    // The inner block destroys the dialog before the panel is switched.
    KMDialogClrImg clear(this);
    clear.ShowModal();
  }
  ShowPanel(PANEL_CAPTURE);
}

void KMPanelImage::Save() {
  wxString chosen;
  if (!ChooseFolder(this, chosen)) return;
  // Save writes into the folder itself: a trailing separator goes.
  UsbExportFolder() = ExportFolderOf(chosen);
  g_strDirectory() = chosen;
  StoreContrastInRecord();
  // Takes over text still being typed in a box, so it has to run before the publishing that copies
  // the viewer's slots.
  mainViewer->CommitAnnotations();
  PublishAnnotations();
  {
    // Held for the marking only and released before the mount and the modal dialog, both of which
    // can take long.
    AutoMutex store(ImageStoreMutex());
    KMCaptureRecord* record = CurrentRecord();
    if (!record) return;
    if (gPanelThumbnail) gPanelThumbnail->selection = g_itCurrentImage();
    record->selected = 1;
  }
  if (!KMHwIF::MountUsb()) {
    ShowMessageOK(this, InsertUsbNotice);
    return;
  }
  {
    // The dialog is gone at the end of this block, before the storage it wrote to is unmounted.
    KMDialogExpImg exportDialog(this, true);
    exportDialog.ShowModal();
  }
  KMHwIF::UnmountUsb();
}

void KMPanelImage::Rename() {
  wxString name;
  {
    AutoMutex store(ImageStoreMutex());
    const KMCaptureRecord* record = CurrentRecord();
    if (!record) return;
    name = record->name;
  }
  wxString typed;
  {
    KMDialogSaveReagentName dialog(this, name);
    if (dialog.ShowModal() != wxID_OK) return;
    typed = dialog.nameField->GetValue();
  }
  if (typed == name) return;
  {
    // The record is looked up again because the lock was free while the dialog was open and the
    // library may have changed.
    AutoMutex store(ImageStoreMutex());
    KMCaptureRecord* record = CurrentRecord();
    if (!record) return;
    // Only the name changes: the record's files keep theirs.
    record->name = typed;
  }
  // Writes the new name to the record's XML by way of StoreDisplaySettings; the reload then renews
  // the caption and the preview label.
  SavePreviewJpeg();
  LoadCurrentImage();
}

void KMPanelImage::Export() {
  wxString chosen;
  if (!ChooseFolder(this, chosen)) return;
  // The export keeps the folder as chosen, a trailing separator included.
  UsbExportFolder() = chosen;
  g_strDirectory() = chosen;
  // Nothing is exported yet: the thumbnail panel opens in export mode for the choice of pictures.
  mainViewer->ClearAnnotations();
  OpenThumbnails(THUMB_EXPORT, Lang(&KMLang::GetBase_OK));
}

void KMPanelImage::OpenThumbnails(int mode, const wxString& okLabel) {
  if (gPanelThumbnail) {
    // Label and mode are set before the switch, so that the panel already has them when it is
    // shown.
    gPanelThumbnail->okButton->SetLabel(okLabel);
    gPanelThumbnail->mode = mode;
  }
  ShowPanel(PANEL_THUMBNAIL);
}

void KMPanelImage::OnButton(wxCommandEvent& event) {
  const wxObject* from = event.GetEventObject();
  if (from == closeButton) {
    ShowPanel(PANEL_CAPTURE);
  } else if (from == invertButton) {
    // Only the flag changes here; the render thread sees it as a changed input and draws the
    // picture again.
    contrastPanel->contrastAdj->invert = invertButton->GetValue();
  } else if (from == olderButton) {
    // +1 leads towards the end of the list, where the older records are.
    StepRecord(+1);
  } else if (from == newerButton) {
    StepRecord(-1);
  } else if (from == exportButton) {
    Export();
  } else if (from == deleteButton) {
    // Deletes nothing itself; the pictures are picked on the thumbnail panel in delete mode.
    OpenThumbnails(THUMB_DELETE, Lang(&KMLang::GetBase_OK));
  } else if (from == previewViewer) {
    OpenThumbnails(THUMB_VIEW, Lang(&KMLang::GetImageView_View));
  } else if (from == deleteAllButton) {
    DeleteAll();
  } else if (from == saveButton) {
    Save();
  } else if (from == renameButton) {
    Rename();
  } else if (from == printButton) {
    Print();
  } else if (from == zoomOutButton) {
    ZoomOut();
  } else if (from == zoomInButton) {
    ZoomIn();
  } else if (from == annotateButton) {
    ToggleAnnotations();
  }
}

}  // namespace km
