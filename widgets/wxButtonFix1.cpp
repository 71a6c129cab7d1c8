/*
 * Builds a button that carries either a label or pictures, the label winning when both are given.
 * The picture-only constructors pass an empty label to the full one and then adjust the finished
 * button. The picture names are kept in either case, because the push-click hook recognises its
 * two special buttons by them.
 */
#include "widgets/wxButtonFix1.h"

namespace km {

namespace {

// Each pair holds the released colour, then the pressed one. Text and fill swap the same two
// colours, which inverts the button while it is pressed.
constexpr ButtonColourSet TextButtonColours{
    {{3, 14, 98}, {255, 255, 255}},     {{255, 255, 255}, {3, 14, 98}},
    {{128, 128, 128}, {128, 128, 128}}, {{255, 255, 255}, {255, 255, 255}},
    {{255, 255, 246}, {255, 255, 255}}, {{128, 128, 128}, {128, 128, 128}}};

}  // namespace

wxButtonFix1::wxButtonFix1(wxWindow* parent, int id, const wxString& label,
                           const wxPoint& position, const wxSize& size,
                           const wxString& normalImageName, const wxString& downImageName)
    : KitButton(parent, id, position, size, TextButtonColours, LineAlign::CentreBlock),
      normalImageName(normalImageName),
      downImageName(downImageName) {
  SetFont(MakeKitFont(KitFaceKai, 14, false, true));
  SetLabel(label);
  // With a label the given names are not loaded, so a picture can influence neither the automatic
  // size nor the drawing.
  if (label.empty()) {
    LoadButtonImages(normalImageName, downImageName);
  } else {
    LoadButtonImages(wxString(), wxString());
  }
  ApplyAutoSize(size);
}

wxButtonFix1::wxButtonFix1(wxWindow* parent, const wxString& normalImageName,
                           const wxString& downImageName, bool value, const wxPoint& position,
                           int mode)
    : wxButtonFix1(parent, -1, wxString(), position, wxDefaultSize, normalImageName,
                   downImageName) {
  StartPictureOnly(value, mode);
}

wxButtonFix1::wxButtonFix1(wxWindow* parent, const wxString& normalImageName,
                           const wxString& downImageName, const wxPoint& position)
    : wxButtonFix1(parent, -1, wxString(), position, wxDefaultSize, normalImageName,
                   downImageName) {
  FitToNormalBitmap();
}

wxButtonFix1::wxButtonFix1(wxWindow* parent, const wxString& imageName, const wxPoint& position,
                           const wxSize& size)
    : wxButtonFix1(parent, -1, wxString(), position, size, imageName, imageName) {}

void wxButtonFix1::SetValue(bool value) {
  // Stored before the mode test, so push mode keeps the value too.
  pressed = value;
  if (buttonMode != BUTTON_MODE_PUSH) Repaint();
}

void wxButtonFix1::BeforePushClick() {
  // The comparison is exact and looks at the normal picture's name alone.
  if (normalImageName == "ThumbnailAddNormal" || normalImageName == "ThumbnailSubNormal") {
    Enable(false);
  }
}

}  // namespace km
