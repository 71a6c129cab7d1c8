// The removable drive that exported images are written to and update media
// are read from. On this system every drive reads as present and nothing is
// mounted: mounting only makes sure that the export folder UsbExportFolder
// exists. One drive at a time is remembered as mounted.
#pragma once

#include <atomic>
#include <cstdint>

namespace km {

// Drives 0 to RemovableDriveCount - 1.
constexpr int RemovableDriveCount = 3;
// The drive MountUsb mounted, -1 when none.
extern std::atomic<int32_t> g_iMountedDrive;

namespace KMHwIF {

// True for every drive of the system (false for a number outside 0 to 2).
bool IsDriveReady(int drive);
bool UnmountDrive(int drive);
// Unmounts the drive first, then makes sure the export folder exists; false
// when it does not.
bool MountDrive(int drive);
// True when one of the drives is ready.
bool HasDrive();
// Mounts the first drive that mounts and remembers it; false when one is
// remembered already or none mounts.
bool MountUsb();
// Unmounts the remembered drive and forgets it; false when none is
// remembered or it does not unmount.
bool UnmountUsb();
// The fixed value of this system: 1000.
bool GetFixedValue(int& value);

}  // namespace KMHwIF

}  // namespace km
