// The camera's command layer: every operation sends one command record over
// the camera's bulk pipe and reads one reply; the frame read fetches a raw
// frame in chunks and unpacks it into the caller's buffer.
//
// Results (KMUSBCameraSDK::CAM_*): 0 success, -5 no camera open (nothing is
// sent), -8 the request could not be written whole, -9 the reply was too
// short or unusable, or the camera's own nonzero status byte. Data reaches
// the caller only on success.
//
// The layer has no lock: callers serialise every call (the camera lock).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/CameraProtocol.h"
#include "platform/CameraUsbInterface.h"

namespace km {

// The open camera; null while none is open.
extern std::atomic<CUSBInterface*> g_pCameraDevice;
// The image mode last accepted by the camera (0 full, 1 preview) and the
// byte length of one raw frame in it.
extern std::atomic<int32_t> g_iCameraImageMode;
extern std::atomic<int32_t> g_iCameraFrameBytes;

// The 14 data bytes of the version reply.
struct CameraVersion {
  float firmware = 0.0f;
  float mcu = 0.0f;
  int32_t fpga = 0;
  uint8_t hardwareId = 0;
  uint8_t modelId = 0;
  static CameraVersion FromBytes(const unsigned char* data);
};

// Raw full frame (12,000,000 bytes) to 2736 x 1920 16-bit samples: raw rows
// 2 to 1921, raw columns 0 to 2735, each sample raised by 7 and held at
// 65535.
void UnpackFullFrame(const unsigned char* raw, unsigned char* destination);
// Raw preview frame to 684 x 480 bytes: each byte pair exchanged back.
void UnpackPreviewFrame(const unsigned char* raw, unsigned char* destination);

namespace KMUSBCameraSDK {

// Results.
enum : int {
  CAM_OK = 0,
  CAM_NOT_EXIST = -5,
  CAM_WRITE_FAIL = -8,
  CAM_READ_FAIL = -9,
};
// Besides 0, the status of GetImageStatus that also means "a frame is
// waiting".
constexpr int CAM_IMAGE_WAITING = 3;

// Transfer time-outs handed to the transport.
constexpr int TransferTimeoutMs = 200;
constexpr int FirmwareReplyTimeoutMs = 60000;
// The write of a firmware frame of that many bytes: the reply's 60 s, and
// one more millisecond for every 100 bytes (a link that moves 100 kB/s still
// makes it).
int FirmwareWriteTimeoutMs(uint32_t frameBytes);
// How often one chunk of a frame is asked for again before the read fails.
constexpr int ChunkRetryLimit = 8;

int Init();
int Exit();

// data points at the firmware image inside a buffer with at least 17 free
// bytes in front of it and 4 behind it; the framing is written there.
int UpdateFW(unsigned char* data, uint32_t size);
int GetVersion(unsigned char* out);  // 14 bytes, see CameraVersion
int SetImageMode(int mode, uint8_t b, int32_t c, uint8_t d);
// Reads the waiting frame into destination: 10,506,240 bytes in full mode,
// 328,320 in preview mode. A length or chunk of 0 or less takes the mode's
// frame and the default chunk. destinationBytes is the room at destination;
// a negative value stands for the unpacked size of the current mode's frame.
// A frame larger than the buffers, of the other mode's kind or larger than
// the destination is refused with -9.
int GetImageData(unsigned char* destination, int length, int chunk, int destinationBytes = -1);
int SetExposureTime(int32_t microseconds);
int GetExposureTime(int32_t* microseconds);
int SetGain(float gain);
int GetGain(float* gain);
int SetBlackLevel(uint16_t level);
int GetBlackLevel(uint16_t* level);
int GetImageStatus(uint32_t* total, uint32_t* chunk);
int GetModeCondition(uint8_t selector, unsigned char* out);  // 103 bytes
int SetModeCondition(uint8_t selector, uint8_t b, const unsigned char* data);  // 103 bytes
int GetLensStatus(uint8_t lens, uint8_t* status);
int SetLensPosition(uint8_t lens, uint8_t b, int32_t position);
int GetLensPosition(uint8_t lens, int32_t* position);
int GetFlashStatus(uint8_t* status);
int SetFlashReadWrite(uint8_t read, uint8_t value);

}  // namespace KMUSBCameraSDK

}  // namespace km
