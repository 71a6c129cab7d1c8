/*
 * Fills one fixed-size panel with buttons, gauges, labels, a text field and a group box at
 * hand-set pixel positions. A small builder makes each row by calling a factory once per look,
 * puts the new button into that look and records it under a readable name. Controls that don't fit
 * the four-look pattern are created singly and recorded the same way. The list handed back
 * therefore follows creation order, and the controls in it are children of the panel.
 */
#include "tools/gallery/Gallery.h"

#include <wx/panel.h>

#include "widgets/wxButtonFix.h"
#include "widgets/wxButtonFix1.h"
#include "widgets/wxButtonFixPie.h"
#include "widgets/wxGaugeFix.h"
#include "widgets/wxStaticBoxFix.h"
#include "widgets/wxStaticTextFix.h"
#include "widgets/wxTextCtrlFix.h"

namespace km {

namespace {

// Background of the gallery: a grey that none of the kit's colours is.
const wxColour GalleryBackground(200, 204, 208);

// The four looks of a button: released, pressed, disabled released,
// disabled pressed. Pressed buttons are toggle buttons set to true.
struct Look {
  // Appended to the row's name after a space, so "fix label" and "pressed" give "fix label
  // pressed".
  const char* name;
  bool pressed, enabled;
};
// The array order is the left-to-right order within each row.
constexpr Look Looks[] = {{"released", false, true},
                          {"pressed", true, true},
                          {"disabled", false, false},
                          {"disabled pressed", true, false}};

// As a template this asks nothing of a button class beyond the three calls below, so the classes
// need no common base. Toggle mode is set for all four looks, the released ones included.
template <class Button>
void ShowLook(Button* button, const Look& look) {
  button->SetButtonMode(BUTTON_MODE_TOGGLE);
  button->SetValue(look.pressed);
  button->Enable(look.enabled);
}

// Keeps plain pointers and deletes nothing: the controls belong to their parent window, so the
// items are valid as long as the panel lives.
class GalleryBuilder {
 public:
  explicit GalleryBuilder(wxWindow* panel) : m_panel(panel) {}

  // One row of the four looks of a button made by make(x, y).
  template <class Make>
  void Row(const std::string& name, int y, int step, Make make) {
    // With a step of 125 the buttons start at 10, 135, 260 and 385. A 115-pixel button then ends
    // at 500, which is why the single controls beside these rows start at 510.
    int x = 10;
    for (const Look& look : Looks) {
      // The factory has to return the concrete button type, not wxWindow*, or ShowLook could not
      // call the toggle methods.
      auto* button = make(x, y);
      ShowLook(button, look);
      Add(name + " " + look.name, button);
      x += step;
    }
  }
  void Add(const std::string& name, wxWindow* control) { m_items.push_back({name, control}); }
  wxWindow* Panel() const { return m_panel; }
  std::vector<GalleryItem> Items() const { return m_items; }

 private:
  wxWindow* m_panel;
  std::vector<GalleryItem> m_items;
};

}  // namespace

std::vector<GalleryItem> BuildGallery(wxWindow* parent) {
  // Style 0 replaces wxPanel's default style, which would include Tab traversal.
  auto* panel = new wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(GalleryWidth, GalleryHeight),
                            0, "panel");
  panel->SetBackgroundColour(GalleryBackground);
  panel->SetForegroundColour(wxColour(21, 27, 78));
  GalleryBuilder g(panel);

  // Outlined buttons: label only, picture and label, picture only.
  g.Row("fix label", 10, 125, [&](int x, int y) {
    return new wxButtonFix(panel, -1, "Apply", wxPoint(x, y), wxSize(115, 50), 14, "", "");
  });
  g.Row("fix picture", 70, 125, [&](int x, int y) {
    return new wxButtonFix(panel, -1, "Auto", wxPoint(x, y), wxSize(-1, -1), 14, "CheckNormal",
                           "CheckDown");
  });
  g.Row("fix picture only", 130, 125, [&](int x, int y) {
    return new wxButtonFix(panel, -1, "", wxPoint(x, y), wxSize(60, 50), 14, "RadioNormal",
                           "RadioDown");
  });
  auto* left = new wxButtonFix(panel, -1, "Item one\nsecond line", wxPoint(510, 10),
                               wxSize(170, 60), 14, "", "");
  left->leftAlignText = true;
  g.Add("fix left aligned", left);
  g.Add("fix two lines",
        new wxButtonFix(panel, -1, "Two\nlines centred", wxPoint(510, 80), wxSize(170, 60), 14, "", ""));

  // Text buttons.
  g.Row("text", 195, 125, [&](int x, int y) {
    return new wxButtonFix1(panel, -1, "Cancel", wxPoint(x, y), wxSize(115, 50), "", "");
  });
  auto* blue = new wxButtonFix1(panel, -1, "OK", wxPoint(510, 195), wxSize(80, 50), "", "");
  blue->SetBackgroundColour(wxColour(97, 128, 185));
  blue->SetForegroundColour(*wxWHITE);
  g.Add("text dialog colours", blue);
  g.Add("text two lines", new wxButtonFix1(panel, -1, "Delete\nall", wxPoint(600, 195),
                                           wxSize(100, 50), "", ""));

  // Picture buttons with the screens' picture sets, white labels.
  auto pieRow = [&](const std::string& name, int y, const char* label, int fontSize,
                    const std::string& set, const char* disable) {
    // The captures by reference are sound because Row calls this lambda before pieRow returns.
    g.Row(name, y, 95, [&](int x, int top) {
      auto* b = new wxButtonFixPie(panel, -1, label, wxPoint(x, top), wxSize(85, 85), fontSize,
                                   set + "_normal", set + "_down", disable);
      b->SetForegroundColour(*wxWHITE);
      return b;
    });
  };
  pieRow("pie std", 255, "Save", 14, "btn_std", "btn_std_disable");
  pieRow("pie iris", 350, "12", 24, "btn_iris", "btn_std_disable");
  pieRow("pie filter", 445, "Filter\n2", 14, "btn_f2", "btn_std_disable");
  g.Row("pie faded", 540, 95, [&](int x, int y) {
    return new wxButtonFixPie(panel, -1, "UV", wxPoint(x, y), wxSize(80, 60), 14,
                              "btn_light_sel_normal", "btn_light_sel_down", "");
  });
  // Width and height give the button's size, and the width also decides how far the next button
  // moves right.
  struct PieSet {
    const char* set;
    const char* label;
    int w, h;
    const char* disable;
  };
  // Sets drawn without a "_disable" picture of their own, such as "net" and "8bit", borrow the one
  // of "btn_std".
  const PieSet sets[] = {
      {"light_epiw", "Light", 90, 60, "btn_light_epiw_disable"},
      {"neg", "Invert", 100, 60, "btn_neg_disable"},
      {"net", "", 120, 90, "btn_std_disable"},
      {"8bit", "8 bit", 80, 60, "btn_std_disable"},
      {"16bit", "16 bit", 80, 60, "btn_std_disable"},
      {"tif", "TIFF", 80, 60, "btn_tif_disable"},
      {"jpg", "JPG", 80, 60, "btn_jpg_disable"},
      {"bmp", "BMP", 80, 60, "btn_bmp_disable"},
      {"printer", "", 85, 90, "btn_printer_disable"},
      {"focus", "30", 85, 85, "btn_std_disable"},
      {"zoom", "5", 85, 85, "btn_std_disable"},
      {"del", "", 85, 85, ""},
      {"save", "", 85, 85, ""},
  };
  // The grid starts at 400, clear of the 95-pixel rows on its left, whose last button covers 295
  // to 380.
  int x = 400, y = 255;
  for (const PieSet& s : sets) {
    // Wraps before a button would pass the 10-pixel right margin at 1014. After "tif" x is 998,
    // and 998 + 80 = 1078, so "jpg" starts the second line at (400, 350); "save" likewise starts
    // the third at y = 445. The line step of 95 leaves 5 pixels below the tallest button, 90.
    if (x + s.w > GalleryWidth - 10) x = 400, y += 95;
    auto* b = new wxButtonFixPie(panel, -1, s.label, wxPoint(x, y), wxSize(s.w, s.h), 14,
                                 std::string("btn_") + s.set + "_normal",
                                 std::string("btn_") + s.set + "_down", s.disable);
    b->SetForegroundColour(*wxWHITE);
    g.Add(std::string("pie ") + s.set, b);
    x += s.w + 8;
  }
  // The same picture serves as normal and pressed, since the icon is drawn in one version for
  // both.
  g.Add("pie date", new wxButtonFixPie(panel, -1, "", wxPoint(870, 540), wxSize(60, 90), 14,
                                       "icon_date", "icon_date", "btn_std_disable"));
  g.Add("pie time", new wxButtonFixPie(panel, -1, "", wxPoint(940, 540), wxSize(60, 90), 14,
                                       "icon_time", "icon_time", "btn_std_disable"));

  // Gauges, labels, text field, group box.
  const int values[][2] = {{0, 100}, {33, 100}, {100, 100}, {50, 0}};
  y = 615;
  x = 10;
  // Each pair is value, then range; the last one shows a gauge whose range is 0. The gauges start
  // at 10, 170, 330 and 490 and end at 640, short of the label at 660.
  for (const auto& v : values) {
    auto* gauge = new wxGaugeFix(panel, -1, v[1], wxPoint(x, y), wxSize(150, 28));
    gauge->SetValue(v[0]);
    g.Add("gauge " + std::to_string(v[0]) + " of " + std::to_string(v[1]), gauge);
    x += 160;
  }
  g.Add("label top left", new wxStaticTextFix(panel, -1, "Label from the\ntop-left corner",
                                              wxPoint(660, 615), wxSize(-1, -1)));
  auto* centred = new wxStaticTextFix(panel, "Centred\nblock", wxPoint(720, 10), wxSize(130, 60), 14);
  centred->SetBackgroundColour(*wxWHITE);
  g.Add("label centred", centred);
  g.Add("text field", new wxTextCtrlFix(panel, -1, "2017", wxPoint(720, 80), wxSize(130, -1), 0, 1,
                                        14, 2017, 9999));
  g.Add("group box", new wxStaticBoxFix(panel, -1, "Group", wxPoint(870, 10), wxSize(140, 110), 14));
  return g.Items();
}

}  // namespace km
