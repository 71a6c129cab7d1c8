/*
 * Turns each camera operation into a request record, sends it over the bulk pipe and checks the
 * reply before handing on its status or data. Most commands go through Transfer, with Set and Get
 * on top of it; UpdateFW and SetImageMode run the write and read steps themselves. A frame travels
 * chunk by chunk from the reply buffer into the frame buffer and is unpacked once it is whole.
 * Init must succeed before the other commands can reach a camera, and Exit ends that state. The
 * mode recorded by SetImageMode decides which frame GetImageData accepts.
 */
#include "KMUSBCameraSDK.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "KMClock.h"
#include "KMLog.h"

namespace km {

using namespace CameraWire;

// Owns the device although it is a raw pointer: Init releases a unique_ptr into it and Exit takes
// it back. Non-null also means that both transfer buffers exist.
std::atomic<CUSBInterface*> g_pCameraDevice{nullptr};
// Starts as preview, in step with the byte count below; SetImageMode changes the two together.
std::atomic<int32_t> g_iCameraImageMode{ModePreview};
std::atomic<int32_t> g_iCameraFrameBytes{PreviewFrameBytes};

// Reads 14 bytes at fixed offsets without a length check, so the caller must pass a complete
// version reply.
CameraVersion CameraVersion::FromBytes(const unsigned char* data) {
  CameraVersion v;
  v.firmware = GetLEFloat(data);
  v.mcu = GetLEFloat(data + 4);
  v.fpga = int32_t(GetLE32(data + 8));
  v.hardwareId = data[12];
  v.modelId = data[13];
  return v;
}

namespace {

#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// One row: little-endian samples in, native samples out, raised by the
// offset and held at 65535. Streaming stores write the frame without
// reading its old contents first; they need a 16-byte aligned row.
template <bool Stream>
void UnpackFullRow(const unsigned char* s, unsigned char* d) {
  static_assert(FrameWidth % 16 == 0, "a row is a whole number of 16-sample blocks");
  // The saturating add does the clamping: with the offset of 7, a sample of 100 becomes 107 and
  // one of 65,532 becomes 65,535 instead of wrapping to 3.
  const __m128i offset = _mm_set1_epi16(SampleOffset);
  const __m128i* in = reinterpret_cast<const __m128i*>(s);
  __m128i* out = reinterpret_cast<__m128i*>(d);
  // k counts 16-byte registers of 8 samples, two per pass: 2736 samples are 342 registers, done in
  // 171 passes with no remainder to handle.
  for (int k = 0; k < FrameWidth / 8; k += 2) {
    const __m128i a = _mm_adds_epu16(_mm_loadu_si128(in + k), offset);
    const __m128i b = _mm_adds_epu16(_mm_loadu_si128(in + k + 1), offset);
    if (Stream) {
      _mm_stream_si128(out + k, a);
      _mm_stream_si128(out + k + 1, b);
    } else {
      _mm_storeu_si128(out + k, a);
      _mm_storeu_si128(out + k + 1, b);
    }
  }
}
#else
void UnpackFullRow(const unsigned char* s, unsigned char* d) {
  for (int c = 0; c < FrameWidth; ++c) {
    // The sum is formed in 32 bits so that it can pass 65,535 and be clamped; in 16 bits it would
    // wrap to a small value.
    const uint32_t raised = uint32_t(GetLE16(s + 2 * c)) + SampleOffset;
    const uint16_t out = uint16_t(raised > 0xFFFF ? 0xFFFF : raised);
    // memcpy writes the sample in native byte order without requiring the destination to be 2-byte
    // aligned.
    std::memcpy(d + 2 * c, &out, sizeof out);
  }
}
#endif

}  // namespace

void UnpackFullFrame(const unsigned char* raw, unsigned char* destination) {
  // The two strides differ: stepping by the raw row while copying only FrameWidth samples drops
  // the columns to the right of the frame.
  const size_t rawRow = size_t(RawFullWidth) * 2;
  const size_t row = size_t(FrameWidth) * 2;
  const unsigned char* s = raw + size_t(FrameFirstRawRow) * rawRow;
#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  static_assert(FrameWidth * 2 % 16 == 0, "aligned frames keep every row aligned");
  // Only the first row's address needs testing, because a row is 5,472 bytes, a multiple of 16.
  // Other destinations take the unaligned stores, since a streaming store to an unaligned address
  // faults.
  if (reinterpret_cast<uintptr_t>(destination) % 16 == 0) {
    for (int r = 0; r < FrameHeight; ++r) UnpackFullRow<true>(s + r * rawRow, destination + r * row);
    // Streaming stores are weakly ordered. The fence makes the frame's bytes visible before any
    // later store, such as one telling another thread that the frame is ready.
    _mm_sfence();
    return;
  }
  for (int r = 0; r < FrameHeight; ++r) UnpackFullRow<false>(s + r * rawRow, destination + r * row);
#else
  for (int r = 0; r < FrameHeight; ++r) UnpackFullRow(s + r * rawRow, destination + r * row);
#endif
}

// The buffers must not overlap: unpacking in place would overwrite raw[i] before the second
// assignment reads it. The bytes 12 34 come out as 34 12.
void UnpackPreviewFrame(const unsigned char* raw, unsigned char* destination) {
  for (int i = 0; i < PreviewFrameBytes; i += 2) {
    destination[i] = raw[i + 1];
    destination[i + 1] = raw[i];
  }
}

namespace KMUSBCameraSDK {

namespace {

// These codes are negative while a camera status byte is 0 to 255, so one int can carry either,
// and callers test for less than 0 to spot a failure on this side.
constexpr int NoDevice = CAM_NOT_EXIST;
constexpr int WriteFailed = CAM_WRITE_FAIL;
constexpr int ReadFailed = CAM_READ_FAIL;

// Every reply is read into the first, the chunks of a frame gathered in the
// second; both are allocated once and kept until Exit.
std::unique_ptr<unsigned char[]> g_replyBuffer;
std::unique_ptr<unsigned char[]> g_frameBuffer;

// A request record; bytes that no command sets stay 0.
struct Request {
  unsigned char bytes[RecordBytes] = {};
  Request(uint8_t code, uint8_t direction) {
    bytes[OffCode] = code;
    bytes[OffDirection] = direction;
  }
  unsigned char* Payload() { return bytes + OffPayload; }
};

// A request is sent whole or not at all: a short write is a failed one.
int WriteRequest(const char* name, CUSBInterface& device, const unsigned char* request, int n,
                 int timeoutMs = TransferTimeoutMs) {
  if (device.BulkWrite(request, n, timeoutMs) != n) {
    KM_LOG(LOG_ERROR, "[%s(%d,%d)]BulkWrite Fail", name, __LINE__, WriteFailed);
    return WriteFailed;
  }
  return CAM_OK;
}

// The line is passed in so that the log names the place that found the failure, not this helper.
void LogReadFail(const char* name, int line) {
  KM_LOG(LOG_ERROR, "[%s(%d,%d)]BulkRead Fail", name, line, ReadFailed);
}

// The bytes received (8 or more), or -9.
int ReadReply(const char* name, CUSBInterface& device, unsigned char* reply, int n, int timeoutMs) {
  const int got = device.BulkRead(reply, n, timeoutMs);
  // A reply shorter than its header counts as failed, so callers may read the status byte from any
  // result that is not negative.
  if (got < HeaderBytes) {
    LogReadFail(name, __LINE__);
    return ReadFailed;
  }
  return got;
}

// One request and its reply into the reply buffer: the bytes received, or
// -5, -8, -9.
int Transfer(const char* name, const Request& request, int writeBytes, int readBytes) {
  // The pointer is tested before the reply buffer is touched, as the buffer exists for certain
  // only while a camera is open. The reply stays there until the next command overwrites it.
  CUSBInterface* device = g_pCameraDevice.load();
  if (!device) return NoDevice;
  const int written = WriteRequest(name, *device, request.bytes, writeBytes);
  if (written < 0) return written;
  return ReadReply(name, *device, g_replyBuffer.get(), readBytes, TransferTimeoutMs);
}

// A set command: the reply's status byte.
int Set(const char* name, const Request& request, int writeBytes) {
  const int got = Transfer(name, request, writeBytes, HeaderBytes);
  return got < 0 ? got : g_replyBuffer[0];
}

// A get command: copies dataBytes from the reply to out. A short reply with
// a nonzero status hands the status on; a short reply that claims success
// does not carry the data and fails as a read.
int Get(const char* name, const Request& request, int writeBytes, unsigned char* out,
        int dataBytes) {
  const int readBytes = HeaderBytes + dataBytes;
  const int got = Transfer(name, request, writeBytes, readBytes);
  if (got < 0) return got;
  // For a 4-byte value 12 bytes are expected. If only 8 arrive, a status of 5 is returned as 5,
  // while a status of 0 becomes -9.
  if (got < readBytes) {
    if (g_replyBuffer[0] != 0) return g_replyBuffer[0];
    LogReadFail(name, __LINE__);
    return ReadFailed;
  }
  // A null out drops the data, yet the call still succeeds.
  if (out) std::memcpy(out, g_replyBuffer.get() + HeaderBytes, size_t(dataBytes));
  return CAM_OK;
}

}  // namespace

int FirmwareWriteTimeoutMs(uint32_t frameBytes) {
  // The division drops the remainder: 1,000,050 bytes give 60,000 + 10,000 = 70,000 ms. The 64-bit
  // sum cannot wrap before it is compared with INT_MAX.
  const uint64_t ms = uint64_t(FirmwareReplyTimeoutMs) + frameBytes / 100u;
  return ms > uint64_t(INT_MAX) ? INT_MAX : int(ms);
}

int Init() {
  static const char* const name = "KMUSBCameraSDK::Init";
  SleepMs(10);
  // A repeated call keeps the open device and its buffers.
  if (g_pCameraDevice.load()) return CAM_OK;  // already open
  auto device = std::make_unique<CUSBInterface>();
  if (!device->Open()) {
    KM_LOG(LOG_ERROR, "[%s(%d,%d)]Init Fail", name, __LINE__, NoDevice);
    return NoDevice;
  }
  if (!g_replyBuffer) g_replyBuffer.reset(new (std::nothrow) unsigned char[BufferBytes]);
  if (!g_frameBuffer) g_frameBuffer.reset(new (std::nothrow) unsigned char[BufferBytes]);
  // If either buffer is missing, both are given up, and the unique_ptr destroys the device opened
  // above, so a failed start leaves no half-ready state.
  if (!g_replyBuffer || !g_frameBuffer) {
    KM_LOG(LOG_ERROR, "[%s(%d,%d)]Init Fail", name, __LINE__, NoDevice);
    g_replyBuffer.reset();
    g_frameBuffer.reset();
    return NoDevice;
  }
  // Published last: commands take a non-null pointer as proof that the buffers are there.
  g_pCameraDevice.store(device.release());
  return CAM_OK;
}

int Exit() {
  // The pointer is cleared before the device is closed and the buffers are freed, so later
  // commands return -5. A command still running would lose its buffers, hence the need to
  // serialise calls. A second Exit finds nothing to do and succeeds.
  std::unique_ptr<CUSBInterface> device(g_pCameraDevice.exchange(nullptr));
  if (device) device->Close();
  g_replyBuffer.reset();
  g_frameBuffer.reset();
  return CAM_OK;
}

int UpdateFW(unsigned char* data, uint32_t size) {
  static const char* const name = "KMUSBCameraSDK::UpdateFW";
  const int framing = FirmwareHeaderBytes + FirmwareChecksumBytes;
  // The limit leaves room for the 21 framing bytes, so that the total length further down still
  // fits an int.
  if (!data || size > uint32_t(INT_MAX - framing)) {
    KM_LOG(LOG_ERROR, "[%s(%d,%d)]BulkWrite Fail", name, __LINE__, WriteFailed);
    return WriteFailed;
  }
  // The frame is built in place around the image, which avoids a copy but overwrites the caller's
  // bytes on both sides of it.
  unsigned char* header = data - FirmwareHeaderBytes;
  header[OffCode] = CodeFirmware;
  header[OffDirection] = DirSet;
  header[8] = 0;
  PutLEFloat(header + 9, 1.0f);
  PutLE32(header + 13, size);
  uint32_t sum = 0;
  // Runs after the header fields are set, because it covers the header from FirmwareSumStart on as
  // well as the image. It is a plain byte sum modulo 2^32: bytes 1, 2 and 255 give 258, stored as
  // 02 01 00 00.
  for (const unsigned char* p = header + FirmwareSumStart; p < data + size; ++p) sum += *p;
  PutLE32(data + size, sum);
  KM_LOG(LOG_ERROR, "[%s(%d)]File Size=%d CheckSum=%d", name, __LINE__, int(size), int(sum));

  CUSBInterface* device = g_pCameraDevice.load();
  // Checked only after the framing is written, so the caller's buffer is changed even when no
  // camera is open.
  if (!device) return NoDevice;
  const int frameBytes = int(size) + framing;
  const int written =
      WriteRequest(name, *device, header, frameBytes, FirmwareWriteTimeoutMs(uint32_t(frameBytes)));
  if (written < 0) return written;
  const int got =
      ReadReply(name, *device, g_replyBuffer.get(), HeaderBytes, FirmwareReplyTimeoutMs);
  // The reply gets its own 60 s wait, separate from the write's time-out, and a missing reply is
  // reported as -9.
  if (got < 0) return got;
  const int status = g_replyBuffer[0];
  if (status != 0) {
    KM_LOG(LOG_ERROR, "[%s(%d,%d)]Firmware Update Fail", name, __LINE__, ReadFailed);
  }
  return status;
}

int GetVersion(unsigned char* out) {
  return Get("KMUSBCameraSDK::GetVersion", Request(CodeVersion, DirGet), HeaderBytes, out,
             VersionBytes);
}

int SetImageMode(int mode, uint8_t b, int32_t c, uint8_t d) {
  static const char* const name = "KMUSBCameraSDK::SetImageMode";
  Request request(CodeImageMode, DirSet);
  request.Payload()[0] = uint8_t(mode);
  request.Payload()[1] = b;
  // The 32-bit value sits at payload bytes 2 to 5, lowest byte first: 0x01020304 is sent as 04 03
  // 02 01.
  PutLE32(request.Payload() + 2, uint32_t(c));
  request.Payload()[6] = d;

  CUSBInterface* device = g_pCameraDevice.load();
  if (!device) return NoDevice;
  KM_LOG(LOG_MESSAGE, "SDK_SetImageMode::BulkWrite");
  const int written = WriteRequest(name, *device, request.bytes, RecordBytes);
  if (written < 0) return written;
  KM_LOG(LOG_MESSAGE, "SDK_SetImageMode::BulkRead");
  unsigned char reply[HeaderBytes] = {};
  const int got = ReadReply(name, *device, reply, HeaderBytes, TransferTimeoutMs);
  if (got < 0) return got;
  KM_LOG(LOG_MESSAGE, "[%s(%d,%d)]", name, int(reinterpret_cast<intptr_t>(device)),
         int(GetLE32(reply)));
  // The recorded mode moves only when the camera accepts the change. After a refusal or a failed
  // transfer, GetImageData still expects the previous kind of frame.
  if (reply[0] == 0) {
    g_iCameraImageMode.store(mode);
    g_iCameraFrameBytes.store(mode != 0 ? PreviewFrameBytes : FullFrameBytes);
  }
  return reply[0];
}

int GetImageStatus(uint32_t* total, uint32_t* chunk) {
  static const char* const name = "KMUSBCameraSDK::GetImageStatus";
  Request request(CodeImageStatus, DirGet);
  request.bytes[OffSpecial] = 0;
  const int readBytes = HeaderBytes + 8;
  const int got = Transfer(name, request, HeaderBytes, readBytes);
  if (got < 0) return got;
  const int status = g_replyBuffer[0];
  uint32_t t = 0;
  uint32_t c = 0;
  // With a nonzero status, including CAM_IMAGE_WAITING, the sizes are not read and both outputs
  // are set to 0, which GetImageData takes as a request for its defaults.
  if (status == 0) {
    if (got < readBytes) {  // "ready" without the sizes
      LogReadFail(name, __LINE__);
      return ReadFailed;
    }
    t = GetLE32(g_replyBuffer.get() + 8);
    c = GetLE32(g_replyBuffer.get() + 12);
  }
  if (total) *total = t;
  if (chunk) *chunk = c;
  return status;
}

int GetImageData(unsigned char* destination, int length, int chunk, int destinationBytes) {
  static const char* const name = "KMUSBCameraSDK::GetImageData";
  if (!g_pCameraDevice.load()) return NoDevice;
  // The defaults are filled in before the checks, so they are checked like values given by the
  // caller.
  if (length <= 0) length = g_iCameraFrameBytes.load();
  if (chunk <= 0) chunk = DefaultChunkBytes;
  const int requested = length;

  // The frame must fit the buffers and be of the kind the destination holds
  // in the current mode; anything else is refused before a byte is copied.
  const bool fullMode = g_iCameraImageMode.load() == ModeFull;
  const int expected = fullMode ? FullFrameBytes : PreviewFrameBytes;
  const int unpacked = fullMode ? UnpackedFullBytes : PreviewFrameBytes;
  // A negative room passes the size check by definition; the caller then vouches for the
  // destination itself.
  if (destinationBytes < 0) destinationBytes = unpacked;
  if (length > FullFrameBytes || chunk > FullFrameBytes || length != expected || !destination ||
      destinationBytes < unpacked) {
    KM_LOG(LOG_ERROR, "[%s(%d,%d)]Frame Size=%d Chunk=%d Mode=%d Refused", name, __LINE__,
           ReadFailed, length, chunk, int(g_iCameraImageMode.load()));
    return ReadFailed;
  }

  // A frame that fits in one chunk is requested with number 0, a split one with numbers from 1. A
  // preview frame of 328,320 bytes in chunks of 100,000 uses 1 to 4, the last chunk holding 28,320
  // bytes.
  uint8_t counter = length > chunk ? 1 : 0;
  int offset = 0;
  int retries = 0;
  while (offset < length) {
    const int n = std::min(chunk, length - offset);
    Request request(CodeImageData, DirGet);
    request.bytes[OffSpecial] = counter;
    const int got = Transfer(name, request, HeaderBytes, n + HeaderBytes);
    // A failed write or a reply without a full header ends the read at once; only a reply of the
    // wrong length is retried.
    if (got < 0) return got;
    if (got == n + HeaderBytes) {
      // Each reply begins with its own header, which is left out here so that the frame bytes join
      // without gaps.
      std::memcpy(g_frameBuffer.get() + offset, g_replyBuffer.get() + HeaderBytes, size_t(n));
      offset += n;
      ++counter;
      retries = 0;
      continue;
    }
    KM_LOG(LOG_ERROR, "[%s(%d,%d)]iReceiveByte=%d, stCmd_Send.ucSpecial=%d", name, __LINE__,
           g_replyBuffer[0], got, counter);
    // Offset and counter are unchanged, so the next pass asks for the same chunk. The ninth wrong
    // length in a row gives up, and since a good chunk resets the count, the limit applies per
    // chunk.
    if (++retries > ChunkRetryLimit) {
      LogReadFail(name, __LINE__);
      return ReadFailed;
    }
  }

  // The length was checked against the current mode, so it alone identifies the layout. The
  // destination is first written here, so a read that fails midway leaves it untouched.
  if (requested == FullFrameBytes) {
    UnpackFullFrame(g_frameBuffer.get(), destination);
  } else {
    UnpackPreviewFrame(g_frameBuffer.get(), destination);
  }
  return CAM_OK;
}

int SetExposureTime(int32_t microseconds) {
  Request request(CodeExposure, DirSet);
  PutLE32(request.Payload(), uint32_t(microseconds));
  return Set("KMUSBCameraSDK::SetExposureTime", request, RecordBytes);
}

int GetExposureTime(int32_t* microseconds) {
  unsigned char data[4];
  const int result =
      Get("KMUSBCameraSDK::GetExposureTime", Request(CodeExposure, DirGet), HeaderBytes, data, 4);
  // The output is written only on success; after a failure the caller's variable keeps its old
  // value.
  if (result == CAM_OK && microseconds) *microseconds = int32_t(GetLE32(data));
  return result;
}

int SetGain(float gain) {
  Request request(CodeGain, DirSet);
  // The value starts at payload byte 2; the two bytes before it stay 0.
  PutLEFloat(request.Payload() + 2, gain);
  return Set("KMUSBCameraSDK::SetGain", request, RecordBytes);
}

int GetGain(float* gain) {
  unsigned char data[4];
  const int result = Get("KMUSBCameraSDK::GetGain", Request(CodeGain, DirGet), RecordBytes, data, 4);
  if (result == CAM_OK && gain) *gain = GetLEFloat(data);
  return result;
}

int SetBlackLevel(uint16_t level) {
  Request request(CodeBlackLevel, DirSet);
  PutLE16(request.Payload() + 2, level);
  return Set("KMUSBCameraSDK::SetBlackLevel", request, RecordBytes);
}

int GetBlackLevel(uint16_t* level) {
  unsigned char data[4];
  const int result =
      Get("KMUSBCameraSDK::GetBlackLevel", Request(CodeBlackLevel, DirGet), RecordBytes, data, 4);
  // The reply carries four data bytes, of which the first two hold the level.
  if (result == CAM_OK && level) *level = GetLE16(data);
  return result;
}

int GetModeCondition(uint8_t selector, unsigned char* out) {
  Request request(CodeModeCondition, DirGet);
  request.Payload()[0] = selector;
  return Get("KMUSBCameraSDK::GetModeCondition", request, RecordBytes, out, ModeConditionBytes);
}

int SetModeCondition(uint8_t selector, uint8_t b, const unsigned char* data) {
  Request request(CodeModeCondition, DirSet);
  request.Payload()[0] = selector;
  request.Payload()[1] = b;
  // Null data sends the condition bytes as zeros, because the record starts cleared.
  if (data) std::memcpy(request.Payload() + 2, data, ModeConditionBytes);
  return Set("KMUSBCameraSDK::SetModeCondition", request, RecordBytes);
}

int GetLensStatus(uint8_t lens, uint8_t* status) {
  Request request(CodeLensStatus, DirGet);
  request.Payload()[0] = lens;
  return Get("KMUSBCameraSDK::GetLensStatus", request, RecordBytes, status, 1);
}

int SetLensPosition(uint8_t lens, uint8_t b, int32_t position) {
  Request request(CodeLensPosition, DirSet);
  request.Payload()[0] = lens;
  request.Payload()[1] = b;
  PutLE32(request.Payload() + 2, uint32_t(position));
  return Set("KMUSBCameraSDK::SetLensPosition", request, RecordBytes);
}

int GetLensPosition(uint8_t lens, int32_t* position) {
  Request request(CodeLensPosition, DirGet);
  request.Payload()[0] = lens;
  unsigned char data[4];
  const int result = Get("KMUSBCameraSDK::GetLensPosition", request, RecordBytes, data, 4);
  if (result == CAM_OK && position) *position = int32_t(GetLE32(data));
  return result;
}

int GetFlashStatus(uint8_t* status) {
  return Get("KMUSBCameraSDK::GetFlashStatus", Request(CodeFlashStatus, DirGet), HeaderBytes,
             status, 1);
}

int SetFlashReadWrite(uint8_t read, uint8_t value) {
  // Any nonzero read selects the get direction. Both directions go through Set, so the caller
  // receives only a status or an error code.
  Request request(CodeFlashReadWrite, read ? DirGet : DirSet);
  request.Payload()[0] = value;
  return Set("KMUSBCameraSDK::SetFlashReadWrite", request, RecordBytes);
}

}  // namespace KMUSBCameraSDK

}  // namespace km
