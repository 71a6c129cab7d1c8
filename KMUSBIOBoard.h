// The IO board as the rest of the system sees it: lights by LightCode, the
// filter wheel, the lens motors, the clock, the indicator, power, the serial
// number and the firmware update, each under IoBoardMutex with a connection
// check first, and sensible answers when no board is connected.
#pragma once

#include <atomic>
#include <cstdint>

#include <wx/string.h>
#include <wx/thread.h>

namespace km {

// Light codes of the system.
enum LightCode : int32_t {
  LIGHT_EPI_WHITE = 0,
  LIGHT_EPI_BLUE = 2,
  LIGHT_EPI_GREEN = 3,
  LIGHT_EPI_RED = 4,
  LIGHT_TRANS_UV = 5,
  LIGHT_EPI_CYAN = 6,
  LIGHT_EPI_CYAN_RED = 7,
  LIGHT_TRANS_WHITE = 8,
  LIGHT_TRANS_BLUE = 9,
  LIGHT_TRANS_GREEN = 10,
  LIGHT_TRANS_RED = 11,
  LIGHT_TRANS_RGB = 12,
  LIGHT_OFF = 14,
};

// Lens motors.
enum LensMotor : int32_t { LENS_FOCUS = 0, LENS_IRIS = 1, LENS_ZOOM = 2 };

// Bit numbers of the board's light mask.
enum BoardLightBit : int32_t {
  IL_NONE = -1,
  IL_TRANS_UV = 0,
  IL_TRANS_WHITE = 1,
  IL_TRANS_R = 2,
  IL_TRANS_G = 3,
  IL_TRANS_B = 4,
  IL_EPI_WHITE_TOP = 17,
  IL_EPI_R = 18,
  IL_EPI_CYAN = 21,
};

// The board light that a light code switches on (IL_NONE: all off), and the
// text logged when switching it fails.
BoardLightBit LightCodeToBoardBit(int32_t code);
const char* BoardBitLogText(BoardLightBit bit);
// The light code of a lit board bit; LIGHT_OFF for a bit no code drives.
int32_t BoardBitToLightCode(int bit);
// The plate light code of a plate type of the status record.
int32_t PlateTypeToLightCode(uint8_t plateType);

// The lock of all board traffic (recursive; taken after the camera lock,
// never before it).
wxMutex& IoBoardMutex();

// State of this layer, written under IoBoardMutex except where noted.
extern std::atomic<int32_t> g_iCurLight;            // 14
extern std::atomic<int32_t> g_iCurFilter;           // -1
extern std::atomic<uint8_t> g_ucPlateType;          // 3
extern std::atomic<int32_t> g_iBoardPlateLight;     // 5
extern std::atomic<bool> g_bBoardStatusFlag;        // false
extern std::atomic<bool> g_bBoardShutdownRequest;   // false
extern std::atomic<uint8_t> g_ucBoardAuxFlag;       // 1
extern std::atomic<uint32_t> g_iBoardDeviceID;      // 0
extern std::atomic<uint8_t> g_ucBoardHardwareID;    // 0
extern std::atomic<uint8_t> g_ucBoardModelID;       // 0
// Written by Init only, before the service threads start.
extern wxString g_strBoardFWVersion;                // empty
extern wxString g_strBoardSDKVersion;               // "0.0.0.0"

namespace KMUSBIOBoard {

// Upper bounds of the start-up system-information query and of the lens
// calibration poll, for a board that opens but never finishes.
constexpr int SystemInfoAttempts = 20;
constexpr int CalibratePollLimit = 20000;
constexpr uint32_t CalibrateTimeoutMs = 60000;

bool Init();
bool Exit();
void PollStatus();
void SetLight(int32_t code);
void SetFilter(int32_t slot);
bool GetLens(int lens, int32_t& position);
void SetLens(int lens, int mode, int32_t position);
bool GetLensStatus(uint8_t& state);
bool CalibrateLens(int lens, int value);
bool GetLensLimitPrevStep(int lens, uint32_t& steps, int index);
bool GetLensHomeNextStep(int lens, uint32_t& steps, int index);
bool GetLensLimitReverseStep(int lens, uint32_t& steps, int index);
bool GetLensHomeReverseStep(int lens, uint32_t& steps, int index);
void SetLensLimitPrevStep(int lens, uint16_t steps, int index);
void SetLensHomeNextStep(int lens, uint16_t steps, int index);
void SetLensLimitReverseStep(int lens, uint16_t steps, int index);
void SetLensHomeReverseStep(int lens, uint16_t steps, int index);
void PowerOff();
// The board's clock, or the computer's local time without a board. False
// when the board's clock could not be read; the outputs then hold the
// computer's local time.
bool GetRTC(int32_t& year, int32_t& month, int32_t& day, int32_t& hour, int32_t& minute, int32_t& second);
void SetRTC(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
bool UpdateFW(const char* path);
void SetIndicator(bool on);
bool GetSerialNo(wxString& text);
bool SetSerialNo(const char* text);
void SetAuxFlag(uint8_t flag);

// Without the lock.
int32_t GetPlateLight();
int32_t GetLight();
bool GetStatusFlag();
bool TakeShutdownRequest();
// Emulation hooks: set what the board would report.
void SetPlateLight(int32_t code);
void SetStatusFlag(bool flag);
void RaiseShutdownRequest();

}  // namespace KMUSBIOBoard

}  // namespace km
