/*
 * Resolves an update kind to its file, countdown and command, and carries the update out.
 * RunUpdateStep is the entry point: software goes to the shell, the IO board code gets a path, and
 * the camera code gets bytes that ReadCameraFirmware has loaded first. The functions keep no state
 * between calls.
 */
#include "ui/KMUpdateStep.h"

#include <cstdio>
#include <new>

#include "KMCameraIF.h"
#include "KMCommand.h"
#include "KMLog.h"
#include "KMUSBIOBoard.h"

namespace km {

namespace {

// Room kept before and after the camera's data.
constexpr size_t FirmwareMargin = 100;

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

}  // namespace

// The order matters: writing b reboots at once without syncing or unmounting, so sync has to come
// first.
const char* const RebootCommands[3] = {"sync", "echo 1 > /proc/sys/kernel/sysrq",
                                       "echo b > /proc/sysrq-trigger"};

std::string UpdateFilePath(int kind) {
  const std::string folder = std::string(UpdateMountFolder) + "/update/";
  switch (kind) {
    case UPDATE_SOFTWARE: return folder + "update.sh";
    case UPDATE_IOBOARD: return folder + "ioboard.bin";
    case UPDATE_CAMERA: return folder + "camera.spi";
    default: return "";
  }
}

int UpdateCountdownSeconds(int kind) {
  switch (kind) {
    case UPDATE_SOFTWARE: return 10;
    case UPDATE_IOBOARD: return 30;
    case UPDATE_CAMERA: return 300;
    default: return 0;
  }
}

std::string SoftwareUpdateCommand() { return "sh " + UpdateFilePath(UPDATE_SOFTWARE); }

bool ReadCameraFirmware(const std::string& path, FirmwareBuffer& firmware) {
  std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rb"));
  if (!file) {
    KM_LOG(LOG_ERROR, "Camera firmware %s cannot be opened", path.c_str());
    return false;
  }
  // Stays -1 when the seek fails, which is also what a failed ftell returns, so one check rejects
  // both. The largest length accepted is 4294967295 - 200 = 4294967095.
  long length = -1;
  if (fseek(file.get(), 0, SEEK_END) == 0) length = ftell(file.get());
  // The camera takes a 32-bit length; the margins must fit beside it.
  if (length < 0 || uint64_t(length) > UINT32_MAX - 2 * FirmwareMargin || fseek(file.get(), 0, SEEK_SET) != 0) {
    KM_LOG(LOG_ERROR, "Camera firmware %s: its length cannot be taken", path.c_str());
    return false;
  }
  // FirmwareBuffer::Data() adds its own 100, which must equal FirmwareMargin. A 1000-byte file
  // takes 1200 bytes, its data at 100 to 1099. With nothrow, a lack of memory gives the null
  // tested next.
  firmware.bytes.reset(new (std::nothrow) unsigned char[size_t(length) + 2 * FirmwareMargin]);
  if (!firmware.bytes) {
    KM_LOG(LOG_ERROR, "Camera firmware %s: no memory for %ld bytes", path.c_str(), length);
    return false;
  }
  firmware.length = uint32_t(length);
  if (fread(firmware.Data(), 1, size_t(length), file.get()) != size_t(length)) {
    KM_LOG(LOG_ERROR, "Camera firmware %s: not read whole", path.c_str());
    // A partly read image is dropped, so the caller is not left holding it.
    firmware.bytes.reset();
    firmware.length = 0;
    return false;
  }
  return true;
}

UpdateResult RunUpdateStep(int kind) {
  switch (kind) {
    case UPDATE_SOFTWARE: {
      const int status = RunCommand(SoftwareUpdateCommand());
      if (status == 0) return UpdateResult::Succeeded;
      KM_LOG(LOG_ERROR, "Software update failed: the script ended with %d", status);
      return UpdateResult::Failed;
    }
    case UPDATE_IOBOARD: {
      if (KMUSBIOBoard::UpdateFW(UpdateFilePath(UPDATE_IOBOARD).c_str())) return UpdateResult::Succeeded;
      KM_LOG(LOG_ERROR, "IO board firmware update failed");
      return UpdateResult::Failed;
    }
    case UPDATE_CAMERA: {
      FirmwareBuffer firmware;
      if (!ReadCameraFirmware(UpdateFilePath(UPDATE_CAMERA), firmware)) return UpdateResult::FileUnreadable;
      if (KMCameraIF::UpdateFW(firmware.Data(), firmware.length)) return UpdateResult::Succeeded;
      KM_LOG(LOG_ERROR, "Camera firmware update failed");
      return UpdateResult::Failed;
    }
    default:
      return UpdateResult::Succeeded;
  }
}

}  // namespace km
