// Wire format of the IO board's HID protocol, shared by the command layer and
// the simulated board: USB ids, the 64-byte packet, the command ids of the
// application firmware, the boot loader's raw packets, and the byte layout of
// the records carried as command data. All multi-byte values are
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace km {

// ---------------------------------------------------------------------------
// USB ids

// The board's boot loader.
constexpr uint16_t IOBoardLoaderVendorId = 0x0416;
constexpr uint16_t IOBoardLoaderProductId = 0xA316;
// The ids the board's application enumerates with by default (the command
// layer's settings may name others).
constexpr uint16_t IOBoardDefaultVendorId = 0x0416;
constexpr uint16_t IOBoardDefaultProductId = 0x1005;

// ---------------------------------------------------------------------------
// The packet, in both directions: command, data length in this packet,
// packet number (1 first), total data length of the command or reply, 52
// data bytes, and the unsigned 32-bit sum of bytes 0 to 59.

constexpr int IOBoardPacketSize = 64;
constexpr int IOBoardCommandOffset = 0;
constexpr int IOBoardLengthOffset = 1;
constexpr int IOBoardNumberOffset = 2;  // 16-bit
constexpr int IOBoardTotalOffset = 4;   // 32-bit
constexpr int IOBoardHeaderSize = 8;    // the data start here
constexpr int IOBoardPacketDataSize = 52;
constexpr int IOBoardChecksumOffset = 60;  // 32-bit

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

// A query is one packet with its total length 0; its parameters (the lens
// queries') stand at the start of the data area.
constexpr int IOBoardQueryLensParam = 0;   // lens byte (LensMotor)
constexpr int IOBoardQueryIndexParam = 1;  // entry number of the lens-step tables

// Request data of the lens commands.
namespace IOBoardLensData {
constexpr size_t Lens = 0;          // lens byte, every lens command
constexpr size_t Position = 1;      // signed 32-bit, IOCMD_SET_LENS_POSITION (5 bytes)
constexpr size_t PositionBytes = 5;
constexpr size_t CalibrateValue = 1;  // IOCMD_SET_LENS_CALIBRATE (2 bytes)
constexpr size_t StepIndex = 1;       // the lens-step setters (4 bytes)
constexpr size_t Steps = 2;           // 16-bit
constexpr size_t StepBytes = 4;
}  // namespace IOBoardLensData

// Three motor state bytes (0 idle) answer IOCMD_GET_LENS_STATUS.
constexpr size_t IOBoardLensStates = 3;

// ---------------------------------------------------------------------------
// Boot loader: raw 64-byte packets, a 32-bit command word at 0 and the
// packet number at 4; its replies are not read.

enum IOBoardLoaderCommand : uint32_t {
  LDCMD_UPDATE_APROM = 0xA0,
  LDCMD_UPDATE_CONFIG = 0xA1,
  LDCMD_SYNC_PACKNO = 0xA4,
  LDCMD_RUN_APROM = 0xAB,
  LDCMD_CONNECT = 0xAE,
};
constexpr int IOBoardLoaderCommandOffset = 0;
constexpr int IOBoardLoaderNumberOffset = 4;
// Sync: the packet number again. Configuration: word 0, then word 1 at 12.
// First image packet: start address, then the file size at 12.
constexpr int IOBoardLoaderArgumentOffset = 8;
constexpr int IOBoardLoaderSecondArgumentOffset = 12;
// File bytes of the first image packet (behind address and size, the rest
// 0xFF) and of every further one (command word 0).
constexpr int IOBoardFirstAPROMOffset = 16;
constexpr int IOBoardFirstAPROMBytes = 48;
constexpr int IOBoardNextAPROMOffset = 8;
constexpr int IOBoardNextAPROMBytes = 56;
// Configuration words written by an update.
constexpr uint32_t IOBoardConfigWord0 = 0xF8FFFFFEu;
constexpr uint32_t IOBoardConfigWord1 = 0x1F000u;

// ---------------------------------------------------------------------------
// Records carried as command data: their sizes and the offsets of the fields
// the system uses.

// Reply of IOCMD_GET_SYSTEM_INFO.
namespace IOBoardSystemInfoLayout {
constexpr size_t Bytes = 64;
constexpr size_t DeviceId = 0;  // 32-bit
constexpr size_t HardwareId = 4;
constexpr size_t ModelId = 5;
constexpr size_t Version = 6;  // narrow text ended by a zero byte
}  // namespace IOBoardSystemInfoLayout

// Reply of IOCMD_GET_SYSTEM_STATUS.
namespace IOBoardStatusLayout {
constexpr size_t Bytes = 23;
constexpr size_t Plate = 4;          // plate type
constexpr size_t FilterTurning = 9;  // bit 0: the filter wheel is turning
constexpr uint8_t FilterTurningBit = 0x01;
constexpr size_t Flag = 13;  // bit 0: the board's status flag
constexpr uint8_t FlagBit = 0x01;
constexpr size_t Shutdown = 21;  // 1: the power button asks for a shutdown
}  // namespace IOBoardStatusLayout

// IOCMD_GET_IDENTITY and IOCMD_SET_IDENTITY.
namespace IOBoardIdentityLayout {
constexpr size_t Bytes = 101;
constexpr size_t Serial = 66;  // narrow text, ended by a zero byte when shorter
constexpr size_t SerialBytes = 16;
}  // namespace IOBoardIdentityLayout

// IOCMD_GET_DEVICE and IOCMD_SET_DEVICE; the motor maxima and the iris's
// one-step times are signed 32-bit, the iris step tables 16-bit entries
// indexed by step number.
namespace IOBoardDeviceLayout {
constexpr size_t Bytes = 1276;
constexpr size_t FocusMax = 560;
constexpr size_t IrisMax = 600;
constexpr size_t BackwardOneStepTime = 608;
constexpr size_t ForwardOneStepTime = 612;
constexpr size_t ZoomMax = 640;
constexpr size_t BackwardStepTable = 1026;
constexpr size_t ForwardStepTable = 1176;
}  // namespace IOBoardDeviceLayout

// IOCMD_SET_RTC and IOCMD_GET_RTC.
namespace IOBoardRTCLayout {
constexpr size_t Bytes = 8;
constexpr size_t Year = 0;  // 16-bit
constexpr size_t Month = 2;  // 1 to 12
constexpr size_t Day = 3;
constexpr size_t Reserved = 4;
constexpr size_t Hour = 5;
constexpr size_t Minute = 6;
constexpr size_t Second = 7;
}  // namespace IOBoardRTCLayout

// IOCMD_SET_INDICATOR and IOCMD_SET_BUZZER.
namespace IOBoardSignalLayout {
constexpr size_t Bytes = 10;
constexpr size_t Mode = 0;
constexpr size_t OnTime = 1;   // 32-bit
constexpr size_t OffTime = 5;  // 32-bit
constexpr size_t Count = 9;
}  // namespace IOBoardSignalLayout

// The 32-bit values of IOCMD_SET_LIGHT / IOCMD_GET_LIGHT (light mask),
// IOCMD_SET_FLASH_MODE, IOCMD_ERASE_FLASH, IOCMD_SET_POWER and the value in
// front of the bytes of IOCMD_WRITE_FLASH.
constexpr size_t IOBoardValueBytes = 4;

}  // namespace km
