/*
 * Gives the program one guarded way to the IO board and keeps the last known light, filter, plate
 * and shutdown state in atomics. A typical call takes IoBoardMutex, asks BoardPresent, which may
 * reopen a lost channel, and then makes one KMUSBIOBoardSDK call whose failure is logged. Init
 * opens the channel and fills the state; PollStatus refreshes status flag, shutdown request and
 * plate light afterwards. Without a board, light and filter changes are only remembered and
 * several getters succeed with their outputs untouched. The short getters at the end read the
 * atomics without the lock.
 */
#include "KMUSBIOBoard.h"

#include "KMClock.h"
#include "KMDefine.h"
#include "KMLog.h"
#include "KMOs.h"
#include "KMThread.h"
#include "KMUSBIOBoardSDK.h"

namespace km {

std::atomic<int32_t> g_iCurLight{LIGHT_OFF};
std::atomic<int32_t> g_iCurFilter{-1};
// The start value 3 falls into the default case of PlateTypeToLightCode, which gives
// LIGHT_TRANS_UV, so it agrees with the start value of g_iBoardPlateLight. PollStatus changes the
// plate light only once a reading differs from this.
std::atomic<uint8_t> g_ucPlateType{3};
std::atomic<int32_t> g_iBoardPlateLight{LIGHT_TRANS_UV};
std::atomic<bool> g_bBoardStatusFlag{false};
std::atomic<bool> g_bBoardShutdownRequest{false};
std::atomic<uint8_t> g_ucBoardAuxFlag{1};
std::atomic<uint32_t> g_iBoardDeviceID{0};
std::atomic<uint8_t> g_ucBoardHardwareID{0};
std::atomic<uint8_t> g_ucBoardModelID{0};
wxString g_strBoardFWVersion;
wxString g_strBoardSDKVersion("0.0.0.0");

namespace {

constexpr const char* Source = "KMUSBIOBoard";

// Ties a light code to its board bit and failure text. The three lookups below scan the table in
// both directions, so codes and bits must each stay unique; otherwise the first match hides the
// later one.
struct LightEntry {
  int32_t code;
  BoardLightBit bit;
  const char* logText;
};

const LightEntry LightTable[] = {
    {LIGHT_TRANS_UV, IL_TRANS_UV, "KMUSBIOBoardSDK::SetLight-IL_TRANS_UV"},
    {LIGHT_TRANS_WHITE, IL_TRANS_WHITE, "KMUSBIOBoardSDK::SetLight-IL_TRANS_WHITE"},
    {LIGHT_TRANS_RED, IL_TRANS_R, "KMUSBIOBoardSDK::SetLight-IL_TRANS_R"},
    {LIGHT_TRANS_GREEN, IL_TRANS_G, "KMUSBIOBoardSDK::SetLight-IL_TRANS_G"},
    {LIGHT_TRANS_BLUE, IL_TRANS_B, "KMUSBIOBoardSDK::SetLight-IL_TRANS_B"},
    {LIGHT_EPI_WHITE, IL_EPI_WHITE_TOP, "KMUSBIOBoardSDK::SetLight-IL_EPI_WHITE_TOP"},
    {LIGHT_EPI_RED, IL_EPI_R, "KMUSBIOBoardSDK::SetLight-IL_EPI_R"},
    {LIGHT_EPI_CYAN, IL_EPI_CYAN, "KMUSBIOBoardSDK::SetLight-IL_EPI_CYAN"},
};
const char* const NoLightLogText = "KMUSBIOBoardSDK::SetLight-IL_NONE";

// Not a passive test: IsConnect tries to reopen the application channel when a failed transfer has
// closed it, so call it with IoBoardMutex held.
bool BoardPresent() { return KMUSBIOBoardSDK::IsConnect() == KMUSBIOBoardSDK::IO_OK; }

// Length of the well-formed UTF-8 sequence at text[0] (of n bytes), 0 when
// none starts there; its code point goes to cp.
size_t Utf8Sequence(const unsigned char* text, size_t n, uint32_t& cp) {
  // The caller must pass at least one byte, since text[0] is read before n is looked at. On a
  // result of 0, cp may hold a partial value and must be ignored.
  const unsigned char lead = text[0];
  size_t length = 0;
  uint32_t least = 0;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // Leads C0 and C1 are left out because they could only start overlong forms of values below
    // 0x80. The field least catches the overlong forms that the longer sequences still allow.
    length = 2;
    cp = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (length > n) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (text[i] & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past the Unicode range. E0 9F BF decodes to
  // 0x7FF, below the 0x800 a three-byte form must reach, so it is no sequence.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// Text the board stores as narrow bytes (serial number, firmware version):
// UTF-8 where the bytes form it, and every other byte one character of its
// own value, so that no byte is lost and the text is never empty when the
// bytes are not.
wxString BoardText(const std::string& bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  wxString text;
  for (size_t i = 0; i < n;) {
    uint32_t cp = 0;
    const size_t length = Utf8Sequence(p + i, n - i, cp);
    if (length == 0) {
      // Only one byte is consumed here, so the next byte gets its own chance to start a sequence.
      // Bytes 41 E9 42 become U+0041, U+00E9 and U+0042: E9 asks for three bytes where two are
      // left.
      text += wxUniChar(static_cast<unsigned>(p[i]));
      ++i;
    } else {
      text += wxUniChar(static_cast<unsigned>(cp));
      i += length;
    }
  }
  return text;
}

void LocalTime(int32_t& year, int32_t& month, int32_t& day, int32_t& hour, int32_t& minute, int32_t& second) {
  OsDateTime now;
  OsGetLocalTime(now);
  year = now.year;
  month = now.month;
  day = now.day;
  hour = now.hour;
  minute = now.minute;
  second = now.second;
}

// The four lens-step entries: protocol calls and their log texts.
struct StepEntry {
  int (*get)(int, uint32_t&, int);
  int (*set)(int, uint16_t, int);
  const char* getText;
  const char* setText;
};

const StepEntry LimitPrevStep = {KMUSBIOBoardSDK::GetLensLimitPrevStep, KMUSBIOBoardSDK::SetLensLimitPrevStep,
                                 "KMUSBIOBoardSDK::GetLensLimitPrevStep",
                                 "KMUSBIOBoardSDK::SetLensLimitPrevStep"};
const StepEntry HomeNextStep = {KMUSBIOBoardSDK::GetLensHomeNextStep, KMUSBIOBoardSDK::SetLensHomeNextStep,
                                "KMUSBIOBoardSDK::GetLensHomeNextStep",
                                "KMUSBIOBoardSDK::SetLensHomeNextStep"};
const StepEntry LimitReverseStep = {KMUSBIOBoardSDK::GetLensLimitReverseStep,
                                    KMUSBIOBoardSDK::SetLensLimitReverseStep,
                                    "KMUSBIOBoardSDK::GetLensLimitReverseStep",
                                    "KMUSBIOBoardSDK::SetLensLimitReverseStep"};
const StepEntry HomeReverseStep = {KMUSBIOBoardSDK::GetLensHomeReverseStep,
                                   KMUSBIOBoardSDK::SetLensHomeReverseStep,
                                   "KMUSBIOBoardSDK::GetLensHomeReverseStep",
                                   "KMUSBIOBoardSDK::SetLensHomeReverseStep"};

void LogLens(int line, const char* text, int lens) {
  WriteLog(LOG_ERROR, Source, line, "%s-%d", text, lens);
}

bool GetSteps(const StepEntry& entry, int lens, uint32_t& steps, int index) {
  AutoMutex lock(IoBoardMutex());
  // Without a board the call succeeds and steps keeps the caller's value, so the caller has to
  // initialise it.
  if (!BoardPresent()) return true;
  if (entry.get(lens, steps, index) != KMUSBIOBoardSDK::IO_OK) {
    // The line number is the same for all four getters; the entry's text and the lens number tell
    // them apart in the log.
    LogLens(__LINE__, entry.getText, lens);
    return false;
  }
  return true;
}

void SetSteps(const StepEntry& entry, int lens, uint16_t steps, int index) {
  AutoMutex lock(IoBoardMutex());
  if (!BoardPresent()) return;
  if (entry.set(lens, steps, index) != KMUSBIOBoardSDK::IO_OK) LogLens(__LINE__, entry.setText, lens);
}

}  // namespace

BoardLightBit LightCodeToBoardBit(int32_t code) {
  for (const LightEntry& entry : LightTable) {
    if (entry.code == code) return entry.bit;
  }
  // Codes without a table entry, such as LIGHT_EPI_BLUE (2) or LIGHT_TRANS_RGB (12), end here like
  // LIGHT_OFF, and SetLight then sends an empty mask.
  return IL_NONE;
}

const char* BoardBitLogText(BoardLightBit bit) {
  for (const LightEntry& entry : LightTable) {
    if (entry.bit == bit) return entry.logText;
  }
  return NoLightLogText;
}

int32_t BoardBitToLightCode(int bit) {
  for (const LightEntry& entry : LightTable) {
    if (entry.bit == bit) return entry.code;
  }
  // Reached for -1, which the SDK's GetLight gives for an empty mask, and for a lit bit that has
  // no entry in the table.
  return LIGHT_OFF;
}

int32_t PlateTypeToLightCode(uint8_t plateType) {
  switch (plateType) {
    case 0:
      return LIGHT_EPI_CYAN_RED;
    case 1:
      return LIGHT_TRANS_WHITE;
    case 2:
      return LIGHT_TRANS_RGB;
    default:
      return LIGHT_TRANS_UV;
  }
}

wxMutex& IoBoardMutex() {
  static RecursiveMutex* mutex = new RecursiveMutex;  // outlives every thread
  return *mutex;
}

namespace KMUSBIOBoard {

// Returns false only when no channel could be opened. A board that opens but does not answer the
// queries still gives true, with the device fields left at their earlier values.
bool Init() {
  AutoMutex lock(IoBoardMutex());
  char version[16];
  KMUSBIOBoardSDK::GetSDKVersion(version, sizeof version);
  // Taken before the channel is opened, so the SDK version is known even when there is no board.
  g_strBoardSDKVersion = wxString::FromUTF8(version);
  if (KMUSBIOBoardSDK::Init() != KMUSBIOBoardSDK::IO_OK) return false;

  // A board that opens but never answers gives up after a bounded number
  // of tries; start-up then goes on without its information.
  IOBoardSystemInfo info;
  bool answered = false;
  for (int attempt = 0; attempt < SystemInfoAttempts && !answered; ++attempt) {
    answered = KMUSBIOBoardSDK::GetSystemInfo(info) == KMUSBIOBoardSDK::IO_OK;
    // A failed query closes the channel, and the SDK refuses queries on a closed one. Without this
    // reopening, the remaining attempts would end at that check and never reach the board.
    if (!answered) KMUSBIOBoardSDK::IsConnect();
  }
  if (answered && KMUSBIOBoardSDK::GetSystemInfo(info) == KMUSBIOBoardSDK::IO_OK) {
    g_strBoardFWVersion = BoardText(info.FirmwareVersion());
    g_iBoardDeviceID.store(info.DeviceId());
    g_ucBoardHardwareID.store(info.HardwareId());
    g_ucBoardModelID.store(info.ModelId());
  } else if (!answered) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::GetSystemInfo");
  }

  // SetFilter skips a slot equal to g_iCurFilter, so the remembered slot has to match the wheel. A
  // failed read keeps the previous value.
  int slot = g_iCurFilter.load();
  if (KMUSBIOBoardSDK::GetFilter(slot) == KMUSBIOBoardSDK::IO_OK) g_iCurFilter.store(slot);
  int bit = -1;
  const bool lit = KMUSBIOBoardSDK::GetLight(bit) == KMUSBIOBoardSDK::IO_OK;
  // A board whose light cannot be read counts as dark, so the next SetLight with another code is
  // sent and not skipped.
  g_iCurLight.store(lit ? BoardBitToLightCode(bit) : static_cast<int32_t>(LIGHT_OFF));
  return true;
}

bool Exit() {
  AutoMutex lock(IoBoardMutex());
  KMUSBIOBoardSDK::Close();
  return true;
}

void PollStatus() {
  AutoMutex lock(IoBoardMutex());
  if (!BoardPresent()) return;
  IOBoardStatus status;
  if (KMUSBIOBoardSDK::GetSystemStatus(status) != KMUSBIOBoardSDK::IO_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::GetSystemStatus");
    return;
  }
  g_bBoardStatusFlag.store(status.StatusFlag());
  // The request is latched: a later status without it does not clear it. TakeShutdownRequest does
  // that when it hands the request over.
  if (status.ShutdownRequest()) g_bBoardShutdownRequest.store(true);

  const uint8_t plate = status.PlateType();
  if (plate == g_ucPlateType.load()) return;
  // A new plate counts once a second reading half a second later agrees;
  // a failed second read leaves the first reading in place.
  g_ucPlateType.store(plate);
  // The lock is held through this wait, so other board calls block for the half second, while the
  // getters that read only atomics still answer.
  SleepMs(500);
  KMUSBIOBoardSDK::GetSystemStatus(status);
  if (status.PlateType() == g_ucPlateType.load()) g_iBoardPlateLight.store(PlateTypeToLightCode(plate));
}

void SetLight(int32_t code) {
  // Tested before the lock is taken, so repeating the current code costs no board traffic and does
  // not wait for a running operation.
  if (code == g_iCurLight.load()) return;
  AutoMutex lock(IoBoardMutex());
  if (!BoardPresent()) {
    // Remembers the code without a board, so that GetLight reports what was asked for.
    g_iCurLight.store(code);
    return;
  }
  const BoardLightBit bit = LightCodeToBoardBit(code);
  if (KMUSBIOBoardSDK::SetLight(bit) != KMUSBIOBoardSDK::IO_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "%s", BoardBitLogText(bit));
    // g_iCurLight keeps the old code after a failure, so calling again with the same code is not
    // skipped but sent anew.
    return;
  }
  g_iCurLight.store(code);
}

void SetFilter(int32_t slot) {
  if (slot == g_iCurFilter.load()) return;
  AutoMutex lock(IoBoardMutex());
  if (!BoardPresent()) {
    g_iCurFilter.store(slot);
    return;
  }
  // The SDK sends only the low byte of slot, so slots have to lie within 0 to 255 to arrive
  // unchanged.
  if (KMUSBIOBoardSDK::SetFilter(slot) != KMUSBIOBoardSDK::IO_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::SetFilter-%d", slot);
    return;
  }
  g_iCurFilter.store(slot);
}

bool GetLens(int lens, int32_t& position) {
  AutoMutex lock(IoBoardMutex());
  // Success without a board leaves position as the caller set it.
  if (!BoardPresent()) return true;
  if (KMUSBIOBoardSDK::GetLensPosition(lens, position) != KMUSBIOBoardSDK::IO_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::GetLens-%d", lens);
    return false;
  }
  return true;
}

void SetLens(int lens, int mode, int32_t position) {
  AutoMutex lock(IoBoardMutex());
  if (!BoardPresent()) return;
  if (KMUSBIOBoardSDK::SetLensPosition(lens, mode, position) != KMUSBIOBoardSDK::IO_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::SetLens-%d", lens);
  }
}

bool GetLensStatus(uint8_t& state) {
  AutoMutex lock(IoBoardMutex());
  if (!BoardPresent()) {
    state = 0;
    return true;
  }
  uint8_t states[3] = {};
  if (KMUSBIOBoardSDK::GetLensStatus(states) != KMUSBIOBoardSDK::IO_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::GetLens Status");
    return false;
  }
  // Folds the three states into one number: {1, 0, 1} gives 2. The sum does not tell which motor
  // contributed.
  state = static_cast<uint8_t>(states[0] + states[1] + states[2]);
  return true;
}

bool CalibrateLens(int lens, int value) {
  AutoMutex lock(IoBoardMutex());
  // Unlike the lens getters, a missing board is a failure here, because no calibration took place.
  if (!BoardPresent()) return false;
  if (KMUSBIOBoardSDK::SetLensCalibrate(lens, value) != KMUSBIOBoardSDK::IO_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::SetLensCalibrate-%d", lens);
    return false;
  }
  // The board reports 1 while it calibrates; the poll gives up after a
  // bounded number of queries or time.
  const uint32_t start = GetTickMs();
  // Starts at 1 so that the loop makes at least one query.
  int state = 1;
  for (int polls = 0; state == 1; ++polls) {
    // The limit is tested before each query, so none is sent once it is reached. The unsigned
    // subtraction survives a wrap of the tick counter: a start of 0xFFFFFF00 and a tick of 0x100
    // give 0x200, or 512 ms.
    const bool exhausted = polls >= CalibratePollLimit || GetTickMs() - start >= CalibrateTimeoutMs;
    if (exhausted || KMUSBIOBoardSDK::GetLensCalibrate(lens, state) != KMUSBIOBoardSDK::IO_OK) {
      WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::GetLensCalibrate-%d", lens);
      return false;
    }
  }
  // A final state other than 0 is a failed calibration and is not logged at this point.
  return state == 0;
}

bool GetLensLimitPrevStep(int lens, uint32_t& steps, int index) {
  return GetSteps(LimitPrevStep, lens, steps, index);
}
bool GetLensHomeNextStep(int lens, uint32_t& steps, int index) { return GetSteps(HomeNextStep, lens, steps, index); }
bool GetLensLimitReverseStep(int lens, uint32_t& steps, int index) {
  return GetSteps(LimitReverseStep, lens, steps, index);
}
bool GetLensHomeReverseStep(int lens, uint32_t& steps, int index) {
  return GetSteps(HomeReverseStep, lens, steps, index);
}
void SetLensLimitPrevStep(int lens, uint16_t steps, int index) { SetSteps(LimitPrevStep, lens, steps, index); }
void SetLensHomeNextStep(int lens, uint16_t steps, int index) { SetSteps(HomeNextStep, lens, steps, index); }
void SetLensLimitReverseStep(int lens, uint16_t steps, int index) {
  SetSteps(LimitReverseStep, lens, steps, index);
}
void SetLensHomeReverseStep(int lens, uint16_t steps, int index) { SetSteps(HomeReverseStep, lens, steps, index); }

void PowerOff() {
  AutoMutex lock(IoBoardMutex());
  if (!BoardPresent()) return;
  if (KMUSBIOBoardSDK::SetPower(2) != KMUSBIOBoardSDK::IO_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::SetPower");
  }
}

bool GetRTC(int32_t& year, int32_t& month, int32_t& day, int32_t& hour, int32_t& minute, int32_t& second) {
  AutoMutex lock(IoBoardMutex());
  // The outputs are filled on each path, with the local time when there is no board or the read
  // fails; only the failed read returns false.
  if (!BoardPresent()) {
    LocalTime(year, month, day, hour, minute, second);
    return true;
  }
  IOBoardRTC rtc;
  if (KMUSBIOBoardSDK::GetRTC(rtc) != KMUSBIOBoardSDK::IO_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::GetRTC");
    LocalTime(year, month, day, hour, minute, second);
    return false;
  }
  year = rtc.year;
  month = rtc.month;
  day = rtc.day;
  hour = rtc.hour;
  minute = rtc.minute;
  second = rtc.second;
  return true;
}

void SetRTC(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  AutoMutex lock(IoBoardMutex());
  if (!BoardPresent()) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::IsConnect Fail!");
    return;
  }
  IOBoardRTC rtc;
  // The fields are narrowed without a range check, so callers must pass a year that fits 16 bits
  // and other values that fit 8.
  rtc.year = static_cast<uint16_t>(year);
  rtc.month = static_cast<uint8_t>(month);
  rtc.day = static_cast<uint8_t>(day);
  rtc.hour = static_cast<uint8_t>(hour);
  rtc.minute = static_cast<uint8_t>(minute);
  rtc.second = static_cast<uint8_t>(second);
  if (KMUSBIOBoardSDK::SetRTC(rtc) != KMUSBIOBoardSDK::IO_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::SetRTC Fail");
  } else {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::SetRTC Success");
  }
}

bool UpdateFW(const char* path) {
  AutoMutex lock(IoBoardMutex());
  // There is no BoardPresent check here: the SDK checks the file first, and its first command then
  // refuses a closed channel.
  if (KMUSBIOBoardSDK::UpdateFW(path) != KMUSBIOBoardSDK::IO_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::UpdateFW");
    return false;
  }
  return true;
}

void SetIndicator(bool on) {
  AutoMutex lock(IoBoardMutex());
  IOBoardSignalRecord record;
  // Exactly one of the two times is nonzero: on sends 1 and 0, off sends 0 and 1. The record's
  // other fields keep their defaults.
  record.onTime = on ? 1 : 0;
  record.offTime = on ? 0 : 1;
  KMUSBIOBoardSDK::SetIndicator(record);
}

bool GetSerialNo(wxString& text) {
  AutoMutex lock(IoBoardMutex());
  if (!BoardPresent()) return true;
  IOBoardIdentity identity;
  if (KMUSBIOBoardSDK::GetIdentity(identity) != KMUSBIOBoardSDK::IO_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::GetIdentity");
    return false;
  }
  text = BoardText(identity.Serial());
  return true;
}

bool SetSerialNo(const char* text) {
  AutoMutex lock(IoBoardMutex());
  if (!BoardPresent()) return true;
  // The identity is read, changed and written back as a whole, so the bytes outside the serial
  // field survive. Writing a fresh record would replace them.
  IOBoardIdentity identity;
  if (KMUSBIOBoardSDK::GetIdentity(identity) != KMUSBIOBoardSDK::IO_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::GetIdentity");
    return false;
  }
  identity.SetSerial(text);
  if (KMUSBIOBoardSDK::SetIdentity(identity) != KMUSBIOBoardSDK::IO_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMUSBIOBoardSDK::SetIdentity");
    return false;
  }
  return true;
}

void SetAuxFlag(uint8_t flag) {
  AutoMutex lock(IoBoardMutex());
  if (g_ucBoardAuxFlag.load() != flag) g_ucBoardAuxFlag.store(flag);
}

int32_t GetPlateLight() { return g_iBoardPlateLight.load(); }
int32_t GetLight() { return g_iCurLight.load(); }
bool GetStatusFlag() { return g_bBoardStatusFlag.load(); }
// Reading and clearing are one atomic step, so two callers cannot both take the same request, and
// one raised meanwhile is not lost as it could be between a separate load and store.
bool TakeShutdownRequest() { return g_bBoardShutdownRequest.exchange(false); }
void SetPlateLight(int32_t code) { g_iBoardPlateLight.store(code); }
// The next successful PollStatus overwrites this value with the board's own flag.
void SetStatusFlag(bool flag) { g_bBoardStatusFlag.store(flag); }
void RaiseShutdownRequest() { g_bBoardShutdownRequest.store(true); }

}  // namespace KMUSBIOBoard

}  // namespace km
