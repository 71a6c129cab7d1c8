/*
 * Performs the device side of one EMI cycle: it moves the shared lens, filter and light values one
 * step on, then writes the captured image to the data folder and the drives that mount.
 */
#include "factory/KMFactoryEmi.h"

#include <wx/string.h>

#include "KMCameraIF.h"
#include "KMHwIFDrive.h"
#include "KMHwState.h"
#include "data/KMDataFolder.h"
#include "factory/KMFactoryCycle.h"

namespace km {

namespace {

void SaveIn(const wxImage& image, const char* folder) {
  image.SaveFile(wxString::Format("%s/%s", folder, EmiImageName));
}

}  // namespace

void AdvanceEmiCycle() {
  EmiCycleState now;
  now.zoom = g_iZoom.load();
  now.focus = g_iFocus.load();
  now.iris = g_iIris.load();
  now.filter = g_iFilter.load();
  now.light = g_iLight.load();
  // The step is computed from values read before any store: filter 5 becomes 0, and light 0
  // becomes 14.
  const EmiCycleState next = NextEmiCycle(now, g_iZoomMax.load(), g_iFocusMax.load(), g_iIrisMax.load());
  g_iZoom.store(next.zoom);
  KMCameraIF::SetZoom(next.zoom);
  g_iFocus.store(next.focus);
  KMCameraIF::SetFocus(next.focus);
  g_iIris.store(next.iris);
  KMCameraIF::SetIris(next.iris);
  // The IO-board thread turns the wheel and switches the light.
  g_iFilter.store(next.filter);
  g_iLight.store(next.light);
}

void SaveEmiImage(const wxImage& image) {
  SaveIn(image, DataFolder);
  if (KMHwIF::MountUsb()) {
    SaveIn(image, EmiDriveFolder);
    KMHwIF::UnmountUsb();
  }
  // Both drives are written through the same folder, so each must be unmounted before the next is
  // mounted.
  for (int drive : {1, 2}) {
    if (!KMHwIF::MountDrive(drive)) continue;
    SaveIn(image, EmiDriveFolder);
    KMHwIF::UnmountDrive(drive);
  }
}

}  // namespace km
