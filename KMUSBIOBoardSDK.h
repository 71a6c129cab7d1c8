// Protocol layer of the IO board: every board function as 64-byte HID
// packets with a byte-sum checksum, the channel's open state, the staging
// buffer, the reconnect check, and the firmware update through the board's
// boot loader. Callers hold IoBoardMutex (KMUSBIOBoard.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "KMByteOrder.h"

namespace km {

// ---------------------------------------------------------------------------
// Wire format (all multi-byte values little-endian)

constexpr int IOBoardPacketSize = 64;
constexpr int IOBoardHeaderSize = 8;
constexpr int IOBoardPacketDataSize = 52;
constexpr int IOBoardChecksumOffset = 60;
constexpr int IOBoardStagingSize = 4096;
// Largest data that WriteFlash can stage behind its 32-bit value.
constexpr int IOBoardWriteFlashMax = IOBoardStagingSize - 4;

// The board's boot loader.
constexpr uint16_t IOBoardLoaderVendorId = 0x0416;
constexpr uint16_t IOBoardLoaderProductId = 0xA316;
// Defaults of the application's ids (see IOBoardVendorId).
constexpr uint16_t IOBoardDefaultVendorId = 0x0416;
constexpr uint16_t IOBoardDefaultProductId = 0x1005;

// One packet in both directions: command, data length in this packet,
// packet number (1 first), total data length, 52 data bytes, checksum of
// bytes 0 to 59.
struct IOBoardPacket {
  uint8_t command = 0;
  uint8_t length = 0;
  uint16_t packetNumber = 0;
  uint32_t totalLength = 0;
  uint8_t data[IOBoardPacketDataSize] = {};
  uint32_t checksum = 0;

  // The 64 bytes as they travel (the checksum field as it stands).
  void Encode(uint8_t out[IOBoardPacketSize]) const;
  // Takes the fields from count bytes; missing bytes read as 0.
  void Decode(const uint8_t* bytes, size_t count);
};

// Command ids of the application firmware.
enum IOBoardCommand : uint8_t {
  IOCMD_SET_FLASH_MODE = 0x02,
  IOCMD_ERASE_FLASH = 0x03,
  IOCMD_WRITE_FLASH = 0x04,
  IOCMD_SET_IDENTITY = 0x11,
  IOCMD_SET_DEVICE = 0x12,
  IOCMD_SET_POWER = 0x13,
  IOCMD_SET_POWER_MANAGER = 0x14,
  IOCMD_RESET_IDENTITY = 0x15,
  IOCMD_RESET_DEVICE = 0x16,
  IOCMD_SET_LIGHT = 0x20,
  IOCMD_SET_FILTER = 0x30,
  IOCMD_SET_LENS_POSITION = 0x40,
  IOCMD_SET_LENS_CALIBRATE = 0x42,
  IOCMD_SET_LENS_LIMIT_PREV_STEP = 0x43,
  IOCMD_SET_LENS_HOME_NEXT_STEP = 0x44,
  IOCMD_SET_LENS_LIMIT_REVERSE_STEP = 0x45,
  IOCMD_SET_LENS_HOME_REVERSE_STEP = 0x46,
  IOCMD_SET_INDICATOR = 0x70,
  IOCMD_SET_BUZZER = 0x71,
  IOCMD_SET_RTC = 0x72,
  IOCMD_GET_SYSTEM_INFO = 0x90,
  IOCMD_GET_IDENTITY = 0x91,
  IOCMD_GET_DEVICE = 0x92,
  IOCMD_GET_SYSTEM_STATUS = 0x9F,
  IOCMD_GET_LIGHT = 0xA0,
  IOCMD_GET_FILTER = 0xB0,
  IOCMD_GET_LENS_POSITION = 0xC0,
  IOCMD_GET_LENS_STATUS = 0xC1,
  IOCMD_GET_LENS_CALIBRATE = 0xC2,
  IOCMD_GET_LENS_LIMIT_PREV_STEP = 0xC3,
  IOCMD_GET_LENS_HOME_NEXT_STEP = 0xC4,
  IOCMD_GET_LENS_LIMIT_REVERSE_STEP = 0xC5,
  IOCMD_GET_LENS_HOME_REVERSE_STEP = 0xC6,
  IOCMD_GET_RTC = 0xF2,
};

// Commands of the boot loader (32-bit words at the start of a raw packet).
enum IOBoardLoaderCommand : uint32_t {
  LDCMD_UPDATE_APROM = 0xA0,
  LDCMD_UPDATE_CONFIG = 0xA1,
  LDCMD_SYNC_PACKNO = 0xA4,
  LDCMD_RUN_APROM = 0xAB,
  LDCMD_CONNECT = 0xAE,
};
// Configuration words written by an update.
constexpr uint32_t IOBoardConfigWord0 = 0xF8FFFFFEu;
constexpr uint32_t IOBoardConfigWord1 = 0x1F000u;
// File bytes carried by the first and by every further APROM packet.
constexpr int IOBoardFirstAPROMBytes = 48;
constexpr int IOBoardNextAPROMBytes = 56;

// Records carried as command data. Their bytes travel as they stand; the
// accessors read the fields the system uses.
struct IOBoardSystemInfo {
  static constexpr size_t Size = 64;
  static constexpr size_t VersionOffset = 6;
  uint8_t bytes[Size] = {};
  uint32_t DeviceId() const { return GetLE32(bytes); }
  uint8_t HardwareId() const { return bytes[4]; }
  uint8_t ModelId() const { return bytes[5]; }
  // The version text up to its zero byte, within the record.
  std::string FirmwareVersion() const;
};

struct IOBoardStatus {
  static constexpr size_t Size = 23;
  static constexpr size_t PlateOffset = 4;
  static constexpr size_t FlagOffset = 13;
  static constexpr size_t ShutdownOffset = 21;
  uint8_t bytes[Size] = {};
  uint8_t PlateType() const { return bytes[PlateOffset]; }
  bool StatusFlag() const { return (bytes[FlagOffset] & 1) != 0; }
  bool ShutdownRequest() const { return bytes[ShutdownOffset] == 1; }
};

struct IOBoardIdentity {
  static constexpr size_t Size = 101;
  static constexpr size_t SerialOffset = 66;
  static constexpr size_t SerialSize = 16;
  uint8_t bytes[Size] = {};
  // The serial text up to its zero byte, at most the 16 bytes of its field.
  std::string Serial() const;
  // Clears the field and copies at most 16 bytes of the text into it.
  void SetSerial(const char* text);
};

struct IOBoardDevice {
  static constexpr size_t Size = 1276;
  static constexpr size_t FocusMaxOffset = 560;
  static constexpr size_t IrisMaxOffset = 600;
  static constexpr size_t ZoomMaxOffset = 640;
  uint8_t bytes[Size] = {};
  int32_t FocusMax() const { return static_cast<int32_t>(GetLE32(bytes + FocusMaxOffset)); }
  int32_t IrisMax() const { return static_cast<int32_t>(GetLE32(bytes + IrisMaxOffset)); }
  int32_t ZoomMax() const { return static_cast<int32_t>(GetLE32(bytes + ZoomMaxOffset)); }
};

struct IOBoardRTC {
  static constexpr size_t Size = 8;
  uint16_t year = 0;
  uint8_t month = 0;  // 1 to 12
  uint8_t day = 0;
  uint8_t reserved = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  void Encode(uint8_t out[Size]) const;
  void Decode(const uint8_t in[Size]);
};

// Indicator and buzzer record: on with {0, 1, 0, 0}, off with {0, 0, 1, 0}.
struct IOBoardSignalRecord {
  static constexpr size_t Size = 10;
  uint8_t mode = 0;
  uint32_t onTime = 0;
  uint32_t offTime = 0;
  uint8_t count = 0;
  void Encode(uint8_t out[Size]) const;
  void Decode(const uint8_t in[Size]);
};

// ---------------------------------------------------------------------------
// Settings of this layer: the application's USB ids. They start from the
// defaults, overridden by KM_IOBOARD_VID and KM_IOBOARD_PID (hexadecimal,
// "0x" optional) when those are set, read on first use.
uint16_t IOBoardVendorId();
uint16_t IOBoardProductId();
void SetIOBoardIds(uint16_t vendor, uint16_t product);
// Reads the environment again (start-up and tests).
void LoadIOBoardIdsFromEnvironment();

// Process-wide state of the layer.
extern std::atomic<bool> g_bIOBoardOpen;
extern std::atomic<bool> g_bIOBoardWasConnected;
// The staging buffer (IOBoardStagingSize bytes), or null while not allocated.
extern uint8_t* g_pIOBoardData;
// Packet number of the next boot-loader packet (starts at 1, never reset).
extern std::atomic<uint32_t> g_uiLDROMPackNo;

namespace KMUSBIOBoardSDK {

// Results.
enum : int {
  IO_OK = 0,
  IO_FAIL = -1,
  IO_NOT_EXIST = -5,
  IO_FILE_OPEN_FAIL = -6,
  IO_WRITE_FAIL = -8,
  IO_READ_FAIL = -9,
  IO_FILE_READ_FAIL = -11,
};

// Send modes.
enum : int { SEND_PACKET = 0, SEND_RAW = 1 };

// Copies "1.0.0.1" into text (cut to size bytes with its zero byte).
void GetSDKVersion(char* text, size_t size);

int Init();
int IsConnect();
int Close();

uint32_t CheckSum(const uint8_t* packet, int n);
// Packet engine: Send returns 0 or -1; Query the reply bytes received or -1.
int Send(IOBoardPacket& header, const uint8_t* data, int mode);
int Query(IOBoardPacket& request, uint8_t* out);

int SetFlashMode(uint32_t mode);
int EraseFlash(uint32_t value);
int WriteFlash(uint32_t value, const uint8_t* bytes, int n);
int SetIdentity(const IOBoardIdentity& record);
int SetDevice(const IOBoardDevice& record);  // 1 on success
int SetPower(uint32_t value);
int SetPowerManager(uint8_t a, uint8_t b);
int ResetIdentity(uint8_t value);  // 1 on success
int ResetDevice(uint8_t value);    // 1 on success
int SetLight(int bit);             // -1: all lights off
int SetFilter(int slot);
int SetLensPosition(int lens, int mode, int32_t position);
int SetLensCalibrate(int lens, int value);
int SetLensLimitPrevStep(int lens, uint16_t steps, int index);
int SetLensHomeNextStep(int lens, uint16_t steps, int index);
int SetLensLimitReverseStep(int lens, uint16_t steps, int index);
int SetLensHomeReverseStep(int lens, uint16_t steps, int index);
int SetIndicator(const IOBoardSignalRecord& record);
int SetBuzzer(const IOBoardSignalRecord& record);
int SetRTC(const IOBoardRTC& record);  // -1 when the clock did not take

int GetSystemInfo(IOBoardSystemInfo& out);
int GetIdentity(IOBoardIdentity& out);
int GetDevice(IOBoardDevice& out);  // 1 on success
int GetSystemStatus(IOBoardStatus& out);
int GetLight(int& bit);  // lowest lit bit, -1 when none
int GetFilter(int& slot);
int GetLensPosition(int lens, int32_t& position);
int GetLensStatus(uint8_t states[3]);
int GetLensCalibrate(int lens, int& value);
int GetLensLimitPrevStep(int lens, uint32_t& steps, int index);
int GetLensHomeNextStep(int lens, uint32_t& steps, int index);
int GetLensLimitReverseStep(int lens, uint32_t& steps, int index);
int GetLensHomeReverseStep(int lens, uint32_t& steps, int index);
int GetRTC(IOBoardRTC& out);

// Firmware update through the boot loader.
int UpdateFW(const char* path);
int LDROM_Connect();
int LDROM_SyncPackNo();
int LDROM_UpdateConfig(uint32_t word0, uint32_t word1);
int LDROM_UpdateAPROM(const char* path);
int LDROM_RunAPROM();  // 1 on success

}  // namespace KMUSBIOBoardSDK

}  // namespace km
