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
#include "platform/IOBoardProtocol.h"

namespace km {

// ---------------------------------------------------------------------------
// Packets and records (the wire format is platform/IOBoardProtocol.h)

constexpr int IOBoardStagingSize = 4096;
// Largest data that WriteFlash can stage behind its 32-bit value.
constexpr int IOBoardWriteFlashMax = IOBoardStagingSize - 4;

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

// Records carried as command data. Their bytes travel as they stand; the
// accessors read the fields the system uses.
struct IOBoardSystemInfo {
  static constexpr size_t Size = IOBoardSystemInfoLayout::Bytes;
  static constexpr size_t VersionOffset = IOBoardSystemInfoLayout::Version;
  uint8_t bytes[Size] = {};
  uint32_t DeviceId() const { return GetLE32(bytes + IOBoardSystemInfoLayout::DeviceId); }
  uint8_t HardwareId() const { return bytes[IOBoardSystemInfoLayout::HardwareId]; }
  uint8_t ModelId() const { return bytes[IOBoardSystemInfoLayout::ModelId]; }
  // The version text up to its zero byte, within the record.
  std::string FirmwareVersion() const;
};

struct IOBoardStatus {
  static constexpr size_t Size = IOBoardStatusLayout::Bytes;
  static constexpr size_t PlateOffset = IOBoardStatusLayout::Plate;
  static constexpr size_t FilterTurningOffset = IOBoardStatusLayout::FilterTurning;
  static constexpr size_t FlagOffset = IOBoardStatusLayout::Flag;
  static constexpr size_t ShutdownOffset = IOBoardStatusLayout::Shutdown;
  uint8_t bytes[Size] = {};
  uint8_t PlateType() const { return bytes[PlateOffset]; }
  // The filter wheel is still turning (the iris calibration waits for it).
  bool FilterTurning() const { return (bytes[FilterTurningOffset] & IOBoardStatusLayout::FilterTurningBit) != 0; }
  bool StatusFlag() const { return (bytes[FlagOffset] & IOBoardStatusLayout::FlagBit) != 0; }
  bool ShutdownRequest() const { return bytes[ShutdownOffset] == 1; }
};

struct IOBoardIdentity {
  static constexpr size_t Size = IOBoardIdentityLayout::Bytes;
  static constexpr size_t SerialOffset = IOBoardIdentityLayout::Serial;
  static constexpr size_t SerialSize = IOBoardIdentityLayout::SerialBytes;
  uint8_t bytes[Size] = {};
  // The serial's bytes up to their zero byte, at most the 16 bytes of its
  // field.
  std::string Serial() const;
  // Clears the field and copies at most 16 bytes of the text into it.
  void SetSerial(const char* text);
};

struct IOBoardDevice {
  static constexpr size_t Size = IOBoardDeviceLayout::Bytes;
  static constexpr size_t FocusMaxOffset = IOBoardDeviceLayout::FocusMax;
  static constexpr size_t IrisMaxOffset = IOBoardDeviceLayout::IrisMax;
  static constexpr size_t ZoomMaxOffset = IOBoardDeviceLayout::ZoomMax;
  uint8_t bytes[Size] = {};
  int32_t FocusMax() const { return static_cast<int32_t>(GetLE32(bytes + FocusMaxOffset)); }
  int32_t IrisMax() const { return static_cast<int32_t>(GetLE32(bytes + IrisMaxOffset)); }
  int32_t ZoomMax() const { return static_cast<int32_t>(GetLE32(bytes + ZoomMaxOffset)); }
};

struct IOBoardRTC {
  static constexpr size_t Size = IOBoardRTCLayout::Bytes;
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
  static constexpr size_t Size = IOBoardSignalLayout::Bytes;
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
  // Success of SetDevice, GetDevice, ResetIdentity, ResetDevice and
  // LDROM_RunAPROM.
  IO_DONE = 1,
  // The packet engine failed, or the clock did not take.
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
// Query assembles the reply in the outSize bytes at out (the rest of them
// cleared); a reply that would not fit is a failed read.
int Send(IOBoardPacket& header, const uint8_t* data, int mode);
int Query(IOBoardPacket& request, uint8_t* out, size_t outSize);

int SetFlashMode(uint32_t mode);
int EraseFlash(uint32_t value);
int WriteFlash(uint32_t value, const uint8_t* bytes, int n);
int SetIdentity(const IOBoardIdentity& record);
int SetDevice(const IOBoardDevice& record);  // IO_DONE on success
int SetPower(uint32_t value);
int SetPowerManager(uint8_t a, uint8_t b);
int ResetIdentity(uint8_t value);  // IO_DONE on success
int ResetDevice(uint8_t value);    // IO_DONE on success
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
int SetRTC(const IOBoardRTC& record);  // IO_FAIL when the clock did not take

int GetSystemInfo(IOBoardSystemInfo& out);
int GetIdentity(IOBoardIdentity& out);
int GetDevice(IOBoardDevice& out);  // IO_DONE on success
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
int LDROM_RunAPROM();  // IO_DONE on success

}  // namespace KMUSBIOBoardSDK

}  // namespace km
