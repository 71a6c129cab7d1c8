/*
 * Builds the settings screen and keeps its buttons, the global settings and the clock in step.
 * Toggles and format choices write their global at once, while the settings file is written when
 * the Done or network button is pressed. OnPanelEnter reloads the settings, fills the controls and
 * starts the clock timer; OnPanelLeave derives the save type from the buttons once more and stops
 * the timer. A hidden entry area sets the system clock and the hardware clock directly as its
 * fields are edited.
 */
#include "ui/KMPanelSettings.h"

#include "KMDefine.h"
#include "KMHwIF.h"
#include "KMLog.h"
#include "KMOs.h"
#include "KMPlatform.h"
#include "data/KMLang.h"
#include "data/KMState.h"
#include "data/KMStateFile.h"
#include "ui/KMDialogAbout.h"
#include "ui/KMDialogDate.h"
#include "ui/KMDialogKit.h"
#include "ui/KMDialogList.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMShellValues.h"
#include "ui/MORAY/KMMain.h"

namespace km {

KMPanelSettings* g_pSettingsPanel = nullptr;

namespace {

// Rows are 120 high, so they start at y 0, 120, 240, 360 and 480, and their buttons sit 15 below
// the row's top. Captions are centred in the row and then raised by CaptionLift.
constexpr int RowHeight = 120;
constexpr int RowFirstX = 180;
constexpr int RowButtonY = 15;
constexpr int ButtonGap = 22;
constexpr int CaptionGap = 22;
constexpr int CaptionLift = 20;
// The manual clock entry's unit and gap.
constexpr int EntryUnit = 44;
constexpr int EntryGap = 11;
// The first year from which the Clock button is no longer offered.
constexpr int ClockButtonLastYear = 2019;

const wxColour DateButtonColour(248, 212, 0);

wxString Text(const std::string& narrow) { return wxString::FromUTF8(narrow); }

// Padding with zeros keeps the text at one width, as in 2015/07/25, so the label does not jump
// when a digit is added.
wxString DateText(const OsDateTime& now) {
  return Text(FormatCLocale("%04d/%02d/%02d", int(now.year), int(now.month), int(now.day)));
}

wxString TimeText(const OsDateTime& now) {
  return Text(FormatCLocale("%02d:%02d:%02d", int(now.hour), int(now.minute), int(now.second)));
}

wxString CorrectionLabel(bool on) { return on ? "Correction\nEnable" : "Correction\nDisable"; }

// Fill of a toggle or a choice by its state; the text stays white.
void SetStateFill(wxButtonFix1* button, bool on) {
  button->SetBackgroundColour(on ? ButtonOnFill : ButtonOffFill);
}

wxButtonFix1* TextButton(wxWindow* parent, const wxString& label, const wxPoint& position,
                         const wxSize& size) {
  return StyleDialogButton(new wxButtonFix1(parent, wxID_ANY, label, position, size, "", ""));
}

// A picture button of a row in radio mode with white text.
wxButtonFixPie* ChoiceButton(wxWindow* parent, const wxString& label, const wxPoint& position,
                             const char* set, const char* disable) {
  // The set name forms two picture names: "8bit" gives btn_8bit_normal and btn_8bit_down. The
  // disabled picture is passed in full, because the bit depth buttons use the general one.
  const wxString stem = wxString("btn_") + set;
  auto* button = new wxButtonFixPie(parent, wxID_ANY, label, position, wxSize(80, 60), 14,
                                    stem + "_normal", stem + "_down", disable);
  button->SetButtonMode(BUTTON_MODE_RADIO);
  button->SetForegroundColour(*wxWHITE);
  return button;
}

// The date and time buttons: black text (white while pressed) on yellow,
// yellow outlines.
wxButtonFix* ClockTextButton(wxWindow* parent, const wxPoint& position) {
  auto* button = new wxButtonFix(parent, wxID_ANY, wxString(), position, wxSize(180, 90), 14, "", "");
  button->textColours = ColourPair(*wxBLACK, *wxWHITE);
  button->fillColours = ColourPair(DateButtonColour, DateButtonColour);
  button->borderColours = ColourPair(DateButtonColour, DateButtonColour);
  return button;
}

// Works from the real geometry of the control before it, so changing one button's width moves
// those to its right along with it.
wxPoint NextInRow(const wxWindow* previous) {
  return wxPoint(RightEdge(previous) + ButtonGap, previous->GetPosition().y);
}

}  // namespace

wxBEGIN_EVENT_TABLE(KMPanelSettings, KMPanelBase)
  EVT_BUTTON(wxID_ANY, KMPanelSettings::OnButton)
  EVT_TIMER(wxID_ANY, KMPanelSettings::OnTimer)
  EVT_LEFT_DOWN(KMPanelSettings::OnLeftDown)
  EVT_TEXT(wxID_ANY, KMPanelSettings::OnTextChanged)
wxEND_EVENT_TABLE()

KMPanelSettings::KMPanelSettings(wxWindow* parent)
    : KMPanelBase(parent),
      clockTimer(this, wxID_ANY),
      infoOn(g_bInfo.load()),
      sleepOn(g_iSleep.load() != 0),
      correctionOn(g_bCorrection.load()) {
  // Other code can reach the screen through this pointer from here on, while the rows are still to
  // be built.
  g_pSettingsPanel = this;
  SetForegroundColour(*wxWHITE);
  SetBackgroundColour(*wxBLACK);
  // The rows come first, because the clock entry takes its position from the language and bit
  // depth buttons.
  BuildRows();
  BuildClockEntry();
  // BuildRows leaves this button hidden, and it is shown here. The clock entry stays hidden until
  // the Clock button is pressed.
  correctionButton->Show();
  ShowClockEntry(false);
}

KMPanelSettings::~KMPanelSettings() { clockTimer.Stop(); }

// The caption is made at the origin to learn its size and then moved. One of 60 x 20 in the row at
// 120 goes to x 180 - 60 - 22 = 98 and y 120 + 50 - 20 = 150.
wxStaticTextFix* KMPanelSettings::RowCaption(const wxString& text, int rowTop) {
  auto* caption = new wxStaticTextFix(this, text, wxPoint(0, 0), wxSize(-1, -1), 14);
  const wxSize size = caption->GetSize();
  caption->Move(RowFirstX - size.x - CaptionGap, rowTop + (RowHeight - size.y) / 2 - CaptionLift);
  return caption;
}

// Hidden controls still take part in the layout: the Network row keeps its height, and the date
// and time buttons decide where Done goes. Removing one of them shifts or breaks what is placed
// after it.
void KMPanelSettings::BuildRows() {
  int rowTop = 0;
  networkButton = new wxButtonFixPie(this, wxID_ANY, wxString(), wxPoint(RowFirstX, rowTop + RowButtonY),
                                     wxSize(120, 90), 14, "btn_net_normal", "btn_net_down",
                                     "btn_std_disable");
  networkButton->Hide();
  networkCaption = RowCaption("Network", rowTop);
  // Centred again without the lift the other captions have, keeping the x already worked out.
  networkCaption->Move(networkCaption->GetPosition().x,
                       rowTop + (RowHeight - networkCaption->GetSize().y) / 2);
  networkCaption->Hide();

  rowTop += RowHeight;
  RowCaption(LangText(&KMLang::GetKMSetting_BitDepth), rowTop);
  bit8Button = ChoiceButton(this, "8 bit", wxPoint(RowFirstX, rowTop + RowButtonY), "8bit", "btn_std_disable");
  bit16Button = ChoiceButton(this, "16 bit", NextInRow(bit8Button), "16bit", "btn_std_disable");

  rowTop += RowHeight;
  RowCaption(LangText(&KMLang::GetKMSetting_SaveFormat), rowTop);
  tiffButton = ChoiceButton(this, "TIFF", wxPoint(RowFirstX, rowTop + RowButtonY), "tif", "btn_tif_disable");
  jpgButton = ChoiceButton(this, "JPG", NextInRow(tiffButton), "jpg", "btn_jpg_disable");
  bmpButton = ChoiceButton(this, "BMP", NextInRow(jpgButton), "bmp", "btn_bmp_disable");

  rowTop += RowHeight;
  RowCaption(LangText(&KMLang::GetKMSetting_Others), rowTop);
  const wxSize toggleSize(100, 60);
  infoButton = TextButton(this, LangText(&KMLang::GetKMSetting_CaptureInfo),
                          wxPoint(RowFirstX, rowTop + RowButtonY), toggleSize);
  // The fill is what shows a toggle's state, so it is set from the copies the constructor took of
  // the settings.
  SetStateFill(infoButton, infoOn);
  sleepButton = TextButton(this, LangText(&KMLang::GetKMSetting_Sleep), NextInRow(infoButton), toggleSize);
  SetStateFill(sleepButton, sleepOn);
  correctionButton = TextButton(this, CorrectionLabel(correctionOn), NextInRow(sleepButton), toggleSize);
  SetStateFill(correctionButton, correctionOn);
  correctionButton->Hide();
  clockButton = TextButton(this, "Clock", NextInRow(correctionButton), toggleSize);

  rowTop += RowHeight;
  dateIcon = new wxButtonFixPie(this, wxID_ANY, wxString(), wxPoint(RowFirstX, rowTop + RowButtonY),
                                wxSize(60, 90), 14, "icon_date", "icon_date", "btn_std_disable");
  dateIcon->Hide();
  // Icon and button alternate without a gap, each starting from the right edge of the one before,
  // so the four have to be made in this order.
  dateButton = ClockTextButton(this, wxPoint(RightEdge(dateIcon) + 1, rowTop + RowButtonY));
  dateButton->Hide();
  timeIcon = new wxButtonFixPie(this, wxID_ANY, wxString(), wxPoint(RightEdge(dateButton) + 1, rowTop + RowButtonY),
                                wxSize(60, 90), 14, "icon_time", "icon_time", "btn_std_disable");
  timeIcon->Hide();
  timeButton = ClockTextButton(this, wxPoint(RightEdge(timeIcon) + 1, rowTop + RowButtonY));
  timeButton->Hide();
  // The language row covers the place of the hidden date and time row.
  RowCaption(LangText(&KMLang::GetKMSetting_Language), rowTop);
  const wxSize languageSize(110, 60);
  englishButton = TextButton(this, LangText(&KMLang::GetKMSetting_English),
                             wxPoint(RowFirstX, rowTop + RowButtonY), languageSize);
  traditionalButton = TextButton(this, LangText(&KMLang::GetKMSetting_Traditional_Chinese),
                                 NextInRow(englishButton), languageSize);
  simplifiedButton = TextButton(this, LangText(&KMLang::GetKMSetting_Simplified_Chinese),
                                NextInRow(traditionalButton), languageSize);
  // The language numbers are 0 for English, 1 for traditional and 2 for simplified Chinese, the
  // same that OnButton passes to OnLanguageButton. Any other number lights none of the three.
  SetStateFill(englishButton, g_iLang.load() == 0);
  SetStateFill(traditionalButton, g_iLang.load() == 1);
  SetStateFill(simplifiedButton, g_iLang.load() == 2);

  doneButton = TextButton(this, LangText(&KMLang::GetKMSetting_Done),
                          wxPoint(894, BottomEdge(timeButton) + 10), wxSize(80, 60));
  // 102 is the button's width of 80 plus a gap of 22, which places About to the left of Done at x
  // 792.
  aboutButton = TextButton(this, LangText(&KMLang::GetKMSetting_About),
                           wxPoint(doneButton->GetPosition().x - 102, doneButton->GetPosition().y),
                           wxSize(80, 60));
}

// Two lines of captions, fields and separators, each control placed from its left neighbour or the
// line above. The texts given here are just starting values, which OnPanelEnter replaces with the
// present date and time.
void KMPanelSettings::BuildClockEntry() {
  const wxPoint caption(RightEdge(simplifiedButton) + 110, bit16Button->GetPosition().y);
  const wxSize captionSize(320, EntryUnit);
  const wxSize separatorSize(22, EntryUnit);
  const wxSize fieldSize(EntryUnit, EntryUnit);
  auto field = [this](const char* text, const wxPoint& at, const wxSize& size) {
    return new wxTextCtrlFix(this, wxID_ANY, text, at, size, 0, 7, 14, 0, 65535);
  };
  auto label = [this](const char* text, const wxPoint& at, const wxSize& size) {
    return new wxStaticTextFix(this, -1, text, at, size);
  };

  dateCaption = label("Year        Month        Day", caption, captionSize);
  const int dateY = BottomEdge(dateCaption) + EntryGap;
  yearField = field("2015", wxPoint(caption.x - EntryGap, dateY), wxSize(66, EntryUnit));
  dateSeparators[0] = label(" /", wxPoint(RightEdge(yearField) + EntryGap, dateY + 3), separatorSize);
  monthField = field("07", wxPoint(dateSeparators[0]->GetPosition().x + EntryGap + 22, dateY), fieldSize);
  dateSeparators[1] = label(" /", wxPoint(RightEdge(monthField) + EntryGap, dateY + 3), separatorSize);
  dayField = field("25", wxPoint(dateSeparators[1]->GetPosition().x + EntryGap + 22, dateY), fieldSize);

  timeCaption = label(" Hour       Minute     Second", wxPoint(caption.x, BottomEdge(yearField) + EntryUnit),
                      captionSize);
  const int timeY = BottomEdge(timeCaption) + EntryGap;
  hourField = field("13", wxPoint(caption.x + EntryGap, timeY), fieldSize);
  timeSeparators[0] = label(" :", wxPoint(RightEdge(hourField) + EntryGap, timeY + 3), separatorSize);
  minuteField = field("00", wxPoint(timeSeparators[0]->GetPosition().x + EntryGap + 22, timeY), fieldSize);
  timeSeparators[1] = label(" :", wxPoint(RightEdge(minuteField) + EntryGap, timeY + 3), separatorSize);
  // The seconds are a label and cannot be typed; OnTextChanged takes them from the running clock.
  secondsLabel = label("16", wxPoint(timeSeparators[1]->GetPosition().x + EntryUnit, timeY), fieldSize);
}

// The twelve controls are switched together, so OnButton can ask the year field alone whether the
// entry is open. A control added to the entry must be added to this list too.
void KMPanelSettings::ShowClockEntry(bool show) {
  wxWindow* const entry[] = {yearField,          monthField,         dayField,    hourField,
                             minuteField,        secondsLabel,       dateCaption, dateSeparators[0],
                             dateSeparators[1],  timeCaption,        timeSeparators[0],
                             timeSeparators[1]};
  for (wxWindow* control : entry) control->Show(show);
}

void KMPanelSettings::OnPanelEnter() {
  // Reloading comes first because everything below reads the globals it fills.
  KMState::Load();
  infoButton->SetValue(g_bInfo.load());
  correctionButton->SetValue(g_bCorrection.load());
  sleepButton->SetValue(g_iSleep.load() != 0);

  // TIFF, JPG, BMP, 8 bit, 16 bit; JPG's and BMP's enabling.
  struct FormatRow {
    bool tiff, jpg, bmp, bit8, bit16, jpgBmpEnabled;
  };
  // The index is the save type: 0 is TIFF with 16 bit, 1 TIFF with 8 bit, 2 JPG and 3 BMP, both
  // with 8 bit. JPG and BMP are disabled in the 16 bit row. OnFormatButton and OnPanelLeave use
  // the same numbers, so a new row has to be added in all three places.
  static const FormatRow formats[] = {{true, false, false, false, true, false},
                                      {true, false, false, true, false, true},
                                      {false, true, false, true, false, true},
                                      {false, false, true, true, false, true}};
  const int32_t saveType = g_iSaveType.load();
  // A save type outside the table leaves the buttons as they were.
  if (saveType >= 0 && saveType < 4) {
    const FormatRow& row = formats[saveType];
    tiffButton->SetValue(row.tiff);
    jpgButton->SetValue(row.jpg);
    bmpButton->SetValue(row.bmp);
    bit8Button->SetValue(row.bit8);
    bit16Button->SetValue(row.bit16);
    jpgButton->Enable(row.jpgBmpEnabled);
    bmpButton->Enable(row.jpgBmpEnabled);
  }

  OsDateTime now;
  OsGetLocalTime(now);
  dateButton->SetLabel(DateText(now));
  timeButton->SetLabel(TimeText(now));
  // ChangeValue raises no text event: filling the fields sets no clock.
  yearField->ChangeValue(Text(FormatCLocale("%04d", int(now.year))));
  monthField->ChangeValue(Text(FormatCLocale("%02d", int(now.month))));
  dayField->ChangeValue(Text(FormatCLocale("%02d", int(now.day))));
  hourField->ChangeValue(Text(FormatCLocale("%02d", int(now.hour))));
  minuteField->ChangeValue(Text(FormatCLocale("%02d", int(now.minute))));
  // The seconds carry a trailing s, so 16 is shown as 16s. They are filled on entry and do not run
  // on, as the timer updates the date and time buttons only.
  secondsLabel->SetText(Text(FormatCLocale("%02ds", int(now.second))), false);

  // With the clock at 2019 the button stays, from 2020 it goes. It is not shown again later, even
  // if the clock is set back.
  if (now.year > ClockButtonLastYear) clockButton->Hide();
  // The timer runs from entering to leaving the screen, so no ticks are spent while another panel
  // is shown.
  clockTimer.Start(ClockTimerMs);
}

// The order of the tests matters: 16 bit decides alone, whatever format is pressed. With 8 bit,
// JPG gives 2 and BMP 3, and if neither is pressed the result is 1, TIFF with 8 bit. Only the
// global is set here; nothing is written to the file.
void KMPanelSettings::OnPanelLeave() {
  int32_t saveType = 1;
  if (bit16Button->GetValue()) {
    saveType = 0;
  } else if (jpgButton->GetValue()) {
    saveType = 2;
  } else if (bmpButton->GetValue()) {
    saveType = 3;
  }
  g_iSaveType.store(saveType);
  clockTimer.Stop();
}

// The entry fields are left alone on purpose of typing: refreshing them on each tick would
// overwrite a number half entered.
void KMPanelSettings::OnTimer(wxTimerEvent&) {
  OsDateTime now;
  OsGetLocalTime(now);
  dateButton->SetLabel(DateText(now));
  timeButton->SetLabel(TimeText(now));
}

// The sender is compared with each control in turn, and whatever is not recognised goes to
// OnFormatButton, which ignores senders other than its five buttons. A new button therefore needs
// a branch here to have an effect.
void KMPanelSettings::OnButton(wxCommandEvent& event) {
  wxObject* source = event.GetEventObject();
  if (source == dateButton || source == dateIcon) {
    KMDialogDate dialog(this);
    dialog.ShowModal();
  } else if (source == timeButton || source == timeIcon) {
    KMDialogTime dialog(this);
    dialog.ShowModal();
  } else if (source == infoButton) {
    infoOn = !infoOn;
    SetStateFill(infoButton, infoOn);
    g_bInfo.store(infoOn);
  } else if (source == sleepButton) {
    OnSleepButton();
  } else if (source == aboutButton) {
    KMDialogAbout dialog(this);
    dialog.ShowModal();
  } else if (source == networkButton || source == doneButton) {
    // Saving before the switch means OnPanelLeave has not run yet. That works because
    // OnFormatButton has already stored each choice in g_iSaveType.
    KMState::Save();
    if (gMainFrame) gMainFrame->ShowPanel(source == doneButton ? PANEL_CAPTURE : PANEL_NETWORK);
  } else if (source == englishButton) {
    OnLanguageButton(0);
  } else if (source == traditionalButton) {
    OnLanguageButton(1);
  } else if (source == simplifiedButton) {
    OnLanguageButton(2);
  } else if (source == clockButton) {
    // The button opens and closes the entry. Closing undoes nothing, since accepted edits have
    // already set the clock.
    ShowClockEntry(!yearField->IsShown());
  } else if (source == correctionButton) {
    correctionOn = !correctionOn;
    // The label names the state as well as the fill, so both have to change together.
    correctionButton->SetLabel(CorrectionLabel(correctionOn));
    SetStateFill(correctionButton, correctionOn);
    g_bCorrection.store(correctionOn);
  } else {
    OnFormatButton(source);
  }
}

// The pressed button of the radio group has set its own value already;
// the others follow it.
void KMPanelSettings::OnFormatButton(wxObject* source) {
  // Going to 8 bit frees JPG and BMP but keeps the chosen format. The type changes from 0 to 1
  // when TIFF is pressed; with JPG or BMP pressed it is already 2 or 3.
  if (source == bit8Button) {
    bit16Button->SetValue(false);
    jpgButton->Enable(true);
    bmpButton->Enable(true);
    if (tiffButton->GetValue()) g_iSaveType.store(1);
  } else if (source == bit16Button) {
    // 16 bit exists with TIFF only, so TIFF is forced and the other two are cleared before being
    // disabled. Otherwise a disabled button could remain pressed.
    bit8Button->SetValue(false);
    tiffButton->SetValue(true);
    jpgButton->SetValue(false);
    bmpButton->SetValue(false);
    jpgButton->Enable(false);
    bmpButton->Enable(false);
    g_iSaveType.store(0);
  } else if (source == tiffButton) {
    jpgButton->SetValue(false);
    bmpButton->SetValue(false);
    // TIFF is the one format whose type depends on the depth: 1 with 8 bit, 0 with 16 bit.
    g_iSaveType.store(bit8Button->GetValue() ? 1 : 0);
  } else if (source == jpgButton) {
    tiffButton->SetValue(false);
    bmpButton->SetValue(false);
    g_iSaveType.store(2);
  } else if (source == bmpButton) {
    tiffButton->SetValue(false);
    jpgButton->SetValue(false);
    g_iSaveType.store(3);
  }
}

// A new language applies from the next start, when the frame loads its
// texts.
void KMPanelSettings::OnLanguageButton(int lang) {
  // Pressing the current language asks nothing. For another one, neither the setting nor the fills
  // change until the message is confirmed, so a cancel needs no undo.
  if (g_iLang.load() == lang) return;
  if (ShowMessageOKCancel(this, LangText(&KMLang::GetKMDMsgOK_Setting_Reboot), false) != wxID_OK) return;
  g_iLang.store(lang);
  SetStateFill(englishButton, lang == 0);
  SetStateFill(traditionalButton, lang == 1);
  SetStateFill(simplifiedButton, lang == 2);
}

// One button both switches sleep off and asks for a time. Switching off stores 0 at once, and 0 is
// also what the constructor reads as off.
void KMPanelSettings::OnSleepButton() {
  sleepOn = !sleepOn;
  SetStateFill(sleepButton, sleepOn);
  if (!sleepOn) {
    g_iSleep.store(0);
    return;
  }
  KMDialogList list(this, LangText(&KMLang::GetKMDMsg_SleepTime));
  // The items are plain numbers because the choice is read back from its text: "10" is stored as
  // 10. None may start with 0, which would mean off. The first item is selected beforehand, so
  // closing the list untouched gives 1.
  for (const char* minutes : {"1", "2", "3", "5", "10"}) list.items.push_back(minutes);
  list.Select(0);
  list.ShowModal();
  // However the run ended, the item shown is the choice.
  g_iSleep.store(wxTextCtrlFix::LeadingNumber(list.GetItem(list.selection)));
}

// The count first has to reach FactoryTapCount, and the tap after that acts: with a count of 5 it
// would be the sixth. The counter then restarts, whether or not engineer mode lets the factory
// panel open. Taps add up without a time limit.
void KMPanelSettings::OnLeftDown(wxMouseEvent& event) {
  event.Skip();
  if (tapCount != FactoryTapCount) {
    ++tapCount;
    return;
  }
  tapCount = 0;
  if (g_bEngineerMode.load() && gMainFrame) gMainFrame->ShowPanel(PANEL_FACTORY);
}

// Every edit of a field sets the clock to the current date and time with
// that field's part replaced, but only when the result is a date and time
// that may be set: the intermediate years of typing (2, 20, 202) write
// nothing, and the field keeps its text.
void KMPanelSettings::OnTextChanged(wxCommandEvent& event) {
  // The order matches the first five entries of the clock array below, so a field's index is also
  // the index of the part it replaces.
  wxTextCtrlFix* const fields[] = {yearField, monthField, dayField, hourField, minuteField};
  int part = -1;
  for (int i = 0; i < 5; ++i) {
    if (event.GetEventObject() == fields[i]) part = i;
  }
  // Text events of other controls end here.
  if (part < 0) return;
  OsDateTime now;
  OsGetLocalTime(now);
  int32_t clock[6] = {now.year, now.month, now.day, now.hour, now.minute, now.second};
  // With the clock at 2015/07/25, typing 12 as the month asks for 2015/12/25. The parts are judged
  // together, so day 31 is refused while the clock's month has 30 days.
  clock[part] = wxTextCtrlFix::LeadingNumber(fields[part]->GetValue());
  if (!OsIsSettableDateTime(clock[0], clock[1], clock[2], clock[3], clock[4], clock[5])) {
    WriteLog(LOG_MESSAGE, __FILE__, __LINE__, "clock not set: %d/%d/%d %d:%d:%d is no date and time to set",
             clock[0], clock[1], clock[2], clock[3], clock[4], clock[5]);
    return;
  }
  // Both clocks get the same six values, and only after the check above; setting just one would
  // leave them apart.
  SetSystemClock(clock[0], clock[1], clock[2], clock[3], clock[4], clock[5]);
  KMHwIF::SetRTC(clock[0], clock[1], clock[2], clock[3], clock[4], clock[5]);
}

}  // namespace km
