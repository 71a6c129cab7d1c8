// The check box and the radio button: pictures, sizes, the value rules, the
// events a press posts and what each draws.
#include <gtest/gtest.h>

#include <filesystem>

#include "ControlsTestSupport.h"
#include "widgets/KMLabelLines.h"
#include "widgets/wxCheckBoxFix.h"
#include "widgets/wxRadioButtonFix.h"

namespace km {
namespace test {
namespace {

constexpr Rgb Unchecked{200, 0, 0};
constexpr Rgb Checked{0, 0, 200};
const wxColour Field(10, 200, 10);  // the test panel's background

// The value each event's sender has when the receiver handles it.
template <class Control>
class ValueRecorder {
 public:
  ValueRecorder(wxWindow& receiver, wxEventType type) : m_receiver(receiver), m_type(type) {
    m_receiver.Bind(wxEventTypeTag<wxCommandEvent>(m_type), &ValueRecorder::OnEvent, this);
  }
  ~ValueRecorder() {
    m_receiver.Unbind(wxEventTypeTag<wxCommandEvent>(m_type), &ValueRecorder::OnEvent, this);
  }
  struct Entry {
    int id;
    wxObject* object;
    bool value;
  };
  std::vector<Entry> entries;

 private:
  void OnEvent(wxCommandEvent& event) {
    const auto* control = dynamic_cast<const Control*>(event.GetEventObject());
    entries.push_back({event.GetId(), event.GetEventObject(), control && control->GetValue()});
  }
  wxWindow& m_receiver;
  wxEventType m_type;
};

// Box pictures with a transparent corner, so that the mask shows.
wxImage BoxPicture(int side, const Rgb& colour) {
  wxImage image = SolidImage(side, side, colour.r, colour.g, colour.b);
  image.FillRect(wxRect(0, 0, side / 4, side / 4), 0, 64, 0);
  return image;
}

class TwoStateTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    WritePicture("CheckNormal", BoxPicture(40, Unchecked));
    WritePicture("CheckDown", BoxPicture(40, Checked));
    WritePicture("RadioNormal", BoxPicture(24, Unchecked));
    WritePicture("RadioDown", BoxPicture(24, Checked));
  }
  static wxSize OneLine(const wxFont& font, const wxString& text) {
    wxArrayString line;
    line.push_back(text);
    return MeasureLines(font, line);
  }
};

TEST_F(TwoStateTest, CheckBoxPicturesFontAndSize) {
  auto* box = new wxCheckBoxFix(Panel(), 55, "Day group", wxPoint(5, 5), 18);
  EXPECT_EQ(box->GetName(), "panel");
  EXPECT_EQ(box->GetFont().GetFaceName(), "Liberation Sans");
  EXPECT_EQ(box->GetFont().GetPointSize(), 18);
  EXPECT_EQ(box->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(FromColour(box->GetForegroundColour()), (Rgb{21, 27, 78}));
  EXPECT_EQ(box->GetBackgroundColour(), Panel()->GetBackgroundColour());
  // Both pictures at the point size.
  EXPECT_EQ(BitmapSize(box->bitmaps.released), wxSize(18, 18));
  EXPECT_EQ(BitmapSize(box->bitmaps.pressed), wxSize(18, 18));
  EXPECT_EQ(BitmapSize(box->greyBitmaps.pressed), wxSize(18, 18));
  const wxSize text = OneLine(box->GetFont(), "Day group");
  EXPECT_EQ(box->textSize, text);
  // Box, half the point size, label; the taller of box and label.
  EXPECT_EQ(box->GetSize(), wxSize(18 + text.x + 9, std::max(18, text.y)));
  EXPECT_FALSE(box->checked);
  EXPECT_FALSE(box->assigned);
  EXPECT_EQ(box->dayGroup, nullptr);
  EXPECT_TRUE(box->showBox);

  // A new label and size.
  box->SetLabelAndFontSize("", 30);
  EXPECT_EQ(box->fontSize, 30);
  EXPECT_EQ(BitmapSize(box->bitmaps.released), wxSize(30, 30));
  EXPECT_EQ(box->textSize, wxSize(0, 0));
  EXPECT_EQ(box->GetSize(), wxSize(30 + 15, 30));
}

TEST_F(TwoStateTest, CheckBoxPressesPostIdZeroWithTheBoxAsObject) {
  auto* first = new wxCheckBoxFix(Panel(), 55, "A", wxPoint(5, 5), 18);
  auto* second = new wxCheckBoxFix(Panel(), 56, "B", wxPoint(5, 40), 18);
  ValueRecorder<wxCheckBoxFix> events(*Panel(), wxEVT_CHECKBOX);
  SendMouse(*first, wxEVT_LEFT_DOWN);
  // Queued, not yet handled.
  EXPECT_TRUE(events.entries.empty());
  FlushQueuedEvents();
  SendMouse(*first, wxEVT_LEFT_UP);
  SendMouse(*second, wxEVT_LEFT_DOWN);
  FlushQueuedEvents();
  // The second of two quick presses arrives as a double click.
  SendMouse(*first, wxEVT_LEFT_DCLICK);
  FlushQueuedEvents();
  ASSERT_EQ(events.entries.size(), 3u);
  for (const auto& e : events.entries) EXPECT_EQ(e.id, 0);
  EXPECT_EQ(events.entries[0].object, first);
  EXPECT_EQ(events.entries[1].object, second);
  EXPECT_EQ(events.entries[2].object, first);
  // The value the handler reads back is the one after the press.
  EXPECT_TRUE(events.entries[0].value);
  EXPECT_TRUE(events.entries[1].value);
  EXPECT_FALSE(events.entries[2].value);
  EXPECT_FALSE(first->GetValue());
  EXPECT_TRUE(second->GetValue());

  // A disabled box ignores presses.
  second->Enable(false);
  SendMouse(*second, wxEVT_LEFT_DOWN);
  FlushQueuedEvents();
  EXPECT_EQ(events.entries.size(), 3u);
  EXPECT_TRUE(second->GetValue());
}

TEST_F(TwoStateTest, ValueRulesAndRepaints) {
  auto* box = new Counting<wxCheckBoxFix>(Panel(), 1, "x", wxPoint(5, 5), 18);
  ValueRecorder<wxCheckBoxFix> checks(*Panel(), wxEVT_CHECKBOX);
  box->refreshes = 0;
  box->SetValue(false);
  EXPECT_EQ(box->refreshes, 0);
  box->SetValue(true);
  EXPECT_EQ(box->refreshes, 1);
  EXPECT_TRUE(box->GetValue());
  // Enable repaints and answers the toolkit's result.
  EXPECT_TRUE(box->Enable(false));
  EXPECT_FALSE(box->Enable(false));
  EXPECT_EQ(box->refreshes, 3);

  auto* radio = new Counting<wxRadioButtonFix>(Panel(), 77, "Log", wxPoint(5, 60));
  ValueRecorder<wxRadioButtonFix> selections(*Panel(), wxEVT_RADIOBUTTON);
  radio->refreshes = 0;
  radio->SetValue(false);  // unchanged, still repainted
  EXPECT_EQ(radio->refreshes, 1);
  SendMouse(*radio, wxEVT_LEFT_DOWN);
  SendMouse(*radio, wxEVT_LEFT_DOWN);  // pressing a selected button posts again
  FlushQueuedEvents();
  ASSERT_EQ(selections.entries.size(), 2u);
  for (const auto& e : selections.entries) {
    EXPECT_EQ(e.id, 77);
    EXPECT_EQ(e.object, radio);
    EXPECT_TRUE(e.value);
  }
  radio->SetValue(false);
  FlushQueuedEvents();
  EXPECT_FALSE(radio->GetValue());
  EXPECT_EQ(selections.entries.size(), 2u);
  EXPECT_TRUE(checks.entries.empty());
}

TEST_F(TwoStateTest, CheckBoxDrawsPictureOfItsValueAndLabel) {
  auto* box = new wxCheckBoxFix(Panel(), 1, "Label", wxPoint(5, 5), 18);
  const int h = box->GetClientSize().y;
  const int boxTop = (h - 18) / 2;
  const int textX = 18 + 9;
  struct Look {
    bool value, enabled, showBox;
  };
  const Look looks[] = {{false, true, true}, {true, true, true}, {true, false, true},
                        {false, false, true}, {true, true, false}};
  for (const Look& look : looks) {
    box->SetValue(look.value);
    box->Enable(look.enabled);
    box->showBox = look.showBox;
    const ::wxImage drawn = RenderOver(*box, Field);
    const Rgb colour = look.value ? Checked : Unchecked;
    // The grey copy of the picture while disabled.
    const int grey = int(colour.r * 0.299 + colour.g * 0.587 + colour.b * 0.114 + 0.5);
    const Rgb expected = !look.showBox ? FromColour(Field)
                         : look.enabled ? colour
                                        : Rgb{grey, grey, grey};
    EXPECT_EQ(PixelAt(drawn, 12, boxTop + 12), expected) << look.value << look.enabled;
    // The transparent corner shows the background.
    EXPECT_EQ(PixelAt(drawn, 1, boxTop + 1), FromColour(Field));
    // The label in the kit's text colour, after the box and half the size.
    const wxRect ink = InkBounds(drawn, wxRect(18, 0, drawn.GetWidth() - 18, h), FromColour(Field));
    ASSERT_GT(ink.width, 0);
    EXPECT_GE(ink.x, textX);
    EXPECT_LE(ink.x, textX + 3);
    EXPECT_EQ(InkBounds(drawn, wxRect(0, 0, 18, h), FromColour(Field)).width,
              look.showBox ? 18 : 0);
  }
}

TEST_F(TwoStateTest, RadioButtonPicturesAtTheirSizeThroughTheDoubledSeparator) {
  auto* radio = new wxRadioButtonFix(Panel(), 3, "Linear", wxPoint(5, 5));
  EXPECT_EQ(radio->GetFont().GetPointSize(), 14);
  EXPECT_EQ(radio->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(BitmapSize(radio->bitmaps.released), wxSize(24, 24));
  EXPECT_EQ(BitmapSize(radio->bitmaps.pressed), wxSize(24, 24));
  const wxSize text = OneLine(radio->GetFont(), "Linear");
  EXPECT_EQ(radio->GetSize(), wxSize(24 + text.x + 7, std::max(24, text.y)));
  radio->SetValue(true);
  const int top = (radio->GetClientSize().y - 24) / 2;
  const ::wxImage drawn = RenderOver(*radio, Field);
  EXPECT_EQ(PixelAt(drawn, 12, top + 12), Checked);
  const wxRect ink = InkBounds(drawn, wxRect(24, 0, drawn.GetWidth() - 24, drawn.GetHeight()),
                               FromColour(Field));
  EXPECT_GE(ink.x, 24 + 7);
}

TEST_F(TwoStateTest, MissingPicturesGoThroughOneImageObject) {
  // No picture for true: the checked box repeats the unchecked one.
  std::filesystem::remove("res/pie/CheckDown.tif");
  {
    ToolkitLogCapture toolkitLog;
    auto* box = new wxCheckBoxFix(Panel(), 1, "x", wxPoint(5, 5), 20);
    EXPECT_TRUE(toolkitLog.Contains("CheckDown.tif")) << "the container reports the missing file";
    box->SetValue(true);
    const ::wxImage drawn = RenderOver(*box, Field);
    EXPECT_EQ(PixelAt(drawn, 12, (box->GetClientSize().y - 20) / 2 + 12), Unchecked);
  }
  // No picture for false: no unchecked picture, the label moves to half the
  // size, the checked picture is still drawn at x 0.
  std::filesystem::remove("res/pie/CheckNormal.tif");
  WritePicture("CheckDown", BoxPicture(40, Checked));
  ToolkitLogCapture toolkitLog;
  auto* box = new wxCheckBoxFix(Panel(), 1, "x", wxPoint(5, 40), 20);
  EXPECT_FALSE(box->bitmaps.released.IsOk());
  EXPECT_EQ(BitmapSize(box->bitmaps.pressed), wxSize(20, 20));
  EXPECT_EQ(box->GetSize().x, box->textSize.x + 10);
  box->SetValue(false);
  const ::wxImage unchecked = RenderOver(*box, Field);
  EXPECT_EQ(InkBounds(unchecked, wxRect(0, 0, 10, unchecked.GetHeight()), FromColour(Field)).width,
            0);
  box->SetValue(true);
  const ::wxImage checked = RenderOver(*box, Field);
  EXPECT_EQ(PixelAt(checked, 6, (box->GetClientSize().y - 20) / 2 + 6), Checked);
}

}  // namespace
}  // namespace test
}  // namespace km
