/*
 * Speaks the board's HID protocol: it turns commands into checksummed packets, assembles replies,
 * and updates firmware through the boot loader. Set functions go through SendCommand to Send, get
 * functions through QueryRecord to Query, and both pass data through one shared staging buffer. A
 * failed transfer closes the channel and clears g_bIOBoardOpen; later commands are refused until
 * Init, IsConnect or a loader call opens it again. The functions take no lock around that buffer
 * and state, so callers must serialise them, as KMUSBIOBoard does with IoBoardMutex. Loader
 * packets use their own layout, number and raw path.
 */
#include "KMUSBIOBoardSDK.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "HidIO.h"
#include "KMClock.h"
#include "KMLog.h"

namespace km {

// ---------------------------------------------------------------------------
// Wire format

void IOBoardPacket::Encode(uint8_t out[IOBoardPacketSize]) const {
  // Fields go to fixed offsets, with multi-byte numbers in little-endian order whatever the host.
  // The checksum is copied as it stands; Send and Query compute it from the encoded bytes and
  // patch it in afterwards.
  out[IOBoardCommandOffset] = command;
  out[IOBoardLengthOffset] = length;
  PutLE16(out + IOBoardNumberOffset, packetNumber);
  PutLE32(out + IOBoardTotalOffset, totalLength);
  memcpy(out + IOBoardHeaderSize, data, sizeof data);
  PutLE32(out + IOBoardChecksumOffset, checksum);
}

void IOBoardPacket::Decode(const uint8_t* bytes, size_t count) {
  uint8_t full[IOBoardPacketSize] = {};
  // Works on a zero-filled full packet, so fields beyond a short input decode as zero, and bytes
  // beyond the packet size are dropped.
  memcpy(full, bytes, count < sizeof full ? count : sizeof full);
  command = full[IOBoardCommandOffset];
  length = full[IOBoardLengthOffset];
  packetNumber = GetLE16(full + IOBoardNumberOffset);
  totalLength = GetLE32(full + IOBoardTotalOffset);
  memcpy(data, full + IOBoardHeaderSize, sizeof data);
  checksum = GetLE32(full + IOBoardChecksumOffset);
}

namespace {

// Text of a zero-ended field, never past the field's end.
std::string FieldText(const uint8_t* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

}  // namespace

std::string IOBoardSystemInfo::FirmwareVersion() const {
  return FieldText(bytes + VersionOffset, Size - VersionOffset);
}

std::string IOBoardIdentity::Serial() const { return FieldText(bytes + SerialOffset, SerialSize); }

void IOBoardIdentity::SetSerial(const char* text) {
  // The whole field is cleared first, so a shorter serial leaves no tail of the previous one. A
  // null text therefore erases the serial.
  memset(bytes + SerialOffset, 0, SerialSize);
  if (!text) return;
  size_t n = strlen(text);
  // A serial that fills the field has no terminating zero, which is why Serial reads it through
  // FieldText with the field size as its bound.
  if (n > SerialSize) n = SerialSize;
  memcpy(bytes + SerialOffset, text, n);
}

void IOBoardRTC::Encode(uint8_t out[Size]) const {
  using namespace IOBoardRTCLayout;
  PutLE16(out + Year, year);
  out[Month] = month;
  out[Day] = day;
  out[Reserved] = reserved;
  out[Hour] = hour;
  out[Minute] = minute;
  out[Second] = second;
}

void IOBoardRTC::Decode(const uint8_t in[Size]) {
  using namespace IOBoardRTCLayout;
  year = GetLE16(in + Year);
  month = in[Month];
  day = in[Day];
  reserved = in[Reserved];
  hour = in[Hour];
  minute = in[Minute];
  second = in[Second];
}

void IOBoardSignalRecord::Encode(uint8_t out[Size]) const {
  using namespace IOBoardSignalLayout;
  out[Mode] = mode;
  PutLE32(out + OnTime, onTime);
  PutLE32(out + OffTime, offTime);
  out[Count] = count;
}

void IOBoardSignalRecord::Decode(const uint8_t in[Size]) {
  using namespace IOBoardSignalLayout;
  mode = in[Mode];
  onTime = GetLE32(in + OnTime);
  offTime = GetLE32(in + OffTime);
  count = in[Count];
}

// ---------------------------------------------------------------------------
// Settings

namespace {

std::atomic<uint16_t> g_vendorId{IOBoardDefaultVendorId};
std::atomic<uint16_t> g_productId{IOBoardDefaultProductId};
// Makes the environment be read once, before the first use of the ids through the accessors.
std::once_flag g_idsLoaded;

void LoadIdFromEnvironment(const char* name, std::atomic<uint16_t>& id) {
  const char* text = getenv(name);
  if (!text || !*text) return;
  char* end = nullptr;
  const unsigned long value = strtoul(text, &end, 16);
  // The whole text must be a hexadecimal number from 1 to 0xFFFF. "1A2B" is taken; "12G4" stops at
  // G, "0" and "10000" are out of range, and all three leave the id as it was.
  if (end == text || *end != '\0' || value == 0 || value > 0xFFFF) {
    WriteLog(LOG_WARNING, "KMUSBIOBoardSDK", __LINE__, "%s=\"%s\" is not a hexadecimal USB id; keeping 0x%04X",
             name, text, static_cast<unsigned>(id.load()));
    return;
  }
  id.store(static_cast<uint16_t>(value));
}

void EnsureIdsLoaded() { std::call_once(g_idsLoaded, [] { LoadIOBoardIdsFromEnvironment(); }); }

}  // namespace

void LoadIOBoardIdsFromEnvironment() {
  // Defaults are restored first, so an absent or rejected variable yields the default and not an
  // id set earlier.
  g_vendorId.store(IOBoardDefaultVendorId);
  g_productId.store(IOBoardDefaultProductId);
  LoadIdFromEnvironment("KM_IOBOARD_VID", g_vendorId);
  LoadIdFromEnvironment("KM_IOBOARD_PID", g_productId);
}

uint16_t IOBoardVendorId() {
  EnsureIdsLoaded();
  return g_vendorId.load();
}

uint16_t IOBoardProductId() {
  EnsureIdsLoaded();
  return g_productId.load();
}

void SetIOBoardIds(uint16_t vendor, uint16_t product) {
  // The environment is loaded before the explicit ids are stored. Otherwise the first later read
  // of an id would trigger the load and overwrite them.
  EnsureIdsLoaded();
  g_vendorId.store(vendor);
  g_productId.store(product);
}

// ---------------------------------------------------------------------------
// State

std::atomic<bool> g_bIOBoardOpen{false};
// Remembers that the board was reached, so IsConnect logs the loss of a connection once and not on
// each retry.
std::atomic<bool> g_bIOBoardWasConnected{false};
// The shared staging buffer, created on first use by Staging and freed by Close. Pointers obtained
// from Staging do not survive a Close.
uint8_t* g_pIOBoardData = nullptr;
// Number for the next loader packet. It is not reset between updates; LDROM_SyncPackNo tells the
// loader the current value.
std::atomic<uint32_t> g_uiLDROMPackNo{1};

namespace KMUSBIOBoardSDK {

namespace {

constexpr const char* Source = "KMUSBIOBoardSDK";
constexpr uint32_t TransferTimeoutMs = 100;
constexpr uint32_t RestartWaitMs = 5000;

// The operation a log line names: its full name and source line.
struct Op {
  const char* name;
  int line;
};
// Takes __LINE__ where the macro is used, so a failure inside a shared helper such as SendCommand
// is logged with the line of the command itself. The argument must be a string literal, as it is
// joined to the prefix.
#define KM_IOBOARD_OP(fn) Op{"KMUSBIOBoardSDK::" fn, __LINE__}

void LogFail(const Op& op, int code, const char* text) {
  WriteLog(LOG_ERROR, Source, op.line, "[%s(%d,%d)]%s", op.name, op.line, code, text);
}

void LogPathFail(const Op& op, int code, const char* path, const char* text) {
  WriteLog(LOG_ERROR, Source, op.line, "[%s(%d,%d)] %s %s", op.name, op.line, code, path, text);
}

uint8_t* Staging() {
  // The trailing parentheses zero the new buffer, so nothing undefined is read from it before the
  // first transfer.
  if (!g_pIOBoardData) g_pIOBoardData = new uint8_t[IOBoardStagingSize]();
  return g_pIOBoardData;
}

void FreeStaging() {
  delete[] g_pIOBoardData;
  g_pIOBoardData = nullptr;
}

// Closes the channel after a failed transfer or for a change of device.
// The staging buffer stays: the operation in progress may still use it.
void CloseChannel() {
  IoBoardHidCmd().Close();
  g_bIOBoardOpen.store(false);
}

bool OpenApplication() { return IoBoardHidCmd().Open(IOBoardVendorId(), IOBoardProductId()); }

bool OpenLoader() { return IoBoardHidCmd().Open(IOBoardLoaderVendorId, IOBoardLoaderProductId); }

bool CheckOpen(const Op& op) {
  if (g_bIOBoardOpen.load()) return true;
  LogFail(op, IO_NOT_EXIST, "IOBoard Not Exist");
  return false;
}

// Stages the request data and sends it under the command id.
int SendCommand(const Op& op, uint8_t id, const uint8_t* data, size_t n, const char* failText,
                int success = IO_OK) {
  // Shared path of the set commands. Data of n bytes is copied before Send checks the size, so n
  // must not exceed IOBoardStagingSize. The success value lets some commands report IO_DONE in
  // place of IO_OK.
  if (!CheckOpen(op)) return IO_NOT_EXIST;
  uint8_t* staging = Staging();
  memcpy(staging, data, n);
  IOBoardPacket header;
  header.command = id;
  header.totalLength = static_cast<uint32_t>(n);
  if (Send(header, staging, SEND_PACKET) != 0) {
    LogFail(op, IO_WRITE_FAIL, failText);
    return IO_WRITE_FAIL;
  }
  return success;
}

// Queries the command id (with up to two parameter bytes) and copies size
// bytes of the reply from the staging buffer.
int QueryRecord(const Op& op, uint8_t id, uint8_t param0, uint8_t param1, void* out, size_t size,
                const char* failText, int success = IO_OK) {
  // Shared path of the get commands. On failure out is not touched, so callers keep their earlier
  // values. The size must fit both out and the staging buffer.
  if (!CheckOpen(op)) return IO_NOT_EXIST;
  uint8_t* staging = Staging();
  IOBoardPacket request;
  request.command = id;
  request.data[IOBoardQueryLensParam] = param0;
  request.data[IOBoardQueryIndexParam] = param1;
  const int received = Query(request, staging, IOBoardStagingSize);
  // The log carries the code from Query, while the caller gets IO_READ_FAIL for each kind of
  // failed exchange.
  if (received < 0) {
    LogFail(op, received, failText);
    return IO_READ_FAIL;
  }
  // Copies the full size even when the reply was shorter; Query zeroed the buffer beforehand, so
  // the missing bytes arrive as zeros.
  memcpy(out, staging, size);
  return success;
}

int SendLensSteps(const Op& op, uint8_t id, int lens, uint16_t steps, int index, const char* failText) {
  uint8_t data[IOBoardLensData::StepBytes] = {};
  data[IOBoardLensData::Lens] = static_cast<uint8_t>(lens);
  data[IOBoardLensData::StepIndex] = static_cast<uint8_t>(index);
  // Steps are sent as 16 bits, while QueryLensSteps reads them back as a 32-bit value.
  PutLE16(data + IOBoardLensData::Steps, steps);
  return SendCommand(op, id, data, sizeof data, failText);
}

int QueryLensSteps(const Op& op, uint8_t id, int lens, uint32_t& steps, int index, const char* failText) {
  uint8_t reply[4];
  const int r = QueryRecord(op, id, static_cast<uint8_t>(lens), static_cast<uint8_t>(index), reply,
                            sizeof reply, failText);
  if (r == IO_OK) steps = GetLE32(reply);
  return r;
}

int SendValue32(const Op& op, uint8_t id, uint32_t value, const char* failText) {
  uint8_t data[4];
  PutLE32(data, value);
  return SendCommand(op, id, data, sizeof data, failText);
}

}  // namespace

// ---------------------------------------------------------------------------
// Channel

void GetSDKVersion(char* text, size_t size) {
  if (text && size) snprintf(text, size, "%s", "1.0.0.1");
}

int Init() {
  // A second call on an open channel does nothing, so the board is not restarted.
  if (g_bIOBoardOpen.load()) return IO_OK;
  Staging();
  if (OpenLoader()) {
    // The board waits in its boot loader: start the application it holds.
    g_bIOBoardOpen.store(true);
    LDROM_RunAPROM();
  } else if (OpenApplication()) {
    g_bIOBoardOpen.store(true);
  }
  // The flag decides, not the result of LDROM_RunAPROM: that function reopens the application and
  // records the outcome only in g_bIOBoardOpen.
  if (g_bIOBoardOpen.load()) return IO_OK;
  LogFail(KM_IOBOARD_OP("Init"), IO_NOT_EXIST, "Init Fail");
  return IO_NOT_EXIST;
}

int IsConnect() {
  // An open flag is taken at its word and the board is not probed. A lost board shows only when a
  // transfer fails and closes the channel; the next call here then tries to reopen it.
  if (g_bIOBoardOpen.load()) {
    g_bIOBoardWasConnected.store(true);
    return IO_OK;
  }
  if (!OpenApplication()) {
    // The exchange clears the flag, so of several failed retries in a row only the first is
    // logged.
    if (g_bIOBoardWasConnected.exchange(false)) {
      LogFail(KM_IOBOARD_OP("IsConnect"), IO_NOT_EXIST, "IOBoard Reconnect Fail");
    }
    return IO_NOT_EXIST;
  }
  g_bIOBoardOpen.store(true);
  g_bIOBoardWasConnected.store(true);
  Staging();
  LogFail(KM_IOBOARD_OP("IsConnect"), IO_NOT_EXIST, "IOBoard Reconnect Success");
  return IO_OK;
}

int Close() {
  CloseChannel();
  FreeStaging();
  return IO_OK;
}

uint32_t CheckSum(const uint8_t* packet, int n) {
  // Plain sum of the bytes in 32 bits: 01 02 FF gives 0x102. A change in byte order goes
  // unnoticed.
  uint32_t sum = 0;
  for (int i = 0; i < n; ++i) sum += packet[i];
  return sum;
}

// In raw mode one ready-made loader packet goes out and header is ignored. Otherwise data is cut
// into packets, and header's length, number, data and checksum are rewritten for each. The caller
// sets command and totalLength, and data must hold totalLength bytes.
int Send(IOBoardPacket& header, const uint8_t* data, int mode) {
  CHidCmd& channel = IoBoardHidCmd();
  size_t written = 0;
  if (mode == SEND_RAW) {
    if (!OpenLoader()) return IO_FAIL;
    if (!channel.Write(data, IOBoardPacketSize, written, TransferTimeoutMs)) {
      CloseChannel();
      return IO_FAIL;
    }
    return IO_OK;
  }

  const uint32_t total = header.totalLength;
  if (total > static_cast<uint32_t>(IOBoardStagingSize)) return IO_FAIL;
  uint8_t bytes[IOBoardPacketSize];
  header.packetNumber = 1;
  uint32_t remaining = total;
  // With D data bytes to a packet and a total of D + 1, two packets go out: number 1 with D bytes
  // and number 2 with one byte, both announcing D + 1. A total of 0 sends nothing and returns
  // IO_OK.
  while (remaining != 0) {
    const uint32_t length = remaining < IOBoardPacketDataSize ? remaining : IOBoardPacketDataSize;
    header.length = static_cast<uint8_t>(length);
    // Clearing first keeps bytes of the previous packet out of a short last one; they would be
    // sent and counted in the checksum.
    memset(header.data, 0, sizeof header.data);
    memcpy(header.data, data + (total - remaining), length);
    // The packet is encoded before the sum is taken, since the checksum covers the encoded bytes
    // up to its own field. The stale checksum written by Encode is then replaced.
    header.Encode(bytes);
    header.checksum = CheckSum(bytes, IOBoardChecksumOffset);
    PutLE32(bytes + IOBoardChecksumOffset, header.checksum);
    if (!channel.Write(bytes, sizeof bytes, written, TransferTimeoutMs)) {
      CloseChannel();
      return IO_FAIL;
    }
    remaining -= length;
    ++header.packetNumber;
  }
  return IO_OK;
}

// Sends a request in a single packet and collects the reply in out. Returns the number of bytes
// received, or a negative code after closing the channel. The caller fills command and the
// parameter bytes in request; length, number, total and checksum are set here.
int Query(IOBoardPacket& request, uint8_t* out, size_t outSize) {
  CHidCmd& channel = IoBoardHidCmd();
  if (!OpenApplication()) {
    CloseChannel();
    return IO_FAIL;
  }
  uint8_t bytes[IOBoardPacketSize];
  request.length = 0;
  request.packetNumber = 1;
  request.totalLength = 0;
  request.Encode(bytes);
  request.checksum = CheckSum(bytes, IOBoardChecksumOffset);
  PutLE32(bytes + IOBoardChecksumOffset, request.checksum);
  size_t written = 0;
  if (!channel.Write(bytes, sizeof bytes, written, TransferTimeoutMs)) {
    CloseChannel();
    return IO_FAIL;
  }

  // The reply is assembled from the start of out; what a short reply does
  // not fill reads as zeros, never as an earlier command's data.
  if (!out) outSize = 0;
  if (outSize) memset(out, 0, outSize);
  uint32_t expected = 0;
  uint32_t received = 0;
  for (;;) {
    memset(bytes, 0, sizeof bytes);
    size_t got = 0;
    // A packet too short for its header cannot be interpreted, so it is treated like a failed
    // read.
    if (!channel.Read(bytes, got, TransferTimeoutMs) || got < static_cast<size_t>(IOBoardHeaderSize)) {
      CloseChannel();
      return IO_FAIL;
    }
    IOBoardPacket reply;
    reply.Decode(bytes, got);
    // The total is taken from the packet numbered 1; later packets only add data towards it.
    if (reply.packetNumber == 1) expected = reply.totalLength;
    // Announced lengths are checked against the packet and the destination;
    // a packet without data while data is still due would never end the
    // reply.
    const bool bad = reply.length > IOBoardPacketDataSize || expected > outSize ||
                     received + reply.length > outSize || (reply.length == 0 && received < expected);
    if (bad) {
      CloseChannel();
      return IO_FAIL;
    }
    memcpy(out + received, reply.data, reply.length);
    received += reply.length;
    // A reply announcing a total of 0 ends after its first packet with a count of 0. That is a
    // success, and out then holds only zeros.
    if (received >= expected) return static_cast<int>(received);
  }
}

// ---------------------------------------------------------------------------
// Commands

int SetFlashMode(uint32_t mode) {
  return SendValue32(KM_IOBOARD_OP("SetFlashMode"), IOCMD_SET_FLASH_MODE, mode, "Set Flash Mode Fail");
}

int EraseFlash(uint32_t value) {
  return SendValue32(KM_IOBOARD_OP("EraseFlash"), IOCMD_ERASE_FLASH, value, "Erase Flash Fail");
}

int WriteFlash(uint32_t value, const uint8_t* bytes, int n) {
  const Op op = KM_IOBOARD_OP("WriteFlash");
  if (!CheckOpen(op)) return IO_NOT_EXIST;
  // The value and the bytes must fit the staging buffer.
  if (n < 0 || n > IOBoardWriteFlashMax || (n > 0 && !bytes)) {
    LogFail(op, IO_WRITE_FAIL, "Write Flash Fail");
    return IO_WRITE_FAIL;
  }
  uint8_t data[IOBoardStagingSize];
  // The value takes the first four bytes in little-endian order and the flash bytes follow
  // directly. With n of 0 only the value is sent, and bytes may be null.
  PutLE32(data, value);
  if (n > 0) memcpy(data + 4, bytes, static_cast<size_t>(n));
  return SendCommand(op, IOCMD_WRITE_FLASH, data, 4 + static_cast<size_t>(n), "Write Flash Fail");
}

int SetIdentity(const IOBoardIdentity& record) {
  return SendCommand(KM_IOBOARD_OP("SetIdentity"), IOCMD_SET_IDENTITY, record.bytes, sizeof record.bytes,
                     "Set Identity Fail");
}

int SetDevice(const IOBoardDevice& record) {
  // Success is IO_DONE here, as in ResetIdentity, ResetDevice and GetDevice, so a comparison with
  // IO_OK would take it for a failure.
  return SendCommand(KM_IOBOARD_OP("SetDevice"), IOCMD_SET_DEVICE, record.bytes, sizeof record.bytes,
                     "Set Device Fail", IO_DONE);
}

int SetPower(uint32_t value) {
  return SendValue32(KM_IOBOARD_OP("SetPower"), IOCMD_SET_POWER, value, "Set Power Fail");
}

int SetPowerManager(uint8_t a, uint8_t b) {
  const uint8_t data[2] = {a, b};
  return SendCommand(KM_IOBOARD_OP("SetPowerManager"), IOCMD_SET_POWER_MANAGER, data, sizeof data,
                     "Set Power Manager");
}

int ResetIdentity(uint8_t value) {
  return SendCommand(KM_IOBOARD_OP("ResetIdentity"), IOCMD_RESET_IDENTITY, &value, 1, "Set Device Fail", IO_DONE);
}

int ResetDevice(uint8_t value) {
  return SendCommand(KM_IOBOARD_OP("ResetDevice"), IOCMD_RESET_DEVICE, &value, 1, "Set Device Fail", IO_DONE);
}

int SetLight(int bit) {
  // One bit lights one source and -1 switches all off: bit 17 gives 0x20000. Each call sends the
  // whole mask, so the previous light is not kept. The & 31 keeps the shift count within the width
  // of the type.
  const uint32_t mask = bit == -1 ? 0u : (1u << (static_cast<unsigned>(bit) & 31u));
  return SendValue32(KM_IOBOARD_OP("SetLight"), IOCMD_SET_LIGHT, mask, "Set Light Fail");
}

int SetFilter(int slot) {
  const uint8_t data = static_cast<uint8_t>(slot);
  return SendCommand(KM_IOBOARD_OP("SetFilter"), IOCMD_SET_FILTER, &data, 1, "Set Filter Fail");
}

int SetLensPosition(int lens, int /*mode*/, int32_t position) {
  uint8_t data[IOBoardLensData::PositionBytes] = {};
  data[IOBoardLensData::Lens] = static_cast<uint8_t>(lens);
  // The position travels as its two's complement bits, so -2 is sent as FE FF FF FF and
  // GetLensPosition turns it back into -2.
  PutLE32(data + IOBoardLensData::Position, static_cast<uint32_t>(position));
  return SendCommand(KM_IOBOARD_OP("SetLensPosition"), IOCMD_SET_LENS_POSITION, data, sizeof data,
                     "Set Lens Position Fail");
}

int SetLensCalibrate(int lens, int value) {
  const uint8_t data[2] = {static_cast<uint8_t>(lens), static_cast<uint8_t>(value)};
  return SendCommand(KM_IOBOARD_OP("SetLensCalibrate"), IOCMD_SET_LENS_CALIBRATE, data, sizeof data,
                     "Set Lens Calibrate Fail");
}

int SetLensLimitPrevStep(int lens, uint16_t steps, int index) {
  return SendLensSteps(KM_IOBOARD_OP("SetLensLimitPrevStep"), IOCMD_SET_LENS_LIMIT_PREV_STEP, lens, steps, index,
                       "Set Lens Limit Prev Step Fail");
}

int SetLensHomeNextStep(int lens, uint16_t steps, int index) {
  return SendLensSteps(KM_IOBOARD_OP("SetLensHomeNextStep"), IOCMD_SET_LENS_HOME_NEXT_STEP, lens, steps, index,
                       "Set Lens Home Next Step Fail");
}

int SetLensLimitReverseStep(int lens, uint16_t steps, int index) {
  return SendLensSteps(KM_IOBOARD_OP("SetLensLimitReverseStep"), IOCMD_SET_LENS_LIMIT_REVERSE_STEP, lens, steps,
                       index, "Set Lens Limit Reverse Step Fail");
}

int SetLensHomeReverseStep(int lens, uint16_t steps, int index) {
  return SendLensSteps(KM_IOBOARD_OP("SetLensHomeReverseStep"), IOCMD_SET_LENS_HOME_REVERSE_STEP, lens, steps,
                       index, "Set Lens Home Reverse Step Fail");
}

int SetIndicator(const IOBoardSignalRecord& record) {
  uint8_t data[IOBoardSignalRecord::Size];
  record.Encode(data);
  return SendCommand(KM_IOBOARD_OP("SetIndicator"), IOCMD_SET_INDICATOR, data, sizeof data, "Set Indicator Fail");
}

int SetBuzzer(const IOBoardSignalRecord& record) {
  uint8_t data[IOBoardSignalRecord::Size];
  record.Encode(data);
  return SendCommand(KM_IOBOARD_OP("SetBuzzer"), IOCMD_SET_BUZZER, data, sizeof data, "Set Buzzer Fail");
}

int SetRTC(const IOBoardRTC& record) {
  const Op op = KM_IOBOARD_OP("SetRTC");
  uint8_t sent[IOBoardRTC::Size];
  record.Encode(sent);
  const int r = SendCommand(op, IOCMD_SET_RTC, sent, sizeof sent, "Set RTC Fail");
  if (r != IO_OK) return r;
  uint8_t back[IOBoardRTC::Size];
  const int q = QueryRecord(op, IOCMD_GET_RTC, 0, 0, back, sizeof back, "Get RTC Fail");
  if (q != IO_OK) return q;
  // The clock is read back after writing, and only the minutes are compared. With 30 sent, 29 to
  // 31 are accepted and 32 gives IO_FAIL.
  const int difference =
      static_cast<int>(back[IOBoardRTCLayout::Minute]) - static_cast<int>(sent[IOBoardRTCLayout::Minute]);
  if (difference > 1 || difference < -1) {
    LogFail(op, IO_FAIL, "Set RTC Fail");
    return IO_FAIL;
  }
  return IO_OK;
}

int GetSystemInfo(IOBoardSystemInfo& out) {
  return QueryRecord(KM_IOBOARD_OP("GetSystemInfo"), IOCMD_GET_SYSTEM_INFO, 0, 0, out.bytes, sizeof out.bytes,
                     "Get System Info Fail");
}

int GetIdentity(IOBoardIdentity& out) {
  return QueryRecord(KM_IOBOARD_OP("GetIdentity"), IOCMD_GET_IDENTITY, 0, 0, out.bytes, sizeof out.bytes,
                     "Get Identity Fail");
}

int GetDevice(IOBoardDevice& out) {
  return QueryRecord(KM_IOBOARD_OP("GetDevice"), IOCMD_GET_DEVICE, 0, 0, out.bytes, sizeof out.bytes,
                     "Get Device Fail", IO_DONE);
}

int GetSystemStatus(IOBoardStatus& out) {
  return QueryRecord(KM_IOBOARD_OP("GetSystemStatus"), IOCMD_GET_SYSTEM_STATUS, 0, 0, out.bytes, sizeof out.bytes,
                     "Get System Status Fail");
}

int GetLight(int& bit) {
  uint8_t reply[IOBoardValueBytes];
  const int r = QueryRecord(KM_IOBOARD_OP("GetLight"), IOCMD_GET_LIGHT, 0, 0, reply, sizeof reply, "Get Light Fail");
  if (r != IO_OK) return r;
  const uint32_t mask = GetLE32(reply);
  // Reports the lowest set bit only: a mask of 0x20002 has bits 1 and 17 set and gives 1. An empty
  // mask gives -1, the same value that SetLight takes for all off.
  bit = -1;
  for (int i = 0; i < 32; ++i) {
    if (mask & (1u << i)) {
      bit = i;
      break;
    }
  }
  return IO_OK;
}

int GetFilter(int& slot) {
  uint8_t reply = 0;
  const int r = QueryRecord(KM_IOBOARD_OP("GetFilter"), IOCMD_GET_FILTER, 0, 0, &reply, 1, "Get Filter Fail");
  // The reply is one byte, so a slot read from the board lies between 0 and 255; on failure slot
  // is left alone.
  if (r == IO_OK) slot = reply;
  return r;
}

int GetLensPosition(int lens, int32_t& position) {
  uint8_t reply[4];
  const int r = QueryRecord(KM_IOBOARD_OP("GetLensPosition"), IOCMD_GET_LENS_POSITION, static_cast<uint8_t>(lens),
                            0, reply, sizeof reply, "Get Lens Position Fail");
  if (r == IO_OK) position = static_cast<int32_t>(GetLE32(reply));
  return r;
}

int GetLensStatus(uint8_t states[3]) {
  return QueryRecord(KM_IOBOARD_OP("GetLensStatus"), IOCMD_GET_LENS_STATUS, 0, 0, states, IOBoardLensStates,
                     "Get Lens Status Fail");
}

int GetLensCalibrate(int lens, int& value) {
  uint8_t reply = 0;
  const int r = QueryRecord(KM_IOBOARD_OP("GetLensCalibrate"), IOCMD_GET_LENS_CALIBRATE,
                            static_cast<uint8_t>(lens), 0, &reply, 1, "Get Lens Calibrate Fail");
  if (r == IO_OK) value = reply;
  return r;
}

int GetLensLimitPrevStep(int lens, uint32_t& steps, int index) {
  return QueryLensSteps(KM_IOBOARD_OP("GetLensLimitPrevStep"), IOCMD_GET_LENS_LIMIT_PREV_STEP, lens, steps, index,
                        "Get Lens Limit Prev Step Fail");
}

int GetLensHomeNextStep(int lens, uint32_t& steps, int index) {
  return QueryLensSteps(KM_IOBOARD_OP("GetLensHomeNextStep"), IOCMD_GET_LENS_HOME_NEXT_STEP, lens, steps, index,
                        "Get Lens Home Next Step Fail");
}

int GetLensLimitReverseStep(int lens, uint32_t& steps, int index) {
  return QueryLensSteps(KM_IOBOARD_OP("GetLensLimitReverseStep"), IOCMD_GET_LENS_LIMIT_REVERSE_STEP, lens, steps,
                        index, "Get Lens Limit Reverse Step Fail");
}

int GetLensHomeReverseStep(int lens, uint32_t& steps, int index) {
  return QueryLensSteps(KM_IOBOARD_OP("GetLensHomeReverseStep"), IOCMD_GET_LENS_HOME_REVERSE_STEP, lens, steps,
                        index, "Get Lens Home Reverse Step Fail");
}

int GetRTC(IOBoardRTC& out) {
  uint8_t reply[IOBoardRTC::Size];
  const int r = QueryRecord(KM_IOBOARD_OP("GetRTC"), IOCMD_GET_RTC, 0, 0, reply, sizeof reply, "Get RTC Fail");
  if (r == IO_OK) out.Decode(reply);
  return r;
}

// ---------------------------------------------------------------------------
// Boot loader

namespace {

// Writes the next packet number into the packet and returns it.
uint32_t StampPackNo(uint8_t* packet) {
  // The stamped number is the one before the increment. SendRawPacket adds one more after a
  // successful write, so numbers rise by two a packet: from 1, the packets carry 1, 3, 5.
  const uint32_t number = g_uiLDROMPackNo.fetch_add(1);
  PutLE32(packet + IOBoardLoaderNumberOffset, number);
  return number;
}

int SendRawPacket(const uint8_t* packet) {
  IOBoardPacket unused;
  const int r = Send(unused, packet, SEND_RAW);
  // Advances only after a successful write; a failed packet has used up just the one step from
  // StampPackNo.
  if (r == IO_OK) g_uiLDROMPackNo.fetch_add(1);
  return r;
}

// A zeroed loader packet with its command word, in the staging buffer.
uint8_t* LoaderPacket(uint32_t command, uint8_t fill = 0) {
  uint8_t* packet = Staging();
  // The fill comes before the command word, so unused bytes hold the fill value. Each call reuses
  // the same buffer, which destroys the packet built before it.
  memset(packet, fill, IOBoardPacketSize);
  PutLE32(packet + IOBoardLoaderCommandOffset, command);
  return packet;
}

// Opens the firmware file and takes its size; logs and returns the code
// when it cannot be opened, sized or (with rejectEmpty) is empty.
int OpenFirmware(const Op& op, const char* path, bool rejectEmpty, FILE*& file, uint32_t& size) {
  // On success the open file, rewound to its start, belongs to the caller, who must close it. On
  // failure it is already closed and file is null.
  file = path ? fopen(path, "rb") : nullptr;
  if (!file) {
    LogPathFail(op, IO_FILE_OPEN_FAIL, path ? path : "", "Open Fail");
    return IO_FILE_OPEN_FAIL;
  }
  long end = -1;
  if (fseek(file, 0, SEEK_END) == 0) end = ftell(file);
  // The size must fit 32 bits, since the loader packet carries it in a four-byte field.
  if (end < 0 || static_cast<unsigned long>(end) > 0xFFFFFFFFul || fseek(file, 0, SEEK_SET) != 0 ||
      (rejectEmpty && end == 0)) {
    fclose(file);
    file = nullptr;
    LogPathFail(op, IO_FILE_READ_FAIL, path, "Raed Fail");
    return IO_FILE_READ_FAIL;
  }
  size = static_cast<uint32_t>(end);
  return IO_OK;
}

// Sends an opened image: the sync, the first packet with the address and
// the size, then 56 bytes a packet. Closes the file.
int SendAPROM(FILE* file, uint32_t size, const char* path) {
  const Op op = KM_IOBOARD_OP("LDROM_UpdateAPROM");
  // Closes the file on each way out, early returns included, so callers must not close it after
  // handing it over.
  struct FileCloser {
    FILE* f;
    ~FileCloser() { fclose(f); }
  } closer{file};
  if (!CheckOpen(op)) return IO_NOT_EXIST;
  // Synchronise before building the first packet: LDROM_SyncPackNo uses the same staging buffer
  // and would overwrite it.
  int r = LDROM_SyncPackNo();
  if (r != IO_OK) return r;

  // The 0xFF fill remains wherever the file has no data, so the space behind a short image is sent
  // as 0xFF.
  uint8_t* packet = LoaderPacket(LDCMD_UPDATE_APROM, 0xFF);
  StampPackNo(packet);
  PutLE32(packet + IOBoardLoaderArgumentOffset, 0);  // start address
  PutLE32(packet + IOBoardLoaderSecondArgumentOffset, size);
  size_t n = fread(packet + IOBoardFirstAPROMOffset, 1, IOBoardFirstAPROMBytes, file);
  // Reading nothing is an error only when the end of the file was not the cause; an empty image
  // passes here and sends just this one packet.
  if (n == 0 && !feof(file)) {
    LogPathFail(op, IO_FILE_READ_FAIL, path, "Raed Fail");
    return IO_FILE_READ_FAIL;
  }
  if (SendRawPacket(packet) != IO_OK) {
    LogFail(op, IO_WRITE_FAIL, "1.LDROM Update AP ROM Fail");
    return IO_WRITE_FAIL;
  }
  uint32_t remaining = size - static_cast<uint32_t>(n);
  while (remaining != 0) {
    packet = LoaderPacket(0, 0xFF);
    n = fread(packet + IOBoardNextAPROMOffset, 1, IOBoardNextAPROMBytes, file);
    if (n == 0 && !feof(file)) {
      LogPathFail(op, IO_FILE_READ_FAIL, path, "Raed Fail");
      return IO_FILE_READ_FAIL;
    }
    StampPackNo(packet);
    // With 60 bytes left, one packet takes 56 and the last carries 4 plus 0xFF fill. With exactly
    // 56 left the packet does not count as last, but the subtraction below reaches 0 and ends the
    // loop all the same.
    const bool last = remaining < static_cast<uint32_t>(IOBoardNextAPROMBytes);
    if (SendRawPacket(packet) != IO_OK) {
      LogFail(op, IO_WRITE_FAIL, last ? "3.LDROM Update AP ROM Fail" : "2.LDROM Update AP ROM Fail");
      return IO_WRITE_FAIL;
    }
    remaining = last ? 0 : remaining - IOBoardNextAPROMBytes;
  }
  return IO_OK;
}

}  // namespace

int LDROM_Connect() {
  const Op op = KM_IOBOARD_OP("LDROM_Connect");
  // The channel may still be open on the application, so it is closed before the loader, a device
  // with its own ids, is opened.
  if (g_bIOBoardOpen.load()) CloseChannel();
  g_bIOBoardOpen.store(OpenLoader());
  if (!g_bIOBoardOpen.load()) {
    LogFail(op, IO_NOT_EXIST, "IOBoard Not Exist");
    return IO_NOT_EXIST;
  }
  uint8_t* packet = LoaderPacket(LDCMD_CONNECT);
  StampPackNo(packet);
  if (SendRawPacket(packet) != IO_OK) {
    LogFail(op, IO_WRITE_FAIL, "Set Flash Mode Fail");
    return IO_WRITE_FAIL;
  }
  return IO_OK;
}

int LDROM_SyncPackNo() {
  const Op op = KM_IOBOARD_OP("LDROM_SyncPackNo");
  if (!CheckOpen(op)) return IO_NOT_EXIST;
  uint8_t* packet = LoaderPacket(LDCMD_SYNC_PACKNO);
  // The packet carries the same number twice, as its own number and as the argument.
  PutLE32(packet + IOBoardLoaderArgumentOffset, StampPackNo(packet));
  if (SendRawPacket(packet) != IO_OK) {
    LogFail(op, IO_WRITE_FAIL, "Sync Pack No Fail");
    return IO_WRITE_FAIL;
  }
  return IO_OK;
}

int LDROM_UpdateConfig(uint32_t word0, uint32_t word1) {
  const Op op = KM_IOBOARD_OP("LDROM_UpdateConfig");
  if (!CheckOpen(op)) return IO_NOT_EXIST;
  // The sync has to come before LoaderPacket, because both build their packet in the staging
  // buffer.
  const int r = LDROM_SyncPackNo();
  if (r != IO_OK) return r;
  uint8_t* packet = LoaderPacket(LDCMD_UPDATE_CONFIG);
  StampPackNo(packet);
  PutLE32(packet + IOBoardLoaderArgumentOffset, word0);
  PutLE32(packet + IOBoardLoaderSecondArgumentOffset, word1);
  if (SendRawPacket(packet) != IO_OK) {
    LogFail(op, IO_WRITE_FAIL, "LDROM Update Config Fail");
    return IO_WRITE_FAIL;
  }
  return IO_OK;
}

int LDROM_UpdateAPROM(const char* path) {
  const Op op = KM_IOBOARD_OP("LDROM_UpdateAPROM");
  if (!CheckOpen(op)) return IO_NOT_EXIST;
  FILE* file = nullptr;
  uint32_t size = 0;
  // An empty file is accepted here, unlike in UpdateFW, which passes true.
  const int r = OpenFirmware(op, path, false, file, size);
  if (r != IO_OK) return r;
  return SendAPROM(file, size, path);
}

int LDROM_RunAPROM() {
  const Op op = KM_IOBOARD_OP("LDROM_RunAPROM");
  if (!CheckOpen(op)) return IO_NOT_EXIST;
  uint8_t* packet = LoaderPacket(LDCMD_RUN_APROM);
  StampPackNo(packet);
  if (SendRawPacket(packet) != IO_OK) {
    WriteLog(LOG_ERROR, Source, op.line, "Error LDROM_RunApRom");
    return IO_WRITE_FAIL;
  }
  // Gives the board time to leave the loader before its application is looked for; the old channel
  // is closed after the wait.
  SleepMs(RestartWaitMs);
  CloseChannel();
  // A failed reopening shows only in the flag, and the return value is still IO_DONE. Callers that
  // need the application must test g_bIOBoardOpen, as Init does.
  g_bIOBoardOpen.store(OpenApplication());
  return IO_DONE;
}

// Runs the whole update: check the file, send SetFlashMode(1), wait, connect to the loader, write
// the configuration, send the image and start it. The order matters, since each step relies on the
// mode or channel set up by the one before, and the first failure ends the update.
int UpdateFW(const char* path) {
  // The image is checked before the board leaves its application, so that
  // a missing or empty file leaves it running.
  FILE* file = nullptr;
  uint32_t size = 0;
  int r = OpenFirmware(KM_IOBOARD_OP("UpdateFW"), path, true, file, size);
  if (r != IO_OK) return r;
  r = SetFlashMode(1);
  if (r == IO_OK) {
    SleepMs(RestartWaitMs);
    r = LDROM_Connect();
  }
  if (r == IO_OK) r = LDROM_UpdateConfig(IOBoardConfigWord0, IOBoardConfigWord1);
  // Until SendAPROM is called the file still belongs to this function, so it is closed here. After
  // that call SendAPROM has closed it, whatever the result.
  if (r != IO_OK) {
    fclose(file);
    return r;
  }
  r = SendAPROM(file, size, path);
  if (r != IO_OK) return r;
  r = LDROM_RunAPROM();
  // LDROM_RunAPROM reports success as IO_DONE; it is turned into IO_OK because
  // KMUSBIOBoard::UpdateFW counts anything else as a failure.
  return r < 0 ? r : IO_OK;
}

}  // namespace KMUSBIOBoardSDK

}  // namespace km
