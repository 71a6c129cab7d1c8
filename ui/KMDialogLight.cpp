/*
 * Builds a row of radio picture buttons from a list of lights and writes the pressed one's code
 * into an atomic passed in by reference. The base class does the work; the two derived dialogs
 * supply only position, size, target and lights. Codes and buttons sit in parallel vectors, so a
 * click is resolved by index.
 */
#include "ui/KMDialogLight.h"

#include "widgets/KMButtonCore.h"

namespace km {

std::atomic<int32_t> g_iRGBLight{14};
std::atomic<int32_t> g_iCyanRedLight{14};

namespace {

constexpr int ButtonSide = 85;
constexpr int ButtonY = 30;

}  // namespace

KMDialogLightChoice::KMDialogLightChoice(wxWindow* parent, const wxPoint& position,
                                         const wxSize& size, std::atomic<int32_t>& choice,
                                         std::initializer_list<Light> lights)
    : wxDialog(parent, wxID_ANY, "RGB", position, size, 0, "dialog"), m_choice(choice) {
  CentreOnParent();
  SetBackgroundColour(*wxWHITE);
  for (const Light& light : lights) {
    auto* button = new wxButtonFixPie(this, -1, light.label, wxPoint(light.x, ButtonY),
                                      wxSize(ButtonSide, ButtonSide), 14, "btn_std_normal",
                                      "btn_std_down", "btn_std_disable");
    button->SetButtonMode(BUTTON_MODE_RADIO);
    // The initial 14 matches none of the listed codes, so no button starts pressed.
    if (m_choice == light.code) button->SetValue(true);
    buttons.push_back(button);
    m_codes.push_back(light.code);
  }
  Bind(wxEVT_BUTTON, &KMDialogLightChoice::OnButton, this);
}

void KMDialogLightChoice::OnButton(wxCommandEvent& event) {
  for (size_t k = 0; k < buttons.size(); ++k) {
    if (event.GetEventObject() != buttons[k]) continue;
    // Stored before the run ends, so code after ShowModal already reads the new light.
    m_choice = m_codes[k];
    if (IsModal()) {
      EndModal(wxID_OK);
    } else {
      SetReturnCode(wxID_OK);
      Hide();
    }
    return;
  }
}

KMDialogRGB::KMDialogRGB(wxWindow* parent)
    : KMDialogLightChoice(parent, wxPoint(170, 190), wxSize(300, 145), g_iRGBLight,
                          {{"R", 10, 11}, {"G", 100, 10}, {"B", 190, 9}}) {}

KMDialogCyanRed::KMDialogCyanRed(wxWindow* parent)
    : KMDialogLightChoice(parent, wxPoint(220, 190), wxSize(200, 145), g_iCyanRedLight,
                          {{"Cyan", 10, 6}, {"Red", 100, 4}}) {}

}  // namespace km
