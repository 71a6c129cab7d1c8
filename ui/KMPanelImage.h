// The image review screen (panel 1 of the panel switch): the current record
// of the image library at display size, rendered from its reduced copy
// ("c.tif", 712 x 500 at 16 bits) with the record's display levels,
// inversion and saturation marks, with a digital zoom, annotation boxes,
// steps to the older and newer record and the actions of the screen (save,
// export, rename, print, delete). What the user sets here is written back
// into the record's XML file and baked into its preview JPEG.
//
// Rendering: a render thread maps the source into the display image every
// 100 ms while the contrast control is active, and hands the display, the
// zoomed and the preview image to the viewers under their locks; the
// screen's 100 ms timer repaints them. A pass whose inputs (source, levels,
// gamma, inversion, saturation marks, zoom level and origin) did not change
// since the last one renders nothing anew. renderMutex guards the source
// and the display images for a whole pass (the preview JPEG write included)
// and is taken before a viewer's lock; the library lock and the contrast
// control's image lock are taken alone.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <wx/event.h>
#include <wx/scrolbar.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "KMThread.h"
#include "data/KMCaptureRecord.h"
#include "image/image.h"
#include "ui/KMDialogVK.h"
#include "widgets/KMPanelBase.h"
#include "widgets/wxButtonFix.h"
#include "widgets/wxButtonFix1.h"
#include "widgets/wxButtonFixPie.h"
#include "widgets/wxContrastPanelAdv.h"
#include "widgets/wxImageViewer.h"
#include "widgets/wxStaticTextFix.h"

namespace km {

// Annotation mode of the review screen: toggled by its "ABC" button,
// cleared when the screen is left. GUI thread.
extern std::atomic<bool> g_bAnnotationMode;

// The preview of the review screen and its file.
constexpr int ReviewPreviewWidth = 76;
constexpr int ReviewPreviewHeight = 64;
// Periods of the render thread and of the screen's timer.
constexpr uint32_t ReviewRenderPeriodMs = 100;
constexpr int ReviewTimerMs = 100;
// The render thread's name in the system's thread list.
constexpr const char ReviewRenderThreadName[] = "review-render";
// The highest digital-zoom level (factor 2.8).
constexpr int ReviewZoomMaxLevel = 6;

// The caption of a record: "<name>\nExposure Time: <label>\n<y>/<m>/<d>
// <hh>:<mm>:<ss>". The name is text, never a format.
wxString ReviewCaption(const KMCaptureRecord& record);

// The three texts of a print: exposure (bottom left), date (bottom right)
// and name (top left); all empty without the information stamp.
struct PrintTexts {
  wxString exposure;
  wxString date;
  wxString name;
};
PrintTexts MakePrintTexts(const KMCaptureRecord& record, bool info);

// One render pass's images: the one-channel source mapped through the
// levels into the 8-bit three-channel display image (MapMonoToRgb, then the
// 8-bit resample to the same size; temporary holds the map's colour image
// where the two steps are not done in one), and the display image reduced
// to the preview. False, and the image without data, when there is nothing
// to render.
bool RenderReviewDisplay(const wxImage& source, bool invert, bool saturation, float lower,
                         float upper, wxImage& display, wxImage& temporary);
bool RenderReviewPreview(const wxImage& display, wxImage& preview);

class KMPanelImage : public KMPanelBase, public wxThreadAdv {
 public:
  explicit KMPanelImage(wxWindow* parent);
  // Stops the render thread and waits for its end before anything goes.
  ~KMPanelImage() override;

  void OnPanelEnter() override;
  void OnPanelLeave() override;
  // Stops and joins the render thread (the frame calls it before any panel
  // is destroyed).
  void StopWorkers() override;

  // The current record's reduced copy and display settings into the screen.
  void LoadCurrentImage();
  // The display image as the current record's preview JPEG, and the levels,
  // automatic flag and inversion in force into its XML file.
  void SavePreviewJpeg();
  // Entry's load, render and save steps (the continuous capture's refresh).
  void ReloadCurrentImage();
  // The contrast control's inversion, automatic flag and levels into the
  // current record in memory.
  void StoreContrastInRecord();
  // The main viewer's 30 annotation records into the program-wide
  // annotations that export and print burn into images.
  void PublishAnnotations();

  void ResetZoom();
  // Crops the image to its size divided by the level's factor at the zoom
  // origin (limited into the image, and stored back so that the scroll bars
  // and the boxes follow the cut) and enlarges the cut back to width x
  // height at 8 bits.
  void ApplyDigitalZoom(wxImage& image, int width, int height, int level);
  void UpdateScrollBars();
  // Moves each shown annotation box to its record's point in the view; a
  // box whose text is empty is given up.
  void PlaceAnnotationBoxes();
  void ShowAnnotationBoxes(bool show);

  void OnTimer(wxTimerEvent& event);
  void OnScroll(wxScrollEvent& event);
  void OnButton(wxCommandEvent& event);

  // The render thread.
  void ThreadMain() override;

  wxImageViewer* mainViewer;
  wxButtonFix* closeButton;
  wxButtonFix1* annotateButton;
  wxButtonFix1* zoomOutButton;
  wxButtonFix1* zoomInButton;
  wxButtonFix1* olderButton;
  wxImageViewer* previewViewer;
  wxButtonFix1* newerButton;
  wxButtonFix1* deleteAllButton;
  wxButtonFix1* exportButton;
  wxButtonFix1* deleteButton;
  wxButtonFix1* renameButton;
  wxButtonFixPie* invertButton;
  wxButtonFix1* saveButton;
  wxButtonFix1* printButton;
  wxStaticTextFix* previewLabel;
  wxContrastPanelAdv* contrastPanel;
  // Guards sourceImage while it is mapped or replaced, and the display
  // images while a pass writes them.
  RecursiveMutex renderMutex;
  // The reduced 16-bit one-channel copy of the current capture. Whoever
  // replaces it holds renderMutex and calls SourceChanged.
  wxImage sourceImage;
  // The print source: sourceImage mapped through the levels, one channel.
  wxImage mappedImage;
  // 8-bit three-channel rendering; the preview JPEG.
  wxImage displayImage;
  wxImage zoomedImage;
  wxImage previewImage;
  wxStaticTextFix* captionLabel;
  std::atomic<int32_t> runState{RunStopRequested};
  wxTimer refreshTimer;
  // Built with the screen, never shown.
  KMDialogVK keyboard;
  wxScrollBar* hScrollBar;
  wxScrollBar* vScrollBar;
  // Latches of the Down, Up and Delete keys.
  std::array<bool, 3> keyHeld{};

  // Marks sourceImage as replaced, so that the next pass renders it.
  // Caller holds renderMutex.
  void SourceChanged() { ++m_sourceGeneration; }
  // Passes that rendered anew since construction (either thread).
  uint64_t RenderedPasses() const { return m_renderedPasses.load(); }

 private:
  // What a pass renders from; equal inputs render the same images.
  struct RenderInputs {
    uint64_t generation = 0;
    float lower = 0, upper = 1, gamma = 1;
    bool invert = false, saturation = false;
    int zoom = 0, originX = 0, originY = 0;
    bool operator==(const RenderInputs& o) const;
  };
  RenderInputs CurrentInputs() const;
  // Render steps 1 and 2: sourceImage mapped into displayImage (without
  // data when there is nothing to render). Caller holds renderMutex.
  void RenderDisplay(const RenderInputs& inputs);
  // The preview of displayImage to previewViewer. Caller holds renderMutex.
  void RenderPreview();
  // The display image as the preview JPEG of the stem (renderMutex taken).
  void WritePreviewJpeg(const wxString& stem);
  // The levels, automatic flag and inversion in force into the current
  // record and its file (the library lock taken alone).
  void StoreDisplaySettings();
  // The render and save steps of entry and reload.
  void RenderAndSave();
  // One pass of the render thread.
  void RenderThreadPass();
  // The current record's stored file stem ("" with an empty library).
  wxString CurrentStem() const;
  // Sets the levels of a record stored with manual levels; the panel's Auto
  // toggle is cleared with them, so that its reset does not replace them.
  void ApplyManualLevels(float lower, float upper);
  // Steps to the newer (-1) or older (+1) record.
  void StepRecord(int direction);
  void RunButton(wxButtonFix1* button);
  void ZoomIn();
  void ZoomOut();
  void ToggleAnnotations();
  void Save();
  void Rename();
  void Print();
  void DeleteAll();
  void Export();
  // The thumbnail screen in that mode with that OK label.
  void OpenThumbnails(int mode, const wxString& okLabel);
  void ResetScrollBar(wxScrollBar* bar);
  // A centred zoom origin for the level.
  void CentreZoomOrigin(int level);

  uint64_t m_sourceGeneration = 0;  // renderMutex
  RenderInputs m_lastInputs;        // renderMutex
  bool m_rendered = false;          // renderMutex: m_lastInputs is valid
  wxImage m_temporary;              // renderMutex
  std::atomic<uint64_t> m_renderedPasses{0};

  wxDECLARE_EVENT_TABLE();
};

// The one review screen; set by its constructor.
extern KMPanelImage* gPanelImage;

}  // namespace km
