/*
 * Shows one radio button per filter slot and puts the chosen slot into g_iFilter. All clicks go
 * through OnButton(), which tells the buttons apart by object, since close and rename share one
 * id. Choosing a slot ends the dialog at once, while renaming keeps it open. A new name goes
 * straight into FilterSlotNames() and is saved by this dialog only when it is closed with X.
 */
#include "ui/KMDialogFilter.h"

#include "KMHwState.h"
#include "data/KMStateFile.h"
#include "ui/KMDialogVK.h"

namespace km {

namespace {

constexpr int FontSize = 14;
constexpr int SlotSide = 85;

}  // namespace

KMDialogFilter::KMDialogFilter(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Filter", wxPoint(60, 190), wxSize(630, 145), 0, "dialog") {
  CentreOnParent();
  SetBackgroundColour(*wxBLACK);
  // 5101 as the buttons have always had; the handler below takes every
  // click first, so the dialog's own handling of that id never sees one.
  closeButton = new wxButtonFixPie(this, wxID_CANCEL, "X", wxPoint(560, 10), wxSize(60, 60),
                                   FontSize, "btn_std_normal", "btn_std_down", "btn_std_disable");
  renameButton =
      new wxButtonFixPie(this, wxID_CANCEL, "Re\nname", wxPoint(560, 75), wxSize(60, 60), FontSize,
                         "btn_std_normal", "btn_std_down", "btn_std_disable");
  const KMFilterSlotNames& names = FilterSlotNames();
  for (int slot = 0; slot < FilterSlotCount; ++slot) {
    auto* button = new wxButtonFixPie(
        this, wxID_ANY, names[slot], wxPoint(10 + SlotSide * slot, 30), wxSize(SlotSide, SlotSide),
        FontSize, wxString::Format("btn_f%d_normal", slot), wxString::Format("btn_f%d_down", slot),
        "btn_std_disable");
    button->SetButtonMode(BUTTON_MODE_RADIO);
    slotButtons[slot] = button;
  }
  const int32_t current = g_iFilter.load();
  // With a value outside the slots no button is pressed, and Rename() then does nothing.
  if (current >= 0 && current < FilterSlotCount) slotButtons[current]->SetValue(true);
  Bind(wxEVT_BUTTON, &KMDialogFilter::OnButton, this);
}

void KMDialogFilter::OnButton(wxCommandEvent& event) {
  wxObject* object = event.GetEventObject();
  if (object == closeButton) {
    KMState::Save();
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
    return;
  }
  if (object == renameButton) {
    Rename();
    return;
  }
  for (int slot = 0; slot < FilterSlotCount; ++slot) {
    if (object != slotButtons[slot]) continue;
    g_iFilter.store(slot);
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
    return;
  }
}

void KMDialogFilter::Rename() {
  for (int slot = 0; slot < FilterSlotCount; ++slot) {
    // The pressed button marks the slot to rename. Clicking another one ends the dialog, so this
    // is the slot that was current at opening.
    if (!slotButtons[slot]->GetValue()) continue;
    wxString& name = FilterSlotNames()[slot];
    KMDialogVK keyboard(this, VK_MODE_ALL);
    keyboard.maxLength = NameLength;
    keyboard.SetText(name);
    keyboard.ShowModal();
    // The keyboard's return code is not looked at; the text left in it decides, and an unchanged
    // text leaves name and label alone.
    const wxString typed = keyboard.text->GetValue();
    if (typed != name) {
      name = typed;
      slotButtons[slot]->SetLabel(typed);
    }
    return;
  }
}

}  // namespace km
