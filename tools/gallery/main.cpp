// The gallery of the touch kit in a 1024 x 700 window.
//   km_gallery [--runtime <folder>] [--page <1|2>] [--screenshot <file.tif|file.bmp>]
// --runtime: the folder holding res/pie (default: the working folder).
// --page: the first page (buttons, gauges, labels) or the second
// (two-state controls, sliders, histograms, viewer, lists); default 1.
// --screenshot: once the window is painted, saves what the screen shows of
// it and ends (exit status 1 when it cannot).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "image/image.h"
#include "image/imageinit.h"
#include "image/toolkitbridge.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/ScreenGrab.h"

namespace km {

// The gallery program (outside an anonymous namespace: the toolkit's entry
// macros give it functions of external linkage).
class GalleryApp : public wxApp {
 public:
  bool OnInit() override {
    std::string runtime;
    std::string page = "1";
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i].utf8_string();
      if (arg == "--runtime" && i + 1 < argc) {
        runtime = argv[++i].utf8_string();
      } else if (arg == "--page" && i + 1 < argc) {
        page = argv[++i].utf8_string();
      } else if (arg == "--screenshot" && i + 1 < argc) {
        m_screenshot = argv[++i].utf8_string();
      } else {
        fprintf(stderr,
                "usage: km_gallery [--runtime <folder>] [--page <1|2>] [--screenshot <file>]\n");
        return false;
      }
    }
    if (page != "1" && page != "2") {
      fprintf(stderr, "km_gallery: no page %s\n", page.c_str());
      return false;
    }
    if (!runtime.empty() && chdir(runtime.c_str()) != 0) {
      fprintf(stderr, "km_gallery: cannot change to %s\n", runtime.c_str());
      return false;
    }
    km::InitAllImageHandlers();
    m_frame = new wxFrame(nullptr, wxID_ANY, "Touch kit gallery", wxPoint(0, 0),
                          wxSize(km::GalleryWidth, km::GalleryHeight), wxDEFAULT_FRAME_STYLE);
    m_frame->SetClientSize(km::GalleryWidth, km::GalleryHeight);
    if (page == "2") {
      km::BuildGalleryPageTwo(m_frame);
    } else {
      km::BuildGallery(m_frame);
    }
    m_frame->Show();
    if (!m_screenshot.empty()) {
      // Give the window system time to map and paint the window.
      m_timer.Bind(wxEVT_TIMER, &GalleryApp::OnShot, this);
      m_timer.StartOnce(700);
    }
    return true;
  }
  int OnExit() override { return m_result; }

 private:
  void OnShot(wxTimerEvent&) {
    m_frame->Update();
    const ::wxImage shot = km::GrabScreen(
        wxRect(m_frame->ClientToScreen(wxPoint(0, 0)), m_frame->GetClientSize()));
    km::wxImage ours;
    if (!shot.IsOk() || !km::FromToolkitImage(shot, ours) ||
        !ours.SaveFile(wxString::FromUTF8(m_screenshot))) {
      fprintf(stderr, "km_gallery: cannot save %s\n", m_screenshot.c_str());
      m_result = 1;
    }
    m_frame->Destroy();
  }

  wxFrame* m_frame = nullptr;
  wxTimer m_timer;
  std::string m_screenshot;
  int m_result = 0;
};

}  // namespace km

wxIMPLEMENT_APP(km::GalleryApp);
