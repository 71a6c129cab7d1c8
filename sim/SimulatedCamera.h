// A simulated camera: a peer that parses the camera's command records (8-
// and 136-byte requests, the firmware frame), keeps the camera's state, and
// answers with the exact reply bytes, including full and preview frames from
// a known pattern. It records every request it received and can inject the
// faults of a broken camera or cable. It is a camera transport itself: put
// in as Selection<CameraTransport>, it stands in for the camera on the USB
// bus (for the tests, and for the program's simulated-devices option).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/CameraTransport.h"

namespace km {

enum class CameraFault {
  None,
  WriteFails,       // a write transfers nothing
  ShortWrite,       // a write transfers all but `value` bytes (at least one)
  ShortReply,       // the reply is cut to `value` bytes (fewer than 8)
  StatusReply,      // the reply is the 8-byte header alone, status `value`
  FullReplyStatus,  // the reply keeps its full length but carries status `value`
  ShortChunk,       // an image-data reply lacks half of its data, status `value`
  OversizeTotal,    // a ready status announces a frame larger than the buffers
  OversizeChunk,    // a ready status announces a chunk larger than the buffers
  WrongFrameKind,   // a ready status announces the frame of the other mode
  NeverReady,       // status polls never report a frame
  Silent,           // no reply at all (the camera stopped in the middle)
};

struct CameraFaultPlan {
  CameraFault fault = CameraFault::None;
  int code = -1;    // command code the fault applies to; -1 any
  int skip = 0;     // matching requests let through first
  int count = -1;   // times it strikes; -1 for ever
  uint8_t value = 0;
};

// What a frame source is asked for: the frame of that mode (0 full, 1
// preview) at the camera's exposure; frames are numbered from 0.
struct CameraFrameRequest {
  int mode = 1;
  int32_t exposureUs = 0;
  uint32_t frameNumber = 0;
};

// One request as the camera received it.
struct CameraRequest {
  std::vector<uint8_t> bytes;
  int timeoutMs = 0;
  // The reply size the host asked for and its time-out (0 until it reads).
  int readAsked = 0;
  int readTimeoutMs = 0;
  uint8_t Code() const { return bytes.size() > 1 ? bytes[1] : 0xFF; }
  uint8_t Direction() const { return bytes.size() > 2 ? bytes[2] : 0; }
  uint8_t Special() const { return bytes.size() > 7 ? bytes[7] : 0; }
};

class SimulatedCamera : public CameraTransport {
 public:
  // Replies to image-status polls that are not ready carry this status.
  static constexpr uint8_t StatusBusy = 1;
  // Status of a request the camera cannot parse or refuses.
  static constexpr uint8_t StatusBadRequest = 2;
  // Status of a firmware frame whose checksum or length is wrong.
  static constexpr uint8_t StatusBadFirmware = 6;

  SimulatedCamera();
  SimulatedCamera(const SimulatedCamera&) = delete;
  SimulatedCamera& operator=(const SimulatedCamera&) = delete;

  // --- the wire: CameraTransport ---
  // Opens while the camera is present.
  bool Open() override;
  bool Close() override;
  bool IsOpen() const override;
  int BulkRead(unsigned char* buffer, int n, int timeoutMs) override;
  int BulkWrite(const unsigned char* buffer, int n, int timeoutMs) override;

  // --- presence ---
  void SetPresent(bool present);
  bool IsPresent() const;

  // --- state the host can change ---
  int Mode() const;  // 0 full, 1 preview
  int32_t ExposureUs() const;
  float Gain() const;
  uint16_t BlackLevel() const;
  int32_t LensPosition(uint8_t lens) const;
  uint8_t FlashValue() const;
  std::vector<uint8_t> ModeCondition(uint8_t selector) const;
  std::vector<uint8_t> Firmware() const;  // the last image accepted

  // --- settings of the simulation ---
  void SetVersions(float firmware, float mcu, int32_t fpga, uint8_t hardwareId, uint8_t modelId);
  // Status polls answered "busy" before each frame is ready.
  void SetReadyAfterPolls(int polls);
  // Chunk size announced with each frame.
  void SetChunkBytes(uint32_t bytes);
  // Sample patterns of the raw frames (row, column of the raw frame).
  void SetFullPattern(std::function<uint16_t(int row, int column)> pattern);
  void SetPreviewPattern(std::function<uint8_t(int row, int column)> pattern);
  uint16_t FullSample(int row, int column) const;
  uint8_t PreviewSample(int row, int column) const;
  // When set, every frame the camera makes ready is computed by the source
  // instead of the patterns: the samples as the host sees them unpacked
  // (mode 0: 2736 x 1920 values, mode 1: 684 x 480 values of 0 to 255), row
  // by row. The camera packs them into its wire format (full frames lowered
  // by the unpack's offset, the rows and columns outside the cut dark). The
  // source runs under the camera's lock: it must not call the camera.
  using FrameSource = std::function<void(const CameraFrameRequest& request, std::vector<uint16_t>& samples)>;
  void SetFrameSource(FrameSource source);
  // While on, a frame is ready only once the exposure has passed on the
  // clock since the last frame was delivered, the mode changed or the
  // exposure was set (off: at once).
  void SetExposureTiming(bool on);

  // --- faults ---
  void InjectFault(const CameraFaultPlan& plan);
  void ClearFaults();
  // When set, every reply comes from the script instead of the camera's
  // model: when the host reads, it gets the request and the size asked for
  // and fills the reply (false: no reply).
  using ReplyScript = std::function<bool(const std::vector<uint8_t>& request, int readSize,
                                         std::vector<uint8_t>& reply)>;
  void SetReplyScript(ReplyScript script);

  // --- what happened ---
  std::vector<CameraRequest> Requests() const;
  size_t RequestCount() const;
  void ClearRequests();
  int FramesDelivered() const;

 private:
  // The planned fault that strikes this request, if any (counts it down).
  const CameraFaultPlan* Strike(CameraFault fault, uint8_t code);
  void Answer(const std::vector<uint8_t>& request);
  void AnswerStatus(std::vector<uint8_t>& reply);
  void AnswerImageData(uint8_t counter, std::vector<uint8_t>& reply);
  void AnswerFirmware(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply);
  const std::vector<uint8_t>& RawFrame(int mode);
  // The raw frame of the current mode from the frame source.
  void MakeSourceFrame();

  mutable std::mutex m_mutex;
  bool m_present = true;
  bool m_open = false;

  int m_mode = 1;
  int32_t m_exposureUs = 100000;
  float m_gain = 1.0f;
  uint16_t m_blackLevel = 0;
  std::map<uint8_t, int32_t> m_lensPosition;
  uint8_t m_flash = 0;
  std::map<uint8_t, std::vector<uint8_t>> m_modeCondition;
  std::vector<uint8_t> m_firmware;

  float m_firmwareVersion = 1.25f;
  float m_mcuVersion = 2.5f;
  int32_t m_fpgaVersion = 7;
  uint8_t m_hardwareId = 3;
  uint8_t m_modelId = 1;

  int m_readyAfterPolls = 0;
  int m_pollsLeft = 0;
  uint32_t m_chunkBytes;
  std::function<uint16_t(int, int)> m_fullPattern;
  std::function<uint8_t(int, int)> m_previewPattern;
  std::vector<uint8_t> m_rawFrame[2];  // by mode, built on first use
  FrameSource m_source;
  uint32_t m_sourceFrames = 0;
  bool m_exposureTiming = false;
  uint32_t m_exposureStartMs = 0;

  // Delivery of the frame announced by the last ready status.
  bool m_frameReady = false;
  uint32_t m_total = 0;
  uint32_t m_cursor = 0;
  uint32_t m_lastOffset = 0;
  int m_lastCounter = -1;
  int m_framesDelivered = 0;

  std::vector<CameraFaultPlan> m_faults;
  ReplyScript m_script;
  bool m_hasReply = false;
  bool m_scriptPending = false;  // the reply is asked of the script on read
  std::vector<uint8_t> m_reply;
  std::vector<CameraRequest> m_requests;
};

}  // namespace km
