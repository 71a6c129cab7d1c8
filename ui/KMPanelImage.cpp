#include "ui/KMPanelImage.h"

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
#include "KMHwIFPrint.h"
#include "KMUSB.h"
#include "alg/LensCorrection.h"
#include "data/KMImageStore.h"
#include "data/KMLang.h"
#include "data/KMState.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMShellValues.h"
#include "ui/MORAY/KMMain.h"
#include "widgets/KMWidgetKit.h"

namespace km {

std::atomic<bool> g_bAnnotationMode{false};
KMPanelImage* gPanelImage = nullptr;

namespace {

const wxColour ButtonBlue(97, 128, 185);
const wxColour AnnotationOnBlue(0, 0, 128);

wxString Lang(wxString (KMLang::*getter)() const) {
  return g_pCurrentLang ? (g_pCurrentLang->*getter)() : wxString();
}

// "%02d" and friends without the process locale.
wxString Padded(int value, int digits) {
  wxString text = wxString::Format("%d", value);
  while (int(text.length()) < digits) text.Prepend("0");
  return text;
}

// Position of the record on display; end() when the library is empty. The
// caller holds the library lock.
KMCaptureRecord* CurrentRecord() {
  KMImageList& list = ImageList();
  const KMImageList::iterator it = g_itCurrentImage();
  return it == list.end() ? nullptr : *it;
}

void ShowPanel(int index) {
  if (gMainFrame) gMainFrame->ShowPanel(index);
}

}  // namespace

wxString ReviewCaption(const KMCaptureRecord& record) {
  const wxString exposure =
      IsExposureLevel(record.exptime) ? wxString(ExposureLabels[record.exptime]) : wxString();
  return record.name + "\nExposure Time: " + exposure + "\n" +
         wxString::Format("%d/%d/%d ", int(record.year), int(record.month), int(record.day)) +
         Padded(record.hour, 2) + ":" + Padded(record.minute, 2) + ":" + Padded(record.second, 2);
}

PrintTexts MakePrintTexts(const KMCaptureRecord& record, bool info) {
  PrintTexts texts;
  if (!info) return texts;
  const int ms = IsExposureLevel(record.exptime) ? ExposureTable[record.exptime] : 0;
  // ms / 1000 with three decimals, exact for whole milliseconds.
  texts.exposure = ms > 1000 ? wxString::Format("Exposure : %d.", ms / 1000) + Padded(ms % 1000, 3) +
                                   " s"
                             : wxString::Format("Exposure : %d ms", ms);
  texts.date = Padded(record.year, 4) + "/" + Padded(record.month, 2) + "/" + Padded(record.day, 2) +
               " " + Padded(record.hour, 2) + ":" + Padded(record.minute, 2) + ":" +
               Padded(record.second, 2);
  texts.name = record.name;
  return texts;
}

wxBEGIN_EVENT_TABLE(KMPanelImage, KMPanelBase)
  EVT_BUTTON(wxID_ANY, KMPanelImage::OnButton)
  EVT_COMMAND_SCROLL(wxID_ANY, KMPanelImage::OnScroll)
  EVT_TIMER(wxID_ANY, KMPanelImage::OnTimer)
wxEND_EVENT_TABLE()

KMPanelImage::KMPanelImage(wxWindow* parent) : KMPanelBase(parent) {
  gPanelImage = this;
  SetBackgroundColour(*wxBLACK);
  SetForegroundColour(*wxWHITE);

  auto button = [this](const wxString& label, const wxPoint& at, const wxSize& size) {
    auto* b = new wxButtonFix1(this, -1, label, at, size, "", "");
    b->SetBackgroundColour(ButtonBlue);
    b->SetForegroundColour(*wxWHITE);
    return b;
  };
  const wxSize small(80, 60), wide(100, 60);

  mainViewer = new wxImageViewer(this, wxPoint((939 - ViewWidth) / 2, 0), wxSize(ViewWidth, ViewHeight));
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
    bar->SetScrollbar(0, 0, 0, 1);
    bar->Disable();
  }

  captionLabel = new wxStaticTextFix(this, -1, "", wxPoint(11, 774), wxDefaultSize);
  captionLabel->SetFont(MakeKitFont(KitFaceSans, 11, false, true));

  refreshTimer.SetOwner(this);
  runState = RunRunning;
  m_start = true;
}

KMPanelImage::~KMPanelImage() {
  StopWorkers();
  refreshTimer.Stop();
  if (gPanelImage == this) gPanelImage = nullptr;
}

void KMPanelImage::StopWorkers() { StopWorker(runState); }

// ---- Entry, leave, reload -------------------------------------------------

void KMPanelImage::OnPanelEnter() {
  keyHeld.fill(false);
  refreshTimer.Start(ReviewTimerMs);
  LoadCurrentImage();
  contrastPanel->contrastAdj->active = true;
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

void KMPanelImage::RenderAndSave() {
  {
    AutoMutex lock(renderMutex);
    RenderDisplay(CurrentInputs());
    zoomedImage = displayImage.Copy();
    mainViewer->SetImage(displayImage);
    RenderPreview();
    SavePreviewJpeg();
  }
  KMState::ClearAnnotations();
}

void KMPanelImage::OnPanelLeave() {
  refreshTimer.Stop();
  contrastPanel->contrastAdj->active = false;
  g_bAnnotationMode = false;
  annotateButton->SetBackgroundColour(ButtonBlue);
  mainViewer->ClearAnnotations();
  SavePreviewJpeg();
  ResetZoom();
}

// ---- Records ----------------------------------------------------------------

wxString KMPanelImage::CurrentStem() const {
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
    record = *current;
    KMImageList& list = ImageList();
    const KMImageList::iterator it = g_itCurrentImage();
    newest = it == list.begin();
    oldest = std::next(it) == list.end();
  }
  const wxString stem = record.GetStoredFileStem();
  {
    AutoMutex lock(renderMutex);
    CurrentImageName() = stem.AfterLast('/') + "c";
    // A copy that cannot be read leaves nothing to render, so that the
    // record never takes another record's picture as its preview.
    if (!sourceImage.LoadFile(stem + "c.tif", wxBITMAP_TYPE_ANY)) sourceImage.Destroy();
    SourceChanged();
  }
  wxContrastAdj* contrast = contrastPanel->contrastAdj;
  contrast->SetImage(sourceImage);
  contrast->invert = record.invert;
  invertButton->SetValue(record.invert);
  captionLabel->SetText(ReviewCaption(record), true);
  contrast->autoLevel = record.ctauto;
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
  for (int i = 0; i < 500 && !contrast->PassDone(ticket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Lower first to the bottom, so that neither level is held by the other
  // one's old value.
  contrast->SetLower(0.0f);
  contrast->SetUpper(upper);
  contrast->SetLower(lower);
}

void KMPanelImage::SavePreviewJpeg() {
  const wxString stem = CurrentStem();
  if (stem.empty()) return;
  {
    AutoMutex lock(renderMutex);
    displayImage.SaveFile(stem + ".jpg", wxBITMAP_TYPE_JPEG);
  }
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
    copy = *record;
  }
  copy.SaveXml();
}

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
  for (size_t i = 0; i < size_t(AnnotationCount); ++i) {
    texts[i] = mainViewer->annotations[i].text;
    points[i] = mainViewer->annotations[i].position;
  }
}

// ---- Rendering --------------------------------------------------------------

bool KMPanelImage::RenderInputs::operator==(const RenderInputs& o) const {
  return generation == o.generation && lower == o.lower && upper == o.upper && gamma == o.gamma &&
         invert == o.invert && saturation == o.saturation && zoom == o.zoom &&
         originX == o.originX && originY == o.originY;
}

KMPanelImage::RenderInputs KMPanelImage::CurrentInputs() const {
  const wxContrastAdj* contrast = contrastPanel->contrastAdj;
  RenderInputs in;
  in.generation = m_sourceGeneration;
  in.lower = contrast->GetLower();
  in.upper = contrast->GetUpper();
  in.gamma = contrast->gamma;
  in.invert = contrast->invert;
  in.saturation = g_bSaturation;
  in.zoom = g_iDigitalZoom;
  in.originX = g_iZoomOriginX;
  in.originY = g_iZoomOriginY;
  return in;
}

void KMPanelImage::RenderDisplay(const RenderInputs& in) {
  bool rendered;
  if (sourceImage.IsOk() && sourceImage.GetChannels() == 1 && sourceImage.GetBits() == 16) {
    // The map and the 8-bit resample to the same size in one pass.
    rendered = MapMonoToRgbHighBytes(sourceImage, displayImage, in.invert, in.saturation,
                                     in.lower, in.upper);
  } else {
    rendered = MapMonoToRgb(sourceImage, m_temporary, in.invert, in.saturation, in.lower,
                            in.upper) &&
               displayImage.ResampleBilinear(m_temporary, m_temporary.GetWidth(),
                                             m_temporary.GetHeight(), 8);
  }
  if (!rendered) displayImage.Destroy();
  m_lastInputs = in;
  m_rendered = true;
  ++m_renderedPasses;
}

void KMPanelImage::RenderPreview() {
  if (!displayImage.IsOk() ||
      !previewImage.ResampleBilinear(displayImage, ReviewPreviewWidth, ReviewPreviewHeight, 8)) {
    previewImage.Destroy();
  }
  previewViewer->SetImage(previewImage);
}

void KMPanelImage::ThreadMain() {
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
  const bool fresh = !m_rendered || !(in == m_lastInputs);
  if (fresh) RenderDisplay(in);
  if (!displayImage.IsOk()) {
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
    g_iFrameWidth = width;
    g_iFrameHeight = height;
    if (fresh) {
      zoomedImage = displayImage.GetSubImage(wxRect(0, 0, width, height));
      ApplyDigitalZoom(zoomedImage, width, height, level);
      mainViewer->SetImage(zoomedImage);
    }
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
  const int cropWidth = factor > 1.0f ? std::max(1, int(float(width) / factor)) : width;
  const int cropHeight = factor > 1.0f ? std::max(1, int(float(height) / factor)) : height;
  // An origin from another frame size (a stale frame width) is limited into
  // this image; a scroll that came meanwhile wins.
  auto limit = [](std::atomic<int>& origin, int room) {
    int seen = origin.load();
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
  if (g_iDigitalZoom == 0) return;
  hScrollBar->SetScrollbar(g_iZoomOriginX, hScrollBar->GetThumbSize(),
                           g_iFrameWidth - g_iZoomCropWidth, 1);
  hScrollBar->Enable();
  vScrollBar->SetScrollbar(g_iZoomOriginY, vScrollBar->GetThumbSize(),
                           g_iFrameHeight - g_iZoomCropHeight, 1);
  vScrollBar->Enable();
}

void KMPanelImage::CentreZoomOrigin(int level) {
  const float factor = KMCameraIF::DigitalZoomFactor(level);
  const int width = g_iFrameWidth, height = g_iFrameHeight;
  g_iZoomOriginX = (width - int(float(width) / factor)) / 2;
  g_iZoomOriginY = (height - int(float(height) / factor)) / 2;
}

void KMPanelImage::ZoomOut() {
  const int level = --g_iDigitalZoom;
  if (level <= 0) {
    g_iDigitalZoom = 0;
    g_iZoomOriginX = 0;
    g_iZoomOriginY = 0;
    g_fDigitalZoomFactor = 0.0f;
    zoomOutButton->Disable();
    ResetScrollBar(hScrollBar);
    ResetScrollBar(vScrollBar);
    ShowAnnotationBoxes(true);
    PlaceAnnotationBoxes();
  } else {
    g_iDigitalZoomState = 1;
    CentreZoomOrigin(level);
  }
  zoomInButton->Enable();
}

void KMPanelImage::ZoomIn() {
  const int level = std::min(++g_iDigitalZoom, ReviewZoomMaxLevel);
  g_iDigitalZoom = level;
  CentreZoomOrigin(level);
  if (level >= ReviewZoomMaxLevel) zoomInButton->Disable();
  zoomOutButton->Enable();
  g_iDigitalZoomState = 1;
}

void KMPanelImage::OnScroll(wxScrollEvent& event) {
  const wxObject* from = event.GetEventObject();
  if (from == hScrollBar) g_iZoomOriginX = hScrollBar->GetThumbPosition();
  if (from == vScrollBar) g_iZoomOriginY = vScrollBar->GetThumbPosition();
  PlaceAnnotationBoxes();
}

// ---- Annotations ------------------------------------------------------------

void KMPanelImage::PlaceAnnotationBoxes() {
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
  if (!button->IsEnabled()) return;
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  OnButton(click);
}

void KMPanelImage::OnTimer(wxTimerEvent&) {
  mainViewer->Refresh(false);
  previewViewer->Refresh(false);

  // The hardware keys act on release, one step per press.
  bool& down = keyHeld[0];
  bool& up = keyHeld[1];
  bool& del = keyHeld[2];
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

  const bool print = KMHwIF::IsPrintReady() && KMUSB::IsPrinterPresent();
  if (printButton->IsEnabled() != print) printButton->Enable(print);

  int shown = 2;
  if (g_iDigitalZoomState.compare_exchange_strong(shown, 0)) {
    UpdateScrollBars();
    PlaceAnnotationBoxes();
  }
}

// ---- Actions ----------------------------------------------------------------

void KMPanelImage::StepRecord(int direction) {
  SavePreviewJpeg();
  {
    AutoMutex store(ImageStoreMutex());
    KMImageList& list = ImageList();
    KMImageList::iterator& it = g_itCurrentImage();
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
    ShowMessageOK(this, "Don't find printer!");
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
    if (!MapMonoToGray(sourceImage, mappedImage, contrast->invert, contrast->GetLower(),
                       contrast->GetUpper())) {
      mappedImage.Destroy();
    }
  }
  if (!KMHwIF::ComposePrintImage(mappedImage, texts.exposure, texts.date, texts.name)) {
    ShowMessageOK(this, "Don't find printer!");
    return;
  }
}

void KMPanelImage::DeleteAll() {
  if (ShowMessageYesNo(this, Lang(&KMLang::GetKMDMsg_DeleteImage), false) != wxID_YES) return;
  ShowPanel(PANEL_CAPTURE);
}

void KMPanelImage::OnButton(wxCommandEvent& event) {
  const wxObject* from = event.GetEventObject();
  if (from == closeButton) {
    ShowPanel(PANEL_CAPTURE);
  } else if (from == invertButton) {
    contrastPanel->contrastAdj->invert = invertButton->GetValue();
  } else if (from == olderButton) {
    StepRecord(+1);
  } else if (from == newerButton) {
    StepRecord(-1);
  } else if (from == deleteAllButton) {
    DeleteAll();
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
