// What the software update dialogs do with the update media of a USB flash
// drive mounted at "./storage/usb": the file of each kind, its countdown,
// the update step itself (run by the reboot dialog's worker) and the
// commands that flush the file system and reboot the cabinet. Every shell
// command goes through the command layer: the cabinet build runs it, a
// desktop and the tests only record it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace km {

enum UpdateKind : int32_t {
  UPDATE_SOFTWARE = 0,  // "update/update.sh", run by the shell
  UPDATE_IOBOARD = 1,   // "update/ioboard.bin", through the board's boot loader
  UPDATE_CAMERA = 2,    // "update/camera.spi", written to the camera
};

// The mount folder of the removable drive.
constexpr const char UpdateMountFolder[] = "./storage/usb";

// The kind's file on the drive ("./storage/usb/update/..."); "" for any
// other kind.
std::string UpdateFilePath(int kind);
// Seconds the reboot dialog counts down for the kind: 10, 30, 300 (0 for any
// other kind).
int UpdateCountdownSeconds(int kind);

// The software update's command, fixed text: "sh ./storage/usb/update/update.sh".
std::string SoftwareUpdateCommand();
// Flushes the file system, then makes the kernel reboot at once.
extern const char* const RebootCommands[3];

enum class UpdateResult {
  Succeeded,
  // The camera file could not be opened, measured, held or read whole:
  // nothing reached the camera.
  FileUnreadable,
  // The script, the board or the camera reported a failure.
  Failed,
};

// The update of the kind, on the calling (worker) thread. The software
// update waits for its script; the firmware updates take the device locks.
// A failure is logged. Any other kind does nothing and succeeds.
UpdateResult RunUpdateStep(int kind);

// The camera file read into a buffer of its length + 200 bytes at offset
// 100 (100 spare bytes before and after the data). False, with a log line,
// when the file cannot be opened, its length taken, the buffer allocated or
// the file read whole.
struct FirmwareBuffer {
  unsigned char* Data() { return bytes.get() + 100; }
  std::unique_ptr<unsigned char[]> bytes;
  uint32_t length = 0;
};
bool ReadCameraFirmware(const std::string& path, FirmwareBuffer& firmware);

}  // namespace km
