/*
 * Tracks which drive counts as mounted; readiness and unmounting come down to a range test on the
 * drive number. MountUsb tries the drives from 0 upward through MountDrive and records the first
 * success in g_iMountedDrive, which UnmountUsb needs and sets back to -1.
 */
#include "KMHwIFDrive.h"

#include "KMDefine.h"
#include "KMGlobals.h"

namespace km {

std::atomic<int32_t> g_iMountedDrive{-1};

namespace KMHwIF {

namespace {

constexpr int FixedValue = 1000;

bool IsDrive(int drive) { return drive >= 0 && drive < RemovableDriveCount; }

}  // namespace

bool IsDriveReady(int drive) { return IsDrive(drive); }

bool UnmountDrive(int drive) { return IsDrive(drive); }

bool MountDrive(int drive) {
  if (!UnmountDrive(drive)) return false;
  return MakeFolderPath(UsbExportFolder(), 0777);
}

bool HasDrive() {
  for (int drive = 0; drive < RemovableDriveCount; ++drive) {
    if (IsDriveReady(drive)) return true;
  }
  return false;
}

bool MountUsb() {
  if (g_iMountedDrive.load() != -1) return false;
  for (int drive = 0; drive < RemovableDriveCount; ++drive) {
    if (!MountDrive(drive)) continue;
    int32_t none = -1;
    // Another thread that mounted meanwhile keeps its drive.
    return g_iMountedDrive.compare_exchange_strong(none, drive);
  }
  return false;
}

bool UnmountUsb() {
  const int32_t drive = g_iMountedDrive.load();
  if (drive == -1 || !UnmountDrive(drive)) return false;
  int32_t expected = drive;
  // Clears the record only if it still holds the drive read above; a change by another thread
  // meanwhile stays and gives false.
  return g_iMountedDrive.compare_exchange_strong(expected, -1);
}

bool GetFixedValue(int& value) {
  value = FixedValue;
  return true;
}

}  // namespace KMHwIF

}  // namespace km
