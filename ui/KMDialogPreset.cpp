/*
 * Moves capture settings between a preset table and the shared atomics for iris, zoom, focus,
 * filter and exposure level. OnButton sends each click to one action, and the actions work on the
 * table entry at the selected index: Apply copies the entry into the atomics, Store copies them
 * back. Both leave through SaveAndEnd, as Close does, while Rename edits the table and returns to
 * the open dialog.
 */
#include "ui/KMDialogPreset.h"

#include "KMHwIF.h"
#include "KMHwState.h"
#include "data/KMStateFile.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMDialogVK.h"
#include "ui/KMPanelCapture.h"
#include "widgets/KMButtonCore.h"

namespace km {

namespace {

constexpr int FontSize = 14;
constexpr int PresetWidth = 225, PresetHeight = 90;
constexpr int ActionX = 510, ActionSide = 90;

wxButtonFix* ActionButton(wxWindow* parent, const wxString& label, int y) {
  return new wxButtonFix(parent, wxID_ANY, label, wxPoint(ActionX, y),
                         wxSize(ActionSide, ActionSide), FontSize, "", "");
}

// A slot outside 0 to FilterSlotCount - 1 gives an empty name, so the summary can be built
// whatever g_iFilter holds.
wxString SlotName(int32_t slot) {
  return slot >= 0 && slot < FilterSlotCount ? FilterSlotNames()[size_t(slot)] : wxString();
}

}  // namespace

KMDialogPreset::KMDialogPreset(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Preset", wxPoint(60, 20), wxSize(600, 450), 0, "dialog") {
  CentreOnParent();
  SetBackgroundColour(*wxWHITE);
  const KMPresetTable& presets = PresetTable();
  for (int i = 0; i < PresetCount; ++i) {
    // Filled column by column: presets 0 to 4 at x 0, 5 to 9 at x 225. Preset 7 lands at (225,
    // 180).
    const wxPoint at = i < 5 ? wxPoint(0, PresetHeight * i) : wxPoint(PresetWidth, PresetHeight * (i - 5));
    auto* button = new wxButtonFix(this, wxID_ANY, presets[size_t(i)].name, at,
                                   wxSize(PresetWidth, PresetHeight), FontSize, "", "");
    button->SetButtonMode(BUTTON_MODE_RADIO);
    // OnButton reads this id back as the preset index, so it must match the position in the table.
    button->SetId(i);
    presetButtons[size_t(i)] = button;
  }
  // Each button starts on the last pixel row of the one above it.
  applyButton = ActionButton(this, "Apply", 0);
  setButton = ActionButton(this, "Set", 89);
  renameButton = ActionButton(this, "Rename", 178);
  closeButton = ActionButton(this, "Close", 267);
  selected = 0;
  presetButtons[0]->SetValue(true);
  Bind(wxEVT_BUTTON, &KMDialogPreset::OnButton, this);
}

wxString KMDialogPreset::SetSummary() {
  // Read once, so that the range test and the index into ExposureLabels see the same value even if
  // the atomic changes in between.
  const int32_t level = g_iExposureLevel.load();
  return wxString::Format("Set the parameter as below.\nIris:%d\nZoom:%d\nFocus:%d\nFilter:%s\nExposure Time:%s",
                          int(g_iIris.load()), int(g_iZoom.load()), int(g_iFocus.load()),
                          SlotName(g_iFilter.load()),
                          IsExposureLevel(level) ? ExposureLabels[level] : "");
}

void KMDialogPreset::OnButton(wxCommandEvent& event) {
  wxObject* object = event.GetEventObject();
  if (object == applyButton) {
    Apply();
  } else if (object == setButton) {
    Store();
  } else if (object == renameButton) {
    Rename();
  } else if (object == closeButton) {
    SaveAndEnd();
  } else {
    for (wxButtonFix* button : presetButtons) {
      if (object == button) Select(button->GetId());
    }
  }
}

void KMDialogPreset::Select(int32_t index) {
  // Pressing the selected preset again has to return here; the next line would otherwise release
  // the button that stays selected.
  if (index == selected || index < 0 || index >= PresetCount) return;
  presetButtons[size_t(selected)]->SetValue(false);
  selected = index;
}

void KMDialogPreset::Apply() {
  const KMPreset& preset = PresetTable()[size_t(selected)];
  g_iIris.store(preset.iris);
  g_iZoom.store(preset.zoom);
  g_iFocus.store(preset.focus);
  g_iFilter.store(preset.filter);
  g_iExposureLevel.store(preset.exptime);
  // Without a capture screen the values are still set and only the labels are skipped.
  if (KMPanelCapture* screen = gPanelCapture) {
    screen->RefreshExposure();
    screen->RefreshFilterLabel();
    // Two-line labels here, unlike the "%d" of the screen and the lens
    // dialogs.
    screen->irisButton->SetLabel(wxString::Format("Iris\n%d", int(preset.iris)));
    screen->zoomButton->SetLabel(wxString::Format("Zoom\n%d", int(preset.zoom)));
    screen->focusButton->SetLabel(wxString::Format("Focus\n%d", int(preset.focus)));
  }
  SaveAndEnd();
}

void KMDialogPreset::Store() {
  // Cancel skips the copy but still reaches SaveAndEnd, so the dialog closes either way and the
  // entry stays as it was.
  if (ShowMessageOKCancel(this, SetSummary(), false) == wxID_OK) {
    KMPreset& preset = PresetTable()[size_t(selected)];
    preset.iris = g_iIris.load();
    preset.zoom = g_iZoom.load();
    preset.focus = g_iFocus.load();
    preset.filter = g_iFilter.load();
    preset.exptime = g_iExposureLevel.load();
  }
  SaveAndEnd();
}

void KMDialogPreset::Rename() {
  // A reference, so the assignment below changes the table itself; this dialog writes it to the
  // settings file when Apply, Set or Close ends the run.
  KMPreset& preset = PresetTable()[size_t(selected)];
  KMDialogVK keyboard(this, VK_MODE_ALL);
  keyboard.maxLength = NameLength;
  keyboard.text->SetValue(preset.name);
  keyboard.ShowModal();
  preset.name = keyboard.text->GetValue();
  presetButtons[size_t(selected)]->SetLabel(preset.name);
}

void KMDialogPreset::SaveAndEnd() {
  // Saved first, so the write is done before the opener goes on.
  KMState::Save();
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
}

}  // namespace km
