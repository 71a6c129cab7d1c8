/*
 * Plays the camera's side of the wire in memory. BulkWrite records a request and has Answer build
 * one reply, which the next BulkRead hands over once; with a reply script installed, the reply is
 * made at the read instead. Image mode, status and image data share the frame state: a ready
 * status rewinds the delivery, and each new counter moves the cursor one chunk on. Fault plans
 * alter single steps on the way. The transfers and settings lock m_mutex, and the answering
 * helpers rely on that lock being held.
 */
#include "sim/SimulatedCamera.h"

#include <algorithm>

#include "KMClock.h"
#include "platform/CameraProtocol.h"

namespace km {

using namespace CameraWire;

namespace {

// Frames are larger than any buffer of the host once they pass this size.
constexpr uint32_t OversizeBytes = BufferBytes - HeaderBytes + 1;

uint32_t FrameBytesOf(int mode) {
  return mode == ModeFull ? uint32_t(FullFrameBytes) : uint32_t(PreviewFrameBytes);
}

// Commands whose request carries a payload and so must be a whole record.
bool NeedsRecord(uint8_t code, uint8_t direction) {
  // The codes listed first need a whole record in either direction, even for a query. Exposure
  // needs one only when it is set, since its query reads no payload.
  switch (code) {
    case CodeImageMode:
    case CodeGain:
    case CodeBlackLevel:
    case CodeModeCondition:
    case CodeLensStatus:
    case CodeLensPosition:
    case CodeFlashReadWrite:
      return true;
    case CodeExposure:
      return direction == DirSet;
    default:
      return false;
  }
}

}  // namespace

// Each default sample follows from its position: full row 2, column 3 gives 37. The preview value
// wraps at 256, so row 51, column 2 gives 257 - 256 = 1.
SimulatedCamera::SimulatedCamera()
    : m_chunkBytes(DefaultChunkBytes),
      m_fullPattern([](int row, int column) { return uint16_t((row * 17 + column) % 60000); }),
      m_previewPattern([](int row, int column) { return uint8_t(row * 5 + column); }) {}

// ---------------------------------------------------------------------------
// The wire

bool SimulatedCamera::Open() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only the open flag changes: mode, settings, faults and a reply still waiting outlast a close
  // and reopen.
  m_open = m_present;
  return m_open;
}

bool SimulatedCamera::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_open = false;
  return true;
}

bool SimulatedCamera::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_open;
}

int SimulatedCamera::BulkWrite(const unsigned char* buffer, int n, int timeoutMs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_open || !m_present || !buffer || n <= 0) return 0;
  // A request too short to hold a code counts as 0xFF, which matches plans for any code or for
  // 255.
  const uint8_t code = n > OffCode ? buffer[OffCode] : 0xFF;
  // A write failed this way is neither recorded nor answered, and an earlier unread reply stays
  // waiting.
  if (Strike(CameraFault::WriteFails, code)) return 0;
  // A cut transfer: the camera saw only the first bytes and answers them.
  if (const CameraFaultPlan* plan = Strike(CameraFault::ShortWrite, code)) {
    // At least one byte is cut and at least one kept: 16 bytes with value 4 become 12, with value
    // 0 they become 15, and with value 50 just 1. The caller is told the shortened count.
    n = std::max(1, n - std::max(1, int(plan->value)));
  }
  std::vector<uint8_t> request(buffer, buffer + n);
  m_requests.push_back({request, timeoutMs});
  Answer(request);
  return n;
}

int SimulatedCamera::BulkRead(unsigned char* buffer, int n, int timeoutMs) {
  {
    // The lock covers only this block. The sleep at the end runs without it, so other threads can
    // use the camera while a read times out.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open) return 0;
    // A zero readAsked marks a request not read yet, so a repeated read does not overwrite the
    // size and time-out of the first.
    if (!m_requests.empty() && m_requests.back().readAsked == 0) {
      m_requests.back().readAsked = n;
      m_requests.back().readTimeoutMs = timeoutMs;
    }
    // The script runs here and not at the write because it is given n, the size the host asks for.
    // Clearing the flag first makes it run once per request. It is called with m_mutex held, so it
    // must not call back into this object.
    if (m_scriptPending && m_script && !m_requests.empty()) {
      m_scriptPending = false;
      m_reply.clear();
      m_hasReply = m_script(m_requests.back().bytes, n, m_reply);
    }
    if (m_present && m_hasReply && buffer && n > 0) {
      // A short read gets the head of the reply and the rest is lost: 8 bytes asked of a 24-byte
      // reply leave nothing for a second read. An empty reply returns 0 at once, without the wait.
      const int length = std::min<int>(n, int(m_reply.size()));
      std::copy(m_reply.begin(), m_reply.begin() + length, buffer);
      m_hasReply = false;
      return length;
    }
    // A reply that met a null buffer or a size of 0 is dropped, not kept for the next read.
    m_hasReply = false;
  }
  // Nothing to send: the transfer runs into its time-out.
  SleepMs(timeoutMs > 0 ? uint32_t(timeoutMs) : 0);
  return 0;
}

// Finds the first plan, in order of injection, that is due for this fault and command, and uses it
// up by one. A negative plan code matches any command, a count of 0 is spent and a negative count
// never runs out. With skip 2 and count 1 the third match is struck and no other. Each call
// consumes skips and counts, so it must be made only where the fault can really happen. The
// pointer leads into m_faults and holds only under the lock.
const CameraFaultPlan* SimulatedCamera::Strike(CameraFault fault, uint8_t code) {
  for (CameraFaultPlan& plan : m_faults) {
    if (plan.fault != fault || (plan.code >= 0 && plan.code != code)) continue;
    if (plan.count == 0) continue;
    if (plan.skip > 0) {
      --plan.skip;
      continue;
    }
    if (plan.count > 0) --plan.count;
    return &plan;
  }
  return nullptr;
}

// Carries out one request and builds its reply in m_reply: the header with code and direction
// echoed, then whatever the command adds. Byte 0 is the status; it stays 0 on success and a
// refusal overwrites it.
void SimulatedCamera::Answer(const std::vector<uint8_t>& request) {
  // A new request displaces a reply that was never read.
  m_hasReply = false;
  m_scriptPending = false;
  m_reply.clear();
  // Under a script the built-in camera stays out of it: no setting changes, and the faults tested
  // further down do not strike.
  if (m_script) {
    m_scriptPending = true;
    return;
  }
  if (request.size() < size_t(HeaderBytes)) return;  // not a command: no answer
  const uint8_t code = request[OffCode];
  const uint8_t direction = request[OffDirection];

  // A silent camera does not act either: the command is dropped before it can change anything.
  if (Strike(CameraFault::Silent, code)) return;
  std::vector<uint8_t>& reply = m_reply;
  reply.assign(HeaderBytes, 0);
  reply[OffCode] = code;
  reply[OffDirection] = direction;
  m_hasReply = true;
  // The camera refuses the command and changes nothing.
  if (const CameraFaultPlan* plan = Strike(CameraFault::StatusReply, code)) {
    reply[0] = plan->value;
    return;
  }

  // This test guards the payload reads below: a request cut short may still hold a header but not
  // the bytes a setter takes its value from.
  if (NeedsRecord(code, direction) && request.size() < size_t(RecordBytes)) {
    reply[0] = StatusBadRequest;
  } else {
    const uint8_t* payload = request.data() + OffPayload;
    const bool get = direction == DirGet;
    const bool set = direction == DirSet;
    switch (code) {
      case CodeFirmware:
        if (set) AnswerFirmware(request, reply); else reply[0] = StatusBadRequest;
        break;
      case CodeVersion:
        if (!get) { reply[0] = StatusBadRequest; break; }
        reply.resize(HeaderBytes + VersionBytes);
        PutLEFloat(&reply[8], m_firmwareVersion);
        PutLEFloat(&reply[12], m_mcuVersion);
        PutLE32(&reply[16], uint32_t(m_fpgaVersion));
        reply[20] = m_hardwareId;
        reply[21] = m_modelId;
        break;
      case CodeImageMode:
        if (!set || payload[0] > ModePreview) { reply[0] = StatusBadRequest; break; }
        m_mode = payload[0];
        // Setting the mode begins a new exposure even when the mode stays the same: a waiting
        // frame is dropped, and the polls and the exposure time count from the start.
        m_frameReady = false;
        m_pollsLeft = m_readyAfterPolls;
        m_exposureStartMs = CurrentClock().NowMs();
        break;
      case CodeImageData:
        if (get) AnswerImageData(request[OffSpecial], reply); else reply[0] = StatusBadRequest;
        break;
      case CodeExposure:
        if (set) {
          // A new exposure time restarts the clock, but a frame already waiting stays ready.
          m_exposureUs = int32_t(GetLE32(payload));
          m_exposureStartMs = CurrentClock().NowMs();
        } else if (get) {
          reply.resize(HeaderBytes + 4);
          PutLE32(&reply[8], uint32_t(m_exposureUs));
        } else {
          reply[0] = StatusBadRequest;
        }
        break;
      case CodeGain:
        if (set) {
          // The value stands two bytes into the payload, unlike the exposure, which starts at its
          // first byte.
          m_gain = GetLEFloat(payload + 2);
        } else if (get) {
          reply.resize(HeaderBytes + 4);
          PutLEFloat(&reply[8], m_gain);
        } else {
          reply[0] = StatusBadRequest;
        }
        break;
      case CodeBlackLevel:
        if (set) {
          m_blackLevel = GetLE16(payload + 2);
        } else if (get) {
          reply.resize(HeaderBytes + 4);
          // The level fills two of the four bytes; the resize left the other two 0.
          PutLE16(&reply[8], m_blackLevel);
        } else {
          reply[0] = StatusBadRequest;
        }
        break;
      case CodeImageStatus:
        if (get) AnswerStatus(reply); else reply[0] = StatusBadRequest;
        break;
      case CodeModeCondition:
        if (set) {
          m_modeCondition[payload[0]].assign(payload + 2, payload + 2 + ModeConditionBytes);
        } else if (get) {
          reply.resize(HeaderBytes + ModeConditionBytes, 0);
          // A selector that was never set reads back as zeros.
          auto it = m_modeCondition.find(payload[0]);
          if (it != m_modeCondition.end()) std::copy(it->second.begin(), it->second.end(), &reply[8]);
        } else {
          reply[0] = StatusBadRequest;
        }
        break;
      case CodeLensStatus:
        if (!get) { reply[0] = StatusBadRequest; break; }
        reply.resize(HeaderBytes + 1, 0);  // 0: the lens is idle
        break;
      case CodeLensPosition:
        if (set) {
          // The lens arrives at once: the new position can be read back with the next request, and
          // the lens status above answers idle throughout.
          m_lensPosition[payload[0]] = int32_t(GetLE32(payload + 2));
        } else if (get) {
          reply.resize(HeaderBytes + 4);
          auto it = m_lensPosition.find(payload[0]);
          PutLE32(&reply[8], uint32_t(it != m_lensPosition.end() ? it->second : 0));
        } else {
          reply[0] = StatusBadRequest;
        }
        break;
      case CodeFlashStatus:
        if (!get) { reply[0] = StatusBadRequest; break; }
        reply.resize(HeaderBytes + 1, 0);  // 0: the flash is idle
        break;
      case CodeFlashReadWrite:
        // A get is accepted too, but its reply is the bare header without the stored value.
        if (set) m_flash = payload[0];
        else if (!get) reply[0] = StatusBadRequest;
        break;
      default:
        reply[0] = StatusBadRequest;
        break;
    }
  }
  if (!m_hasReply) return;

  if (const CameraFaultPlan* plan = Strike(CameraFault::FullReplyStatus, code)) {
    // Unlike StatusReply, this fault strikes after the command was carried out: the state has
    // changed and the reply keeps its full length, only the status byte differs.
    reply[0] = plan->value;
  }
  if (const CameraFaultPlan* plan = Strike(CameraFault::ShortReply, code)) {
    // The reply always ends up shorter than a header; value 0 leaves it empty.
    reply.resize(std::min<size_t>(plan->value, HeaderBytes - 1));
  }
}

// Tells whether a frame is ready and, if so, its size and the chunk size. A new frame has to get
// past the NeverReady fault, the poll count and the exposure time, in that order. With
// m_readyAfterPolls at 2 and exposure timing off, two polls answer busy and the third is ready.
void SimulatedCamera::AnswerStatus(std::vector<uint8_t>& reply) {
  reply.resize(HeaderBytes + 8, 0);
  // A frame delivered in full makes room for the next exposure.
  if (m_frameReady && m_cursor >= m_total) {
    m_frameReady = false;
    m_pollsLeft = m_readyAfterPolls;
    m_exposureStartMs = CurrentClock().NowMs();
  }
  if (!m_frameReady) {
    if (Strike(CameraFault::NeverReady, CodeImageStatus)) {
      reply[0] = StatusBusy;
      return;
    }
    if (m_pollsLeft > 0) {
      --m_pollsLeft;
      reply[0] = StatusBusy;
      return;
    }
    // Whole milliseconds only: 1500 us count as 1 ms, while 999 us or a negative exposure mean no
    // wait.
    const uint32_t exposureMs = uint32_t(std::max<int32_t>(m_exposureUs, 0) / 1000);
    if (m_exposureTiming && CurrentClock().NowMs() - m_exposureStartMs < exposureMs) {
      reply[0] = StatusBusy;
      return;
    }
    m_frameReady = true;
    // The source is asked once, as the frame becomes ready, so further status polls do not change
    // the picture.
    if (m_source) MakeSourceFrame();
  }
  // Every ready status starts the delivery of the waiting frame anew.
  m_total = FrameBytesOf(m_mode);
  m_cursor = 0;
  m_lastOffset = 0;
  // No counter byte equals -1, so the first request is taken as a new chunk even with counter 0.
  m_lastCounter = -1;
  // The faults falsify only the announced numbers. m_total and m_chunkBytes, which AnswerImageData
  // goes by, stay as they are.
  uint32_t total = m_total;
  uint32_t chunk = m_chunkBytes;
  if (Strike(CameraFault::OversizeTotal, CodeImageStatus)) total = OversizeBytes;
  if (Strike(CameraFault::OversizeChunk, CodeImageStatus)) chunk = OversizeBytes;
  if (Strike(CameraFault::WrongFrameKind, CodeImageStatus)) {
    total = FrameBytesOf(m_mode == ModeFull ? ModePreview : ModeFull);
  }
  PutLE32(&reply[8], total);
  PutLE32(&reply[12], chunk);
}

// Sends the chunk that belongs to the counter. With 10 bytes in chunks of 4, three different
// counters in turn get 4, 4 and 2 bytes, and a fourth gets busy. Only the last counter is
// remembered, so a change of value is all that counts and the step from 255 to 0 needs no special
// case.
void SimulatedCamera::AnswerImageData(uint8_t counter, std::vector<uint8_t>& reply) {
  // A chunk size of 0 could never move the cursor, so it answers busy too.
  if (!m_frameReady || m_chunkBytes == 0) {
    reply[0] = StatusBusy;
    return;
  }
  uint32_t offset;
  if (int(counter) == m_lastCounter) {
    offset = m_lastOffset;  // the host asks for the same chunk again
  } else {
    offset = m_cursor;
    m_lastOffset = offset;
    m_lastCounter = counter;
    if (offset < m_total) {
      // Taking the smaller of chunk and remainder makes the cursor end exactly on m_total, which
      // AnswerStatus takes as delivered in full.
      m_cursor = offset + std::min(m_chunkBytes, m_total - offset);
      // The frame counts once its last chunk is first asked for; a repeat of that chunk takes the
      // other branch and is not counted again.
      if (m_cursor >= m_total) ++m_framesDelivered;
    }
  }
  if (offset >= m_total) {
    reply[0] = StatusBusy;
    return;
  }
  uint32_t length = std::min(m_chunkBytes, m_total - offset);
  if (const CameraFaultPlan* plan = Strike(CameraFault::ShortChunk, CodeImageData)) {
    // The cursor has already moved on by the full chunk, so the missing half can be had only by
    // repeating the same counter.
    length /= 2;
    reply[0] = plan->value;
  }
  const std::vector<uint8_t>& raw = RawFrame(m_mode);
  reply.resize(HeaderBytes + length);
  std::copy(raw.begin() + offset, raw.begin() + offset + length, reply.begin() + HeaderBytes);
}

// Takes an image only when framing, stated size and checksum agree. m_firmware is assigned last,
// so a refused image leaves the previous one in place.
void SimulatedCamera::AnswerFirmware(const std::vector<uint8_t>& request,
                                     std::vector<uint8_t>& reply) {
  const size_t n = request.size();
  const size_t framing = FirmwareHeaderBytes + FirmwareChecksumBytes;
  // Without this the size field could lie past the end of the request, and n - framing below would
  // wrap to a huge number.
  if (n < framing) {
    reply[0] = StatusBadFirmware;
    return;
  }
  const uint32_t size = GetLE32(&request[13]);
  if (size != n - framing) {
    reply[0] = StatusBadFirmware;
    return;
  }
  uint32_t sum = 0;
  // The sum runs up to the last image byte, leaves out the checksum behind it and wraps at 32
  // bits.
  for (size_t i = FirmwareSumStart; i < FirmwareHeaderBytes + size; ++i) sum += request[i];
  if (sum != GetLE32(&request[FirmwareHeaderBytes + size])) {
    reply[0] = StatusBadFirmware;
    return;
  }
  m_firmware.assign(request.begin() + FirmwareHeaderBytes,
                    request.begin() + FirmwareHeaderBytes + size);
}

// Returns the frame bytes of a mode, building them from the pattern when none are stored.
// MakeSourceFrame fills the same two entries, so a source's frame is found here ready made;
// clearing an entry forces a rebuild.
const std::vector<uint8_t>& SimulatedCamera::RawFrame(int mode) {
  std::vector<uint8_t>& raw = m_rawFrame[mode == ModeFull ? 0 : 1];
  if (!raw.empty()) return raw;
  if (mode == ModeFull) {
    raw.resize(FullFrameBytes);
    uint8_t* p = raw.data();
    for (int r = 0; r < RawFullHeight; ++r) {
      for (int c = 0; c < RawFullWidth; ++c, p += 2) PutLE16(p, m_fullPattern(r, c));
    }
  } else {
    raw.resize(PreviewFrameBytes);
    uint8_t* p = raw.data();
    for (int r = 0; r < PreviewHeight; ++r) {
      // Preview bytes travel swapped in pairs: columns 0 1 2 3 go out as 1 0 3 2. This relies on
      // an even width.
      for (int c = 0; c < PreviewWidth; c += 2, p += 2) {
        p[0] = m_previewPattern(r, c + 1);
        p[1] = m_previewPattern(r, c);
      }
    }
  }
  return raw;
}

void SimulatedCamera::MakeSourceFrame() {
  const bool full = m_mode == ModeFull;
  const size_t count = full ? size_t(FrameWidth) * FrameHeight : size_t(PreviewWidth) * PreviewHeight;
  std::vector<uint16_t> samples;
  // The frame number rises with each call, whichever the mode. The source runs with m_mutex held,
  // so it must not call back into this object.
  m_source(CameraFrameRequest{m_mode, m_exposureUs, m_sourceFrames++}, samples);
  samples.resize(count, 0);  // a short frame is dark where it ends
  std::vector<uint8_t>& raw = m_rawFrame[full ? 0 : 1];
  if (full) {
    // The image covers only part of the raw frame, from FrameFirstRawRow on and from column 0.
    // Filling with zeros first keeps older contents out of the remainder.
    raw.assign(FullFrameBytes, 0);
    for (int r = 0; r < FrameHeight; ++r) {
      uint8_t* p = raw.data() + (size_t(r + FrameFirstRawRow) * RawFullWidth) * 2;
      const uint16_t* s = samples.data() + size_t(r) * FrameWidth;
      for (int c = 0; c < FrameWidth; ++c) {
        // The subtraction stops at 0; a sample below the offset would otherwise wrap to a value
        // near 65535.
        PutLE16(p + 2 * c, uint16_t(s[c] > SampleOffset ? s[c] - SampleOffset : 0));
      }
    }
  } else {
    raw.resize(PreviewFrameBytes);
    for (size_t i = 0; i + 1 < count; i += 2) {
      // The same pair swap as in RawFrame. A sample of 300 goes out as 255, where the bare cast
      // would make it 44.
      raw[i] = uint8_t(std::min<uint16_t>(samples[i + 1], 255));
      raw[i + 1] = uint8_t(std::min<uint16_t>(samples[i], 255));
    }
  }
}

// ---------------------------------------------------------------------------
// State and settings

void SimulatedCamera::SetPresent(bool present) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_present = present;
  // m_open stays set: an unplugged camera still reads as open while its transfers yield 0, and it
  // works again on return without a new Open.
  if (!present) m_hasReply = false;
}

bool SimulatedCamera::IsPresent() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_present;
}

int SimulatedCamera::Mode() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_mode;
}

int32_t SimulatedCamera::ExposureUs() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_exposureUs;
}

float SimulatedCamera::Gain() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_gain;
}

uint16_t SimulatedCamera::BlackLevel() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_blackLevel;
}

int32_t SimulatedCamera::LensPosition(uint8_t lens) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_lensPosition.find(lens);
  // A lens that was never moved stands at 0.
  return it != m_lensPosition.end() ? it->second : 0;
}

uint8_t SimulatedCamera::FlashValue() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_flash;
}

std::vector<uint8_t> SimulatedCamera::ModeCondition(uint8_t selector) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_modeCondition.find(selector);
  return it != m_modeCondition.end() ? it->second : std::vector<uint8_t>(ModeConditionBytes, 0);
}

std::vector<uint8_t> SimulatedCamera::Firmware() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_firmware;
}

void SimulatedCamera::SetVersions(float firmware, float mcu, int32_t fpga, uint8_t hardwareId,
                                  uint8_t modelId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_firmwareVersion = firmware;
  m_mcuVersion = mcu;
  m_fpgaVersion = fpga;
  m_hardwareId = hardwareId;
  m_modelId = modelId;
}

void SimulatedCamera::SetReadyAfterPolls(int polls) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_readyAfterPolls = std::max(0, polls);
  // A wait in progress starts over with the new count; a frame already ready keeps its state, and
  // the count applies to the next one.
  if (!m_frameReady) m_pollsLeft = m_readyAfterPolls;
}

void SimulatedCamera::SetChunkBytes(uint32_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Takes effect at once, even during a delivery whose status announced another size.
  m_chunkBytes = bytes;
}

void SimulatedCamera::SetFullPattern(std::function<uint16_t(int, int)> pattern) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_fullPattern = std::move(pattern);
  m_rawFrame[0].clear();
}

void SimulatedCamera::SetPreviewPattern(std::function<uint8_t(int, int)> pattern) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_previewPattern = std::move(pattern);
  m_rawFrame[1].clear();
}

uint16_t SimulatedCamera::FullSample(int row, int column) const {
  // Gives the pattern's value at a raw row and column, even while a frame source supplies the
  // pictures.
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_fullPattern(row, column);
}

uint8_t SimulatedCamera::PreviewSample(int row, int column) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_previewPattern(row, column);
}

void SimulatedCamera::SetFrameSource(FrameSource source) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_source = std::move(source);
  // The patterns' frames are built again once the source is gone.
  m_rawFrame[0].clear();
  m_rawFrame[1].clear();
}

void SimulatedCamera::SetExposureTiming(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_exposureTiming = on;
  // The exposure starts now, so time that passed before the switch does not count.
  m_exposureStartMs = CurrentClock().NowMs();
}

void SimulatedCamera::InjectFault(const CameraFaultPlan& plan) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.push_back(plan);
}

void SimulatedCamera::ClearFaults() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.clear();
}

void SimulatedCamera::SetReplyScript(ReplyScript script) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A request written but not yet read is answered by the new script. If that is empty the request
  // gets no answer, and the built-in camera takes over from the next one.
  m_script = std::move(script);
}

std::vector<CameraRequest> SimulatedCamera::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

size_t SimulatedCamera::RequestCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests.size();
}

void SimulatedCamera::ClearRequests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requests.clear();
}

int SimulatedCamera::FramesDelivered() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_framesDelivered;
}

}  // namespace km
