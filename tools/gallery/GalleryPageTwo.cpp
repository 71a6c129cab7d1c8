// The gallery's second page: the kit's two-state controls, sliders,
// histogram and contrast controls, image viewer and lists.
#include <chrono>
#include <cstdint>
#include <thread>

#include <wx/panel.h>

#include "image/image.h"
#include "tools/gallery/Gallery.h"
#include "widgets/wxCheckBoxFix.h"
#include "widgets/wxContrastAdj.h"
#include "widgets/wxContrastPanelAdv.h"
#include "widgets/wxImageViewer.h"
#include "widgets/wxListBoxFix.h"
#include "widgets/wxRadioButtonFix.h"
#include "widgets/wxSliderFix.h"

namespace km {

namespace {

const wxColour PageBackground(200, 204, 208);

// A mono 16-bit picture like a capture: a dark, slightly noisy background,
// a band of bright lanes and a brighter spot, so that the histogram has
// two peaks and a tail.
wxImage SampleCapture(int width, int height) {
  wxImage image(width, height, false, 1, 16);
  uint32_t noise = 12345;
  unsigned char* out = image.GetData();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      int v = 6000 + int((noise >> 16) % 1500);
      if (y > height / 3 && y < height / 2 && (x / 20) % 2) v = 30000 + int((noise >> 8) % 6000);
      if ((x - width * 3 / 4) * (x - width * 3 / 4) + (y - height * 3 / 4) * (y - height * 3 / 4) <
          100) {
        v = 60000;
      }
      out[2 * (int64_t(y) * width + x)] = uint8_t(v);
      out[2 * (int64_t(y) * width + x) + 1] = uint8_t(v >> 8);
    }
  }
  return image;
}

// A colour picture for the viewer: horizontal colour bands over a grey
// ramp.
wxImage SamplePicture(int width, int height) {
  wxImage image(width, height, false, 3, 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char grey = uint8_t(255 * x / (width - 1));
      const int band = y * 4 / height;
      image.SetRGB(x, y, band == 1 ? 220 : grey, band == 2 ? 200 : grey, band == 3 ? 230 : grey);
    }
  }
  return image;
}

// The worker's first pass, waited for (at most two seconds), and its plot
// shown: the page is complete when it appears.
void ShowHistogramNow(wxContrastAdj* adj) {
  const uint64_t ticket = adj->RequestPass();
  for (int waited = 0; waited < 2000 && !adj->PassDone(ticket); waited += 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  wxTimerEvent tick(adj->repaintTimer);
  adj->OnTimer(tick);
}

}  // namespace

std::vector<GalleryItem> BuildGalleryPageTwo(wxWindow* parent) {
  auto* panel = new wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(GalleryWidth, GalleryHeight),
                            0, "panel");
  panel->SetBackgroundColour(PageBackground);
  std::vector<GalleryItem> items;
  auto add = [&](const std::string& name, wxWindow* control) { items.push_back({name, control}); };

  // Check boxes and radio buttons: off, on, disabled off, disabled on.
  const struct {
    const char* name;
    bool value, enabled;
  } looks[] = {{"off", false, true}, {"on", true, true}, {"disabled off", false, false},
               {"disabled on", true, false}};
  int x = 10;
  for (const auto& look : looks) {
    auto* box = new wxCheckBoxFix(panel, -1, "Day group", wxPoint(x, 10), 18);
    box->SetValue(look.value);
    box->Enable(look.enabled);
    add(std::string("check ") + look.name, box);
    auto* radio = new wxRadioButtonFix(panel, -1, "Linear", wxPoint(x, 50));
    radio->SetValue(look.value);
    radio->Enable(look.enabled);
    add(std::string("radio ") + look.name, radio);
    x += 170;
  }
  auto* noBox = new wxCheckBoxFix(panel, -1, "No box", wxPoint(x, 10), 18);
  noBox->showBox = false;
  add("check no box", noBox);

  // Sliders: the kit's colours and the contrast panel's.
  const struct {
    const char* name;
    int value;
    bool panelColours, enabled;
  } sliders[] = {{"slider 0", 0, false, true},
                 {"slider 50 panel", 50, true, true},
                 {"slider 100", 100, false, true},
                 {"slider disabled", 30, false, false}};
  x = 10;
  for (const auto& s : sliders) {
    auto* slider = new wxSliderFix(panel, -1, s.value, 0, 100, wxPoint(x, 95), wxSize(240, 40),
                                   SliderHorizontal);
    if (s.panelColours) {
      slider->thumbColour = wxColour(127, 205, 238);
      slider->SetForegroundColour(wxColour(172, 172, 172));
      slider->SetBackgroundColour(*wxWHITE);
    }
    slider->Enable(s.enabled);
    add(s.name, slider);
    x += 250;
  }

  // The image review screen's contrast panel, the full control and the
  // compact bar, all on the same picture.
  const wxImage capture = SampleCapture(712, 500);
  auto* contrast = new wxContrastPanelAdv(panel, wxPoint(10, 145), wxSize(939, 60));
  contrast->SetMode(CONTRAST_MODE_COMPACT_RAMP);
  add("contrast panel", contrast);
  auto* full = new wxContrastAdj(panel, wxPoint(10, 215), wxSize(460, 250));
  add("contrast full", full);
  auto* compact = new wxContrastAdj(panel, wxPoint(590, 475), wxSize(420, 60));
  compact->displayMode = CONTRAST_MODE_COMPACT;
  add("contrast compact", compact);
  for (wxContrastAdj* adj : {contrast->contrastAdj, full, compact}) {
    adj->SetImage(capture);
    adj->active = true;
    ShowHistogramNow(adj);
  }

  // The lens dialogs' vertical sliders.
  auto* focus = new wxSliderFix(panel, -1, 50, 0, 100, wxPoint(480, 215), wxSize(80, 240), 8);
  add("slider vertical", focus);
  auto* disabledFocus =
      new wxSliderFix(panel, -1, 50, 0, 100, wxPoint(570, 215), wxSize(80, 240), 8);
  disabledFocus->Enable(false);
  add("slider vertical disabled", disabledFocus);

  // The viewer with one annotation.
  auto* viewer = new wxImageViewer(panel, wxPoint(670, 215), wxSize(340, 250));
  viewer->SetImage(SamplePicture(300, 220));
  viewer->SetAnnotationMode(true);
  wxMouseEvent tap(wxEVT_LEFT_DOWN);
  tap.SetPosition(wxPoint(60, 40));
  viewer->GetEventHandler()->ProcessEvent(tap);
  viewer->annotationBoxes[0]->ChangeValue("Band 1");
  viewer->CommitAnnotations();
  add("viewer", viewer);

  // The lists.
  auto* pages = new wxListBox2Fix(panel, -1, wxPoint(10, 475), wxSize(300, 210));
  for (int k = 1; k <= 7; ++k) pages->Append(wxString::Format("Preset %d", k));
  pages->SetSelection(1);
  add("list pages", pages);
  auto* list = new wxListBoxFix(panel, -1, wxPoint(320, 475), wxSize(260, 210));
  for (const char* name : {"Empty", "Filter 1", "Filter 2", "Filter 3"}) list->Append(name);
  add("list", list);
  return items;
}

}  // namespace km
