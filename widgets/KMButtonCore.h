// What the kit's three image buttons (wxButtonFix, wxButtonFixPie,
// wxButtonFix1) share: their modes, state, label and colours, the press and
// release table, and the placing of image and label lines.
#pragma once

#include <vector>

#include <wx/arrstr.h>
#include <wx/dc.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/panel.h>
#include <wx/string.h>

#include "widgets/KMLabelLines.h"
#include "widgets/KMWidgetKit.h"

namespace km {

enum ButtonMode : int {
  // The button looks pressed while held and clicks on release.
  BUTTON_MODE_PUSH = 0,
  // Each press flips the value and clicks at once.
  BUTTON_MODE_TOGGLE = 1,
  // Each press sets the value and clicks at once; the owner clears the
  // other buttons of the group.
  BUTTON_MODE_RADIO = 2,
};

// Minimum width of a button that chooses its own width.
constexpr int ButtonMinAutoWidth = 84;
// Where the lines of a left-aligned label start.
constexpr int ButtonLeftTextX = 22;

// The abstract base of wxButtonFix and wxButtonFixPie: a plain panel named
// "panel" with the label setter and SetValue left to the button.
class wxButtonBaseFix : public wxPanel {
 public:
  wxButtonBaseFix(wxWindow* parent, int id, const wxPoint& position, const wxSize& size,
                  long style);
  void SetLabel(const wxString& text) override = 0;
  virtual void SetValue(bool value) = 0;
};

// The colours a button starts from, each pair released then pressed.
struct ButtonColourSet {
  KitColourPair text, fill, disabledText, disabledFill, border, disabledBorder;
};

constexpr ButtonColourSet StandardButtonColours{
    ButtonTextColours,         ButtonFillColours,   ButtonDisabledTextColours,
    ButtonDisabledFillColours, ButtonBorderColours, ButtonDisabledBorderColours};

// Where a button draws its bitmap and label lines.
struct ButtonPlacement {
  bool drawBitmap = false;
  wxPoint bitmapAt;
  std::vector<wxPoint> lineAt;
};

// Content of an outlined button (wxButtonFix, wxButtonFix1). hasImage: the
// normal bitmap exists; stateBitmap: size of the bitmap of the state drawn,
// (0, 0) when that state has none; hasLabel: the label text is not empty.
ButtonPlacement PlaceOutlinedContent(const wxSize& control, int borderWidth, bool hasImage,
                                     const wxSize& stateBitmap, bool hasLabel,
                                     const wxSize& textSize,
                                     const std::vector<wxSize>& lineSizes,
                                     LineAlign labelOnlyAlign, bool leftAlignText);

// Content of a picture button: the bitmap centred, every line centred on
// its own width over it.
ButtonPlacement PlacePieContent(const wxSize& control, bool hasImage, const wxSize& stateBitmap,
                                const wxSize& textSize, const std::vector<wxSize>& lineSizes);

// The size a button takes: each dimension given as -1 is computed from
// 2 x borderWidth plus image and text (added in both directions), the width
// at least ButtonMinAutoWidth; image (0, 0) when there is none.
wxSize AutoButtonSize(const wxSize& given, int borderWidth, const wxSize& image, bool hasLabel,
                      const wxSize& textSize);

// The state, label and mouse behaviour of an image button, attached to its
// window. Members keep the names the screens use.
class ButtonCore {
 public:
  ButtonCore(const ButtonCore&) = delete;
  ButtonCore& operator=(const ButtonCore&) = delete;

  BitmapPair bitmaps;          // normal and down image; empty until loaded
  BitmapPair disabledBitmaps;  // shown while disabled
  ColourPair textColours;
  ColourPair fillColours;
  ColourPair disabledTextColours;
  ColourPair disabledFillColours;
  bool captured = false;  // the button holds the mouse capture
  bool pressed = false;   // drawn pressed; the value of a toggle or radio button
  wxString label;
  wxArrayString lines;
  wxSize textSize{0, 0};  // widest line, sum of the line heights
  int buttonMode = BUTTON_MODE_PUSH;
  bool leftAlignText = false;

  bool GetValue() const { return pressed; }
  // Releases a capture the button holds; stores the mode; repaints. The
  // pressed look stays.
  void SetButtonMode(int mode);
  // Paints the whole control.
  virtual void Draw(wxDC& dc) = 0;

 protected:
  ButtonCore(wxWindow* window, const ButtonColourSet& colours);
  virtual ~ButtonCore();

  wxWindow* Window() const { return m_window; }
  // The label setter: an equal text changes nothing; otherwise the text is
  // stored, split and measured, and the button repaints.
  void ChangeLabel(const wxString& text);
  // Splits and measures the stored label with the window's current font.
  void Remeasure();
  void Repaint() { m_window->Refresh(true); }
  // Sizes the control to its normal bitmap (picture-only forms).
  void FitToNormalBitmap();
  // The picture-only form with a value and a mode: both set directly, the
  // control sized to its normal bitmap.
  void StartPictureOnly(bool value, int mode);
  // Called on a push-mode release that clicks, before the click is posted.
  virtual void BeforePushClick() {}

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnEnter(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void Click();
  // Gives up the mouse capture when the button holds it.
  void ReleaseHeldCapture();

  wxWindow* m_window;
};

// A button with an outline: wxButtonFix and wxButtonFix1.
class OutlinedButtonCore : public ButtonCore {
 public:
  ColourPair borderColours;
  ColourPair disabledBorderColours;
  int borderWidth = 3;

  void Draw(wxDC& dc) override;
  // Exchanges the released and pressed entries of every colour pair and
  // both bitmap pairs, then repaints.
  void SwapPressedLook();

 protected:
  OutlinedButtonCore(wxWindow* window, const ButtonColourSet& colours, LineAlign labelOnlyAlign);
  // Loads the normal (state 0) and down (state 1) picture: masked with the
  // transparent colour, the disabled copy faded with the white rules. A
  // missing picture leaves that state as it was.
  void LoadButtonImages(const wxString& normalImageName, const wxString& downImageName);
  // Sizes the control for the dimensions given as -1.
  void ApplyAutoSize(const wxSize& given);

 private:
  LineAlign m_labelOnlyAlign;
};

// The toolkit's virtuals every image button overrides the same way, over
// the window base and the button core.
template <class WindowBase, class Core>
class KitButton : public WindowBase, public Core {
 public:
  // Stores the text and repaints; an equal text changes nothing.
  void SetLabel(const wxString& text) override { Core::ChangeLabel(text); }
  wxString GetLabel() const override { return Core::label; }
  // The toolkit's font change, then the label measured again.
  bool SetFont(const wxFont& font) override {
    WindowBase::SetFont(font);
    Core::Remeasure();
    Core::Repaint();
    return true;
  }
  // Only the released text colour changes; the toolkit's colour stays.
  bool SetForegroundColour(const wxColour& colour) override {
    Core::textColours.released = colour;
    Core::Repaint();
    return true;
  }
  // Only the released fill colour changes.
  bool SetBackgroundColour(const wxColour& colour) override {
    Core::fillColours.released = colour;
    Core::Repaint();
    return true;
  }
  bool Enable(bool enable = true) override {
    WindowBase::Enable(enable);
    Core::Repaint();
    return true;
  }

 protected:
  template <class... CoreArgs>
  KitButton(wxWindow* parent, int id, const wxPoint& position, const wxSize& size,
            CoreArgs&&... coreArgs)
      : WindowBase(parent, id, position, size, 0),
        Core(static_cast<wxWindow*>(this), std::forward<CoreArgs>(coreArgs)...) {}
};

}  // namespace km
