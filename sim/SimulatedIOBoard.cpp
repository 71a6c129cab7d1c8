/*
 * Emulates the IO board on the HID bus with two faces, the application firmware and the boot
 * loader, of which at most one is visible at a time. A written report becomes a packet for the
 * face the handle was opened on; the application joins packets into commands, changes its state or
 * queues reply packets, and reads drain that queue. A restart or an unplug raises a generation
 * number, which kills the open handle until the host opens the board again. Motors, filter and
 * calibration advance by status polls, while the clock and the restart delay follow the
 * millisecond clock. Public methods take the mutex; the private helpers expect it to be held.
 */
#include "sim/SimulatedIOBoard.h"

#include <time.h>

#include <algorithm>
#include <cstring>

#include "KMByteOrder.h"
#include "KMClock.h"

namespace km {

namespace {

// Motor maxima that ResetDevice writes into the device record. Moves are limited by the record,
// not by these constants, so a host that rewrites the record changes the travel.
constexpr int32_t DefaultFocusMax = 600;
constexpr int32_t DefaultIrisMax = 19;
constexpr int32_t DefaultZoomMax = 99;
// Values for damaged replies: a length of 60 is above the 52 data bytes allowed, a total of 5000
// is above 4096, and a 5-byte report ends inside the packet header.
constexpr uint32_t CorruptLength = 60;
constexpr uint32_t CorruptTotal = 5000;
constexpr size_t ShortReportSize = 5;

using Time = SimulatedIOBoard::Time;
using Signal = SimulatedIOBoard::Signal;

// timegm reads the fields as UTC, so no time zone or daylight saving shifts the board's clock. It
// also carries fields that are out of range: 30 February 2024 becomes 1 March.
int64_t CivilToSeconds(const Time& t) {
  tm fields{};
  fields.tm_year = t.year - 1900;
  fields.tm_mon = t.month - 1;
  fields.tm_mday = t.day;
  fields.tm_hour = t.hour;
  fields.tm_min = t.minute;
  fields.tm_sec = t.second;
  return static_cast<int64_t>(timegm(&fields));
}

// Inverse of CivilToSeconds, also in UTC, so a valid time survives the round trip unchanged.
// gmtime_r fills the local struct instead of a shared static one.
Time SecondsToCivil(int64_t seconds) {
  const time_t value = static_cast<time_t>(seconds);
  tm fields{};
  gmtime_r(&value, &fields);
  Time t;
  t.year = fields.tm_year + 1900;
  t.month = fields.tm_mon + 1;
  t.day = fields.tm_mday;
  t.hour = fields.tm_hour;
  t.minute = fields.tm_min;
  t.second = fields.tm_sec;
  return t;
}

// The clock record as the board sends and takes it.
void PutClock(uint8_t* out, const Time& t) {
  using namespace IOBoardRTCLayout;
  // The year is the one two-byte field, low byte first: 2024 is 0x07E8 and goes out as E8 07.
  PutLE16(out + Year, static_cast<uint16_t>(t.year));
  out[Month] = static_cast<uint8_t>(t.month);
  out[Day] = static_cast<uint8_t>(t.day);
  out[Reserved] = 0;
  out[Hour] = static_cast<uint8_t>(t.hour);
  out[Minute] = static_cast<uint8_t>(t.minute);
  out[Second] = static_cast<uint8_t>(t.second);
}

// Takes the bytes as they come and skips the reserved one. Range is not checked here;
// CivilToSeconds normalises what it is given.
Time TakeClock(const uint8_t* in) {
  using namespace IOBoardRTCLayout;
  Time t;
  t.year = GetLE16(in + Year);
  t.month = in[Month];
  t.day = in[Day];
  t.hour = in[Hour];
  t.minute = in[Minute];
  t.second = in[Second];
  return t;
}

// Reads the whole signal record, so the caller must first check that IOBoardSignalLayout::Bytes
// are present.
Signal TakeSignal(const uint8_t* in) {
  using namespace IOBoardSignalLayout;
  Signal signal;
  signal.mode = in[Mode];
  signal.onTime = GetLE32(in + OnTime);
  signal.offTime = GetLE32(in + OffTime);
  signal.count = in[Count];
  return signal;
}

// The firmware's checksum: the unsigned sum of the bytes before it.
uint32_t PacketSum(const uint8_t* packet) {
  // Incoming packets are checked and outgoing ones stamped with this same sum. It must be taken
  // after every other field is written.
  uint32_t sum = 0;
  for (int i = 0; i < IOBoardChecksumOffset; ++i) sum += packet[i];
  return sum;
}

// Offsets of the three motor maxima in the device record, by lens.
const size_t MaximumOffsets[3] = {IOBoardDeviceLayout::FocusMax, IOBoardDeviceLayout::IrisMax,
                                  IOBoardDeviceLayout::ZoomMax};

// Milliseconds in 32 bits start again after about 49.7 days, so users subtract two readings
// instead of comparing them directly.
uint32_t NowMs() { return CurrentClock().NowMs(); }

// Guards every index by lens into the motor, calibration, step and offset arrays. Execute passes
// -1 when a command carries no lens byte, which fails here.
bool ValidLens(int lens) { return lens >= 0 && lens < 3; }

// The iris motor, and the lens-step tables in the order of their commands.
constexpr int IrisLens = 1;
// The order is part of the protocol handling: Execute and Answer get the table number by
// subtracting the first command code of the group, and LensSteps takes the same numbers.
enum StepTable { LimitPrevTable = 0, HomeNextTable = 1, LimitReverseTable = 2, HomeReverseTable = 3 };

}  // namespace

SimulatedIOBoard::SimulatedIOBoard() : SimulatedIOBoard(IOBoardDefaultVendorId, IOBoardDefaultProductId) {}

// Runs without the mutex, since no other thread can hold the object yet.
SimulatedIOBoard::SimulatedIOBoard(uint16_t vendor, uint16_t product) : m_vendor(vendor), m_product(product) {
  ResetIdentity();
  ResetDevice();
  PutLE32(m_info.data() + IOBoardSystemInfoLayout::DeviceId, 0x08200001u);
  m_info[IOBoardSystemInfoLayout::HardwareId] = 3;
  m_info[IOBoardSystemInfoLayout::ModelId] = 1;
  const char version[] = "SIM-1.0.0";
  // sizeof includes the closing zero, so 10 bytes are copied for the 9 characters.
  memcpy(m_info.data() + IOBoardSystemInfoLayout::Version, version, sizeof version);
  const Time start{2024, 3, 15, 9, 30, 0};  // the clock's time at power-on
  m_clockBase = CivilToSeconds(start);
  m_clockSetAtMs = NowMs();
  // With these values each iris step moves the aperture by exactly one. A reversal costs nothing
  // either: MoveIris takes off IrisPlayTime minus the reverse entry, which is 0 here.
  for (int index = 0; index < StepEntries; ++index) {
    m_steps[LimitPrevTable][IrisLens][index] = IrisStepTime;
    m_steps[HomeNextTable][IrisLens][index] = IrisStepTime;
    m_steps[LimitReverseTable][IrisLens][index] = IrisPlayTime;
    m_steps[HomeReverseTable][IrisLens][index] = IrisPlayTime;
  }
}

// Gives each byte a value that depends on its offset (0x40, 0x47, 0x4E and so on, modulo 256). The
// serial goes in afterwards, or the pattern would overwrite it.
void SimulatedIOBoard::ResetIdentity() {
  for (size_t i = 0; i < m_identity.size(); ++i) m_identity[i] = static_cast<uint8_t>(0x40 + i * 7);
  SetSerialField("SIM0001");
}

// Clearing first keeps the tail of a longer old serial from showing behind a shorter new one. A
// serial that fills the field has no closing zero, which Serial() allows for.
void SimulatedIOBoard::SetSerialField(const std::string& serial) {
  uint8_t* field = m_identity.data() + IOBoardIdentityLayout::Serial;
  memset(field, 0, IOBoardIdentityLayout::SerialBytes);
  memcpy(field, serial.data(), std::min(serial.size(), IOBoardIdentityLayout::SerialBytes));
}

// Fills the record with a pattern by offset (byte 20 is 260 modulo 256, so 4), then lays the known
// fields over it. Motor positions and step tables stay as they are.
void SimulatedIOBoard::ResetDevice() {
  for (size_t i = 0; i < m_device.size(); ++i) m_device[i] = static_cast<uint8_t>(i * 13);
  PutLE32(m_device.data() + IOBoardDeviceLayout::FocusMax, static_cast<uint32_t>(DefaultFocusMax));
  PutLE32(m_device.data() + IOBoardDeviceLayout::IrisMax, static_cast<uint32_t>(DefaultIrisMax));
  PutLE32(m_device.data() + IOBoardDeviceLayout::ZoomMax, static_cast<uint32_t>(DefaultZoomMax));
  // The host can read these two times from the record; MoveIris itself works from the step tables
  // and its constants.
  PutLE32(m_device.data() + IOBoardDeviceLayout::BackwardOneStepTime, static_cast<uint32_t>(IrisNominalStepTime));
  PutLE32(m_device.data() + IOBoardDeviceLayout::ForwardOneStepTime, static_cast<uint32_t>(IrisNominalStepTime));
}

// Finds where the iris really ends up when the host's step times are applied, one position at a
// time. The motor's position counts steps, while the aperture adds up the travel those steps
// produced, so badly tuned tables make the two drift apart.
void SimulatedIOBoard::MoveIris(int32_t from, int32_t to) {
  const int32_t maximum = static_cast<int32_t>(GetLE32(m_device.data() + IOBoardDeviceLayout::IrisMax));
  const int direction = to > from ? 1 : -1;
  const auto entry = [this](int table, int32_t index) {
    // A position outside the table has no step time and therefore adds no travel.
    return index >= 0 && index < StepEntries ? double(m_steps[table][IrisLens][index]) : 0.0;
  };
  for (int32_t p = from; p != to; p += direction) {
    // The entry belongs to the position being entered: going from 5 to 3 uses entries 4 and 3 of
    // LimitPrevTable.
    double time = entry(direction > 0 ? HomeNextTable : LimitPrevTable, p + direction);
    // The first step after a change of direction loses the play, less what the reverse table gives
    // back at the position being left. Later steps the same way skip this, because the direction
    // is stored below and kept between moves.
    if (m_irisDirection != 0 && m_irisDirection != direction) {
      time -= IrisPlayTime - entry(direction > 0 ? HomeReverseTable : LimitReverseTable, p);
    }
    // Travel is the time as a share of IrisStepTime: half the time opens or closes by 0.5. The
    // floor of 0 keeps large play from moving the iris backwards.
    m_irisAperture += direction * std::max(time, 0.0) / IrisStepTime;
    m_irisDirection = direction;
  }
  // Reaching either end sets the aperture exactly, so error gathered on the way is dropped there.
  // In between, the last line keeps it within 0 and the maximum.
  if (to <= 0) m_irisAperture = 0;
  if (to >= maximum) m_irisAperture = std::max<int32_t>(maximum, 0);
  m_irisAperture = std::min(std::max(m_irisAperture, 0.0), double(std::max<int32_t>(maximum, 0)));
}

// Completes a move. MoveIris needs both the old and the new position, so it runs before the
// position is overwritten.
void SimulatedIOBoard::Arrive(int lens) {
  Motor& motor = m_motors[lens];
  if (lens == IrisLens && motor.target != motor.position) MoveIris(motor.position, motor.target);
  motor.position = motor.target;
}

// ---------------------------------------------------------------------------
// Bus and handle

SimulatedIOBoard::Face SimulatedIOBoard::CurrentFace() const {
  // What the host can see on the bus now. An unplugged board shows nothing, whatever its mode.
  if (!m_plugged) return Face::None;
  // The signed difference stays right when the tick wraps: with a return due at 100 and the tick
  // at 4294967290 it is -106, so the board is still away. At the exact due time it is back.
  if (m_restarting && static_cast<int32_t>(NowMs() - m_backAtMs) < 0) return Face::None;
  return m_mode == Mode::Loader ? Face::Loader : Face::Application;
}

// Switches the firmware and takes the board off the bus for m_restartMs. The received image and
// its announced size are kept, so they can still be read after the update.
void SimulatedIOBoard::Restart(Mode mode) {
  m_mode = mode;
  m_restarting = true;
  m_backAtMs = NowMs() + m_restartMs;
  // The face alone could not expose a stale handle: application, loader, then application again
  // looks the same, but the generation has moved on by two.
  ++m_generation;
  m_assembling = false;
  m_replies.clear();
  if (mode == Mode::Loader) {
    m_loaderConnected = false;
    m_receivingImage = false;
  } else {
    m_lightMask = 0;  // the application starts with every light off
  }
}

// A handle works while it is open, no restart or unplug has happened since, and its face is on the
// bus. Write and Read both refuse without this.
bool SimulatedIOBoard::HandleValid() const {
  return m_openFace != Face::None && m_openGeneration == m_generation && CurrentFace() == m_openFace;
}

// Adds at most one entry to out and leaves existing ones in place. The loader has its own fixed
// ids, which SetApplicationIds does not touch.
void SimulatedIOBoard::Enumerate(uint16_t vendor, uint16_t product, std::vector<HidDeviceInfo>& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_enumerations;
  const Face face = CurrentFace();
  if (face == Face::Application && vendor == m_vendor && product == m_product) {
    out.push_back(HidDeviceInfo{ApplicationPath, m_vendor, m_product});
  } else if (face == Face::Loader && vendor == IOBoardLoaderVendorId && product == IOBoardLoaderProductId) {
    out.push_back(HidDeviceInfo{LoaderPath, IOBoardLoaderVendorId, IOBoardLoaderProductId});
  }
}

bool SimulatedIOBoard::Open(const std::string& path, uint16_t vendor, uint16_t product) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_opens;
  // The previous handle and its unread replies go first, so a failed open leaves the board closed.
  m_openFace = Face::None;
  m_replies.clear();
  const Face face = CurrentFace();
  const bool application = face == Face::Application && path == ApplicationPath && vendor == m_vendor &&
                           product == m_product;
  const bool loader = face == Face::Loader && path == LoaderPath && vendor == IOBoardLoaderVendorId &&
                      product == IOBoardLoaderProductId;
  // Path and ids must both belong to the face that is visible now; the application's path is
  // refused while the loader runs.
  if (!application && !loader) return false;
  m_openFace = face;
  m_openGeneration = m_generation;
  return true;
}

// Tells whether a handle is held, not whether it still works: it stays true after an unplug or
// restart until Close or another Open.
bool SimulatedIOBoard::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_openFace != Face::None;
}

void SimulatedIOBoard::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_openFace = Face::None;
  m_replies.clear();
}

bool SimulatedIOBoard::Write(const uint8_t* report, size_t count, size_t& written, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  written = 0;
  ++m_writes;
  // Byte 0 is the HID report id and must be 0, with at least one packet byte after it. Refused
  // writes count in m_writes but do not use up a planned drop.
  if (!HandleValid() || !report || count < 2 || report[0] != 0) return false;
  // Zero means this write is the one to lose, and -1 means none is planned. DropWrite(2) lets two
  // writes through and loses the third.
  if (m_dropWriteIn == 0) {
    m_dropWriteIn = -1;
    // Unlocked before sleeping, so other threads can use the board during the simulated time-out.
    lock.unlock();
    SleepMs(timeoutMs);
    return false;
  }
  if (m_dropWriteIn > 0) --m_dropWriteIn;
  // A short report is padded with zeros and a long one is cut to the packet size.
  Packet packet{};
  memcpy(packet.data(), report + 1, std::min(count - 1, packet.size()));
  if (m_openFace == Face::Application) {
    HandleApplicationPacket(packet);
  } else {
    HandleLoaderPacket(packet);
  }
  // Success means the report was delivered, even if the firmware then ignored it. A bad checksum
  // shows to the host as a missing reply.
  written = count;
  return true;
}

bool SimulatedIOBoard::Read(uint8_t* report, size_t count, size_t& received, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  received = 0;
  ++m_reads;
  if (!HandleValid() || !report || count < 1) return false;
  // While scripted, the model still handles packets and queues its own replies, but reads do not
  // see them. They are waiting when scripting is switched off, unless something clears them.
  std::deque<Reply>& queue = m_scripted ? m_script : m_replies;
  bool timedOut = queue.empty();
  // TimeOutRead(1) lets one read through and fails the second. Reads that find the queue empty
  // count too.
  if (m_timeOutReadIn == 0) {
    m_timeOutReadIn = -1;
    if (!queue.empty()) queue.pop_front();  // the reply is lost
    timedOut = true;
  } else if (m_timeOutReadIn > 0) {
    --m_timeOutReadIn;
  }
  if (!timedOut) {
    // Copied before pop_front destroys the queued element.
    const Reply reply = queue.front();
    queue.pop_front();
    // One byte of the buffer is needed for the report id. The 5-byte short report gives 6 received
    // bytes; whatever does not fit is lost, since the reply has left the queue.
    const size_t n = std::min(reply.size, count - 1);
    report[0] = 0;
    memcpy(report + 1, reply.bytes.data(), n);
    received = n + 1;
    return true;
  }
  // Replies are queued during Write, so an empty queue is not watched: the read sleeps its full
  // time-out and fails, even if a reply arrives meanwhile.
  lock.unlock();
  SleepMs(timeoutMs);
  return false;
}

// ---------------------------------------------------------------------------
// Application firmware

void SimulatedIOBoard::HandleApplicationPacket(const Packet& packet) {
  // Recorded before any check, so packets the firmware rejects appear in ApplicationPackets as
  // well.
  m_appPackets.push_back(packet);
  const uint8_t* p = packet.data();
  // Dropped without touching a command being assembled, so the host can send the same packet again
  // and carry on.
  if (PacketSum(p) != GetLE32(p + IOBoardChecksumOffset)) {
    ++m_badChecksums;
    return;
  }
  const uint8_t command = p[IOBoardCommandOffset];
  const uint8_t length = p[IOBoardLengthOffset];
  const uint16_t number = GetLE16(p + IOBoardNumberOffset);
  const uint32_t total = GetLE32(p + IOBoardTotalOffset);
  const uint8_t* data = p + IOBoardHeaderSize;
  // Such a length would read past the data area; it also abandons the command in progress.
  if (length > IOBoardPacketDataSize) {
    m_assembling = false;
    return;
  }
  // Packet 1 starts afresh, discarding an unfinished command without notice.
  if (number == 1) {
    if (total == 0) {  // a query: its parameters sit in the data area
      m_assembling = false;
      Answer(command, data);
      return;
    }
    // Refused before any data is stored; the packets that follow are then ignored because nothing
    // is being assembled.
    if (total > ReceiveBufferBytes) {
      m_assembling = false;
      return;
    }
    m_assembling = true;
    m_asmCommand = command;
    m_asmTotal = total;
    m_asmNext = 2;
    m_asmData.assign(data, data + length);
  } else {
    // Later packets must carry the same command and the next number. A gap, a repeat or a stray
    // packet abandons the command, and the host must begin again at packet 1.
    if (!m_assembling || command != m_asmCommand || number != m_asmNext) {
      m_assembling = false;
      return;
    }
    ++m_asmNext;
    m_asmData.insert(m_asmData.end(), data, data + length);
  }
  // For a total of 100, packet 1 brings 52 bytes and packet 2 the other 48. If packet 2 were also
  // full, the 104 bytes would be cut to 100, so padding does not reach the command.
  if (m_asmData.size() >= m_asmTotal) {
    m_assembling = false;
    m_asmData.resize(m_asmTotal);
    Execute(m_asmCommand, m_asmData.data(), m_asmData.size());
  }
}

// Carries out a complete command. No reply is queued for one; a record that is too short or names
// a wrong lens is logged and otherwise ignored, so the host must query to see the effect.
void SimulatedIOBoard::Execute(uint8_t command, const uint8_t* data, size_t size) {
  m_commands.push_back(command);
  const size_t valueBytes = IOBoardValueBytes;
  const int lens = size > IOBoardLensData::Lens ? data[IOBoardLensData::Lens] : -1;
  switch (command) {
    case IOCMD_SET_FLASH_MODE:
      if (size < valueBytes) return;
      m_flashMode = GetLE32(data);
      // The switch to the loader kills the handle that sent this command; the host has to find and
      // open the loader.
      if (m_flashMode == 1) Restart(Mode::Loader);
      return;
    case IOCMD_ERASE_FLASH:
      if (size >= valueBytes) m_lastErase = GetLE32(data);
      return;
    case IOCMD_WRITE_FLASH:
      m_lastFlashWrite.assign(data, data + size);
      return;
    case IOCMD_SET_IDENTITY:
      if (size >= m_identity.size()) memcpy(m_identity.data(), data, m_identity.size());
      return;
    case IOCMD_SET_DEVICE:
      // The motor maxima live in this record, so writing it changes the limits of later moves.
      // Current positions are not adjusted.
      if (size >= m_device.size()) memcpy(m_device.data(), data, m_device.size());
      return;
    case IOCMD_SET_POWER:
      if (size >= valueBytes) m_powerCommand = GetLE32(data);
      return;
    case IOCMD_SET_POWER_MANAGER:
      if (size >= 2) m_powerManager = {data[0], data[1]};
      return;
    case IOCMD_RESET_IDENTITY:
      ResetIdentity();
      return;
    case IOCMD_RESET_DEVICE:
      ResetDevice();
      return;
    case IOCMD_SET_LIGHT:
      if (size >= valueBytes) m_lightMask = GetLE32(data);
      return;
    case IOCMD_SET_FILTER:
      if (size < 1) return;
      // Only a different slot makes the wheel turn; asking for the current one leaves the
      // countdown alone. FilterSlot reports the new slot at once, even while turning.
      if (data[0] != m_filterSlot) m_filterBusyLeft = m_filterTurnPolls;
      m_filterSlot = data[0];
      return;
    case IOCMD_SET_LENS_POSITION: {
      if (size < IOBoardLensData::PositionBytes || !ValidLens(lens)) return;
      const int32_t maximum = static_cast<int32_t>(GetLE32(m_device.data() + MaximumOffsets[lens]));
      Motor& motor = m_motors[lens];
      const int32_t wanted = static_cast<int32_t>(GetLE32(data + IOBoardLensData::Position));
      // The lower bound is applied last, so a negative maximum in the record still gives 0. With a
      // maximum of 600, 700 becomes 600 and -5 becomes 0.
      motor.target = std::max<int32_t>(0, std::min(wanted, maximum));
      // A new move restarts the countdown from the motor's old position; the earlier target, if
      // not reached, is forgotten. With 0 polls the motor arrives within the command.
      motor.pollsLeft = m_motorMovePolls;
      if (motor.pollsLeft == 0) Arrive(lens);
      return;
    }
    case IOCMD_SET_LENS_CALIBRATE: {
      // The calibrate value must be present, but its content makes no difference here.
      if (size <= IOBoardLensData::CalibrateValue || !ValidLens(lens)) return;
      Calibration& calibration = m_calibration[lens];
      calibration.pollsLeft = m_calibrationPolls;
      // State 1 means running. With no polls configured the final state applies immediately.
      calibration.state = m_calibrationPolls ? 1 : m_calibrationFinal;
      // Overwriting the target also makes a move that is still counting down finish at 0.
      m_motors[lens].position = m_motors[lens].target = 0;  // calibration ends at home
      if (lens == IrisLens) m_irisAperture = 0;
      return;
    }
    case IOCMD_SET_LENS_LIMIT_PREV_STEP:
    case IOCMD_SET_LENS_HOME_NEXT_STEP:
    case IOCMD_SET_LENS_LIMIT_REVERSE_STEP:
    case IOCMD_SET_LENS_HOME_REVERSE_STEP: {
      if (size < IOBoardLensData::StepBytes || !ValidLens(lens)) return;
      const int index = data[IOBoardLensData::StepIndex];
      if (index >= StepEntries) return;
      // Relies on the four command codes being consecutive and in the order of StepTable.
      m_steps[command - IOCMD_SET_LENS_LIMIT_PREV_STEP][lens][index] = GetLE16(data + IOBoardLensData::Steps);
      return;
    }
    case IOCMD_SET_INDICATOR:
      if (size >= IOBoardSignalLayout::Bytes) m_indicator = TakeSignal(data);
      return;
    case IOCMD_SET_BUZZER:
      if (size >= IOBoardSignalLayout::Bytes) m_buzzer = TakeSignal(data);
      return;
    case IOCMD_SET_RTC:
      // With the clock locked, the command is logged but the old time keeps running.
      if (size < IOBoardRTCLayout::Bytes || !m_clockWritable) return;
      m_clockBase = CivilToSeconds(TakeClock(data));
      m_clockSetAtMs = NowMs();
      return;
    default:
      return;
  }
}

// Builds the reply to a query. Some queries also advance the model, so how often the host asks
// matters. Params is the packet's data area, read whatever length the packet states.
void SimulatedIOBoard::Answer(uint8_t command, const uint8_t* params) {
  m_commands.push_back(command);
  // Zeroed, so a query with a bad lens or index answers zeros. The other records must fit in the
  // device record's size.
  uint8_t reply[IOBoardDeviceLayout::Bytes] = {};
  size_t size = 0;
  const int lens = params[IOBoardQueryLensParam];
  const int index = params[IOBoardQueryIndexParam];
  switch (command) {
    case IOCMD_GET_SYSTEM_INFO:
      // The query is already logged; the host sees just a read that times out.
      if (!m_answersSystemInfo) return;
      size = m_info.size();
      memcpy(reply, m_info.data(), size);
      break;
    case IOCMD_GET_IDENTITY:
      size = m_identity.size();
      memcpy(reply, m_identity.data(), size);
      break;
    case IOCMD_GET_DEVICE:
      size = m_device.size();
      memcpy(reply, m_device.data(), size);
      break;
    case IOCMD_GET_SYSTEM_STATUS:
      size = IOBoardStatusLayout::Bytes;
      // Each status query uses up one entry, and the last one stays: a sequence of 1, 2 answers 1,
      // 2, 2 and so on.
      if (!m_plateSequence.empty()) {
        m_plateType = m_plateSequence.front();
        if (m_plateSequence.size() > 1) m_plateSequence.pop_front();
      }
      reply[IOBoardStatusLayout::Plate] = m_plateType;
      if (m_statusFlag) reply[IOBoardStatusLayout::Flag] |= IOBoardStatusLayout::FlagBit;
      reply[IOBoardStatusLayout::Shutdown] = m_powerButton ? 1 : 0;
      // With two turn polls, two status replies show the filter turning and the third shows it at
      // rest.
      if (m_filterBusyLeft > 0) {
        reply[IOBoardStatusLayout::FilterTurning] |= IOBoardStatusLayout::FilterTurningBit;
        --m_filterBusyLeft;
      }
      break;
    case IOCMD_GET_LIGHT:
      size = IOBoardValueBytes;
      PutLE32(reply, m_lightMask);
      break;
    case IOCMD_GET_FILTER:
      size = 1;
      reply[0] = static_cast<uint8_t>(m_filterSlot);
      break;
    case IOCMD_GET_LENS_POSITION:
      size = 4;
      // Until the move ends this is the position it started from. Asking here does not advance the
      // move; the lens status query does.
      if (ValidLens(lens)) PutLE32(reply, static_cast<uint32_t>(m_motors[lens].position));
      break;
    case IOCMD_GET_LENS_STATUS:
      size = IOBoardLensStates;
      // One query counts down all motors. The reply is set before the countdown: with 2 polls left
      // the answers are 1, 1, 0, and the motor arrives during the second.
      for (size_t i = 0; i < IOBoardLensStates; ++i) {
        Motor& motor = m_motors[i];
        reply[i] = motor.pollsLeft > 0 ? 1 : 0;
        if (motor.pollsLeft > 0 && --motor.pollsLeft == 0) Arrive(int(i));
      }
      break;
    case IOCMD_GET_LENS_CALIBRATE:
      size = 1;
      if (ValidLens(lens)) {
        // The state is taken before the countdown, so the query that ends the calibration still
        // answers running and the next one gives the final state.
        Calibration& calibration = m_calibration[lens];
        reply[0] = calibration.state;
        if (calibration.pollsLeft > 0 && --calibration.pollsLeft == 0) calibration.state = m_calibrationFinal;
      }
      break;
    case IOCMD_GET_LENS_LIMIT_PREV_STEP:
    case IOCMD_GET_LENS_HOME_NEXT_STEP:
    case IOCMD_GET_LENS_LIMIT_REVERSE_STEP:
    case IOCMD_GET_LENS_HOME_REVERSE_STEP:
      size = 4;
      if (ValidLens(lens) && index < StepEntries) {
        PutLE32(reply, m_steps[command - IOCMD_GET_LENS_LIMIT_PREV_STEP][lens][index]);
      }
      break;
    case IOCMD_GET_RTC:
      size = IOBoardRTCLayout::Bytes;
      PutClock(reply, SecondsToCivil(ClockSeconds()));
      break;
    default:
      return;  // not a query of this firmware: no answer
  }
  QueueReply(command, reply, size);
}

// Splits a reply into numbered packets that each carry the full total: 120 bytes go out as 52, 52
// and 16, numbered 1 to 3. The loop runs at least once, so an empty reply would still send a
// packet.
void SimulatedIOBoard::QueueReply(uint8_t command, const uint8_t* data, size_t size) {
  const bool corrupt = m_corrupt;
  // Disarmed at once, so a planned fault damages one reply.
  m_corrupt = false;
  const uint32_t total = corrupt && m_replyFault == ReplyFault::TotalOver4096 ? CorruptTotal
                                                                             : static_cast<uint32_t>(size);
  // Starting at 2 shifts the whole reply, so no packet numbered 1 arrives.
  uint16_t number = corrupt && m_replyFault == ReplyFault::FirstPacketNotOne ? 2 : 1;
  size_t offset = 0;
  bool first = true;
  do {
    const size_t length = std::min(size - offset, static_cast<size_t>(IOBoardPacketDataSize));
    Reply reply;
    uint8_t* p = reply.bytes.data();
    p[IOBoardCommandOffset] = command;
    p[IOBoardLengthOffset] = static_cast<uint8_t>(length);
    PutLE16(p + IOBoardNumberOffset, number);
    PutLE32(p + IOBoardTotalOffset, total);
    memcpy(p + IOBoardHeaderSize, data + offset, length);
    // Just the length byte lies; the data copied is still the real part.
    if (corrupt && first && m_replyFault == ReplyFault::LengthOver52) p[IOBoardLengthOffset] = CorruptLength;
    if (corrupt && first && m_replyFault == ReplyFault::ShortReport) reply.size = ShortReportSize;
    // Summed after the damage, so a false length, number or total passes the checksum and must be
    // caught by checking the field itself.
    PutLE32(p + IOBoardChecksumOffset, PacketSum(p));
    m_replies.push_back(reply);
    offset += length;
    ++number;
    first = false;
  } while (offset < size);
}

// Unsigned subtraction gives the right span across one wrap of the tick. Part seconds are dropped:
// 1999 ms counts as 1.
int64_t SimulatedIOBoard::ClockSeconds() const {
  return m_clockBase + static_cast<int64_t>((NowMs() - m_clockSetAtMs) / 1000u);
}

// ---------------------------------------------------------------------------
// Boot loader

void SimulatedIOBoard::HandleLoaderPacket(const Packet& packet) {
  // Loader packets are logged and acted on without a checksum test, and no reply is queued for
  // them.
  m_loaderPackets.push_back(packet);
  const uint8_t* p = packet.data();
  switch (GetLE32(p + IOBoardLoaderCommandOffset)) {
    case LDCMD_CONNECT:
      m_loaderConnected = true;
      return;
    case LDCMD_SYNC_PACKNO:
      return;
    case LDCMD_UPDATE_CONFIG:
      m_config[0] = GetLE32(p + IOBoardLoaderArgumentOffset);
      m_config[1] = GetLE32(p + IOBoardLoaderSecondArgumentOffset);
      return;
    case LDCMD_UPDATE_APROM: {
      m_imageSize = GetLE32(p + IOBoardLoaderSecondArgumentOffset);
      m_image.clear();
      // The first packet holds the command fields as well as data, so it has its own, separate
      // capacity. A smaller image ends here, and the flag below stays off.
      const size_t n = std::min<size_t>(m_imageSize, IOBoardFirstAPROMBytes);
      m_image.assign(p + IOBoardFirstAPROMOffset, p + IOBoardFirstAPROMOffset + n);
      m_receivingImage = m_image.size() < m_imageSize;
      return;
    }
    // Command 0 marks the packets that continue an image. Outside a transfer they are ignored.
    case 0:
      if (m_receivingImage) {
        // Limited to what is still missing, so the padding of the last packet stays out of the
        // image.
        const size_t n = std::min<size_t>(m_imageSize - m_image.size(), IOBoardNextAPROMBytes);
        m_image.insert(m_image.end(), p + IOBoardNextAPROMOffset, p + IOBoardNextAPROMOffset + n);
        m_receivingImage = m_image.size() < m_imageSize;
      }
      return;
    case LDCMD_RUN_APROM:
      // The host loses its handle again and has to reopen the board as the application.
      Restart(Mode::Application);
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------
// Faults and state

void SimulatedIOBoard::DropWrite(unsigned afterWrites) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_dropWriteIn = afterWrites;
}

void SimulatedIOBoard::TimeOutRead(unsigned afterReads) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_timeOutReadIn = afterReads;
}

// Stays armed until a query is answered, since other commands queue no reply. A second call
// replaces the planned fault.
void SimulatedIOBoard::CorruptNextReply(ReplyFault fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_corrupt = true;
  m_replyFault = fault;
}

void SimulatedIOBoard::SetAnswersSystemInfo(bool answers) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_answersSystemInfo = answers;
}

// The handle still counts as open but fails from now on. Lights, motors and records keep their
// values.
void SimulatedIOBoard::Unplug() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_plugged = false;
  ++m_generation;
  m_replies.clear();
  m_assembling = false;
}

// The board returns in the mode it had, but a handle from before the unplug stays dead and must be
// opened again.
void SimulatedIOBoard::Replug() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_plugged = true;
}

// An open handle keeps working, because the ids are compared when enumerating and opening.
void SimulatedIOBoard::SetApplicationIds(uint16_t vendor, uint16_t product) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_vendor = vendor;
  m_product = product;
}

// Applies to later restarts; one under way has its return time fixed already. With 0 the board is
// back at once, yet the handle is still lost.
void SimulatedIOBoard::SetRestartMs(uint32_t ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_restartMs = ms;
}

void SimulatedIOBoard::StartInLoader() {
  std::lock_guard<std::mutex> lock(m_mutex);
  Restart(Mode::Loader);
  // Cleared after Restart has set it, so the loader is on the bus without the delay.
  m_restarting = false;
}

// Gives the mode even while the board is restarting or unplugged; RunningApplication also requires
// it to be on the bus.
bool SimulatedIOBoard::InLoader() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_mode == Mode::Loader;
}

bool SimulatedIOBoard::RunningApplication() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return CurrentFace() == Face::Application;
}

std::vector<SimulatedIOBoard::Packet> SimulatedIOBoard::LoaderPackets() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_loaderPackets;
}

// During a transfer this is the part received so far; it is complete when its size equals
// AnnouncedImageSize.
std::vector<uint8_t> SimulatedIOBoard::ProgrammedImage() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_image;
}

uint32_t SimulatedIOBoard::AnnouncedImageSize() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_imageSize;
}

uint32_t SimulatedIOBoard::ConfigWord(int index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return index == 0 || index == 1 ? m_config[index] : 0;
}

bool SimulatedIOBoard::LoaderConnected() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_loaderConnected;
}

uint32_t SimulatedIOBoard::LightMask() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lightMask;
}

void SimulatedIOBoard::SetLightMask(uint32_t mask) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lightMask = mask;
}

int SimulatedIOBoard::FilterSlot() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_filterSlot;
}

// Places the wheel directly, without the turning polls a host command would cause.
void SimulatedIOBoard::SetFilterSlot(int slot) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_filterSlot = slot;
}

void SimulatedIOBoard::SetFilterTurnPolls(unsigned polls) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_filterTurnPolls = polls;
}

void SimulatedIOBoard::SetMotorMovePolls(unsigned polls) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_motorMovePolls = polls;
}

int32_t SimulatedIOBoard::MotorPosition(int lens) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return ValidLens(lens) ? m_motors[lens].position : 0;
}

// Places the motor without a move: it cancels a countdown, does not apply the maxima, and sets the
// iris aperture to match the position.
void SimulatedIOBoard::SetMotorPosition(int lens, int32_t position) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!ValidLens(lens)) return;
  m_motors[lens].position = m_motors[lens].target = position;
  m_motors[lens].pollsLeft = 0;
  if (lens == IrisLens) m_irisAperture = position;
}

double SimulatedIOBoard::IrisAperture() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_irisAperture;
}

// The poll count applies from the next calibration, but the final state is read when one ends, so
// a running calibration picks up the new value.
void SimulatedIOBoard::SetCalibration(unsigned runningPolls, uint8_t finalState) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calibrationPolls = runningPolls;
  m_calibrationFinal = finalState;
}

// Looking here does not use up a poll, unlike the host's own query.
uint8_t SimulatedIOBoard::CalibrationValue(int lens) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return ValidLens(lens) ? m_calibration[lens].state : 0;
}

uint16_t SimulatedIOBoard::LensSteps(int table, int lens, int index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (table < 0 || table > 3 || !ValidLens(lens) || index < 0 || index >= StepEntries) return 0;
  return m_steps[table][lens][index];
}

// Writes into the device record, so a device reset brings back 600, 19 and 99. Motors already
// beyond a new maximum stay there until moved.
void SimulatedIOBoard::SetMotorMaxima(int32_t focus, int32_t iris, int32_t zoom) {
  std::lock_guard<std::mutex> lock(m_mutex);
  PutLE32(m_device.data() + IOBoardDeviceLayout::FocusMax, static_cast<uint32_t>(focus));
  PutLE32(m_device.data() + IOBoardDeviceLayout::IrisMax, static_cast<uint32_t>(iris));
  PutLE32(m_device.data() + IOBoardDeviceLayout::ZoomMax, static_cast<uint32_t>(zoom));
}

int32_t SimulatedIOBoard::MotorMaximum(int lens) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return ValidLens(lens) ? static_cast<int32_t>(GetLE32(m_device.data() + MaximumOffsets[lens])) : 0;
}

std::vector<uint8_t> SimulatedIOBoard::DeviceRecord() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::vector<uint8_t>(m_device.begin(), m_device.end());
}

std::vector<uint8_t> SimulatedIOBoard::IdentityRecord() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::vector<uint8_t>(m_identity.begin(), m_identity.end());
}

// Bounded by the field size because a full-length serial has no closing zero.
std::string SimulatedIOBoard::Serial() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const uint8_t* field = m_identity.data() + IOBoardIdentityLayout::Serial;
  size_t n = 0;
  while (n < IOBoardIdentityLayout::SerialBytes && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

void SimulatedIOBoard::SetSerial(const std::string& serial) {
  std::lock_guard<std::mutex> lock(m_mutex);
  SetSerialField(serial);
}

// Writes from the start of the record; bytes beyond count keep their values.
void SimulatedIOBoard::SetIdentityBytes(const uint8_t* bytes, size_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  memcpy(m_identity.data(), bytes, std::min(count, m_identity.size()));
}

void SimulatedIOBoard::SetSystemInfo(uint32_t deviceId, uint8_t hardwareId, uint8_t modelId,
                                     const std::string& version) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Clears the old version first, so a shorter one leaves no remains behind it.
  m_info.fill(0);
  PutLE32(m_info.data() + IOBoardSystemInfoLayout::DeviceId, deviceId);
  m_info[IOBoardSystemInfoLayout::HardwareId] = hardwareId;
  m_info[IOBoardSystemInfoLayout::ModelId] = modelId;
  memcpy(m_info.data() + IOBoardSystemInfoLayout::Version, version.data(),
         std::min(version.size(), m_info.size() - IOBoardSystemInfoLayout::Version));
}

void SimulatedIOBoard::SetClock(const Time& time) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_clockBase = CivilToSeconds(time);
  m_clockSetAtMs = NowMs();
}

SimulatedIOBoard::Time SimulatedIOBoard::Clock() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return SecondsToCivil(ClockSeconds());
}

// Locks out the host's command; SetClock still works.
void SimulatedIOBoard::SetClockWritable(bool writable) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_clockWritable = writable;
}

void SimulatedIOBoard::SetPlateType(uint8_t type) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A sequence left in place would replace this type at the next status query.
  m_plateSequence.clear();
  m_plateType = type;
}

void SimulatedIOBoard::SetPlateSequence(const std::vector<uint8_t>& types) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_plateSequence.assign(types.begin(), types.end());
}

void SimulatedIOBoard::SetStatusFlag(bool flag) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_statusFlag = flag;
}

void SimulatedIOBoard::SetPowerButton(bool pressed) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_powerButton = pressed;
}

SimulatedIOBoard::Signal SimulatedIOBoard::Indicator() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_indicator;
}

SimulatedIOBoard::Signal SimulatedIOBoard::Buzzer() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_buzzer;
}

uint32_t SimulatedIOBoard::PowerCommand() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_powerCommand;
}

uint32_t SimulatedIOBoard::FlashMode() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_flashMode;
}

uint32_t SimulatedIOBoard::LastEraseValue() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastErase;
}

std::vector<uint8_t> SimulatedIOBoard::LastFlashWrite() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastFlashWrite;
}

std::array<uint8_t, 2> SimulatedIOBoard::PowerManager() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_powerManager;
}

std::vector<SimulatedIOBoard::Packet> SimulatedIOBoard::ApplicationPackets() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_appPackets;
}

// One entry for each complete command or query, however many packets it took, including those
// ignored or left unanswered. Loader commands are not in it.
std::vector<uint8_t> SimulatedIOBoard::Commands() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_commands;
}

size_t SimulatedIOBoard::WriteCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_writes;
}

size_t SimulatedIOBoard::ReadCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_reads;
}

size_t SimulatedIOBoard::EnumerateCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_enumerations;
}

size_t SimulatedIOBoard::OpenCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_opens;
}

unsigned SimulatedIOBoard::BadChecksums() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_badChecksums;
}

// Forgets the records of traffic; device state, planned faults and waiting replies are untouched.
void SimulatedIOBoard::ClearTraffic() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_appPackets.clear();
  m_loaderPackets.clear();
  m_commands.clear();
  m_writes = m_reads = m_enumerations = m_opens = 0;
  m_badChecksums = 0;
}

// Empties the script whether switching on or off, so replies must be pushed after this call.
void SimulatedIOBoard::SetScripted(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scripted = on;
  m_script.clear();
}

// Replies are read in the order pushed, and the bytes go out as given, with no checksum added.
// Longer input is cut to the packet size, while shorter input arrives as a short report.
void SimulatedIOBoard::PushScriptedReply(const uint8_t* packet, size_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Reply reply;
  reply.size = std::min(count, reply.bytes.size());
  if (packet && reply.size) memcpy(reply.bytes.data(), packet, reply.size);
  m_script.push_back(reply);
}

}  // namespace km
