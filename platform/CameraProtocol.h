// Wire format of the camera's command protocol, shared by the command layer
// and the simulated camera: record sizes, command codes, raw frame formats
// and little-endian field access.
#pragma once

#include <cstdint>
#include <cstring>

namespace km {
namespace CameraWire {

// A request is its 8-byte header alone or the whole 136-byte record; every
// reply starts with an 8-byte header whose byte 0 is the status.
constexpr int HeaderBytes = 8;
constexpr int RecordBytes = 136;
constexpr int OffCode = 1;
constexpr int OffDirection = 2;
constexpr int OffSpecial = 7;
constexpr int OffPayload = 8;

constexpr uint8_t DirGet = 1;
constexpr uint8_t DirSet = 2;

enum Code : uint8_t {
  CodeFirmware = 0x00,
  CodeVersion = 0x01,
  CodeImageMode = 0x10,
  CodeImageData = 0x11,
  CodeExposure = 0x12,
  CodeGain = 0x13,
  CodeBlackLevel = 0x14,
  CodeImageStatus = 0x18,
  CodeModeCondition = 0x19,
  CodeLensStatus = 0x30,
  CodeLensPosition = 0x31,
  CodeFlashStatus = 0x60,
  CodeFlashReadWrite = 0x61,
};

// Image modes.
constexpr int ModeFull = 0;
constexpr int ModePreview = 1;

// Reply and frame buffers: the largest frame plus one header.
constexpr int BufferBytes = 12000008;

// Raw full frame: 3000 x 2000 little-endian 16-bit samples.
constexpr int RawFullWidth = 3000;
constexpr int RawFullHeight = 2000;
constexpr int FullFrameBytes = RawFullWidth * RawFullHeight * 2;
// Raw preview frame: 684 x 480 bytes, the two bytes of every pair exchanged.
constexpr int PreviewWidth = 684;
constexpr int PreviewHeight = 480;
constexpr int PreviewFrameBytes = PreviewWidth * PreviewHeight;
// Default chunk of a frame read.
constexpr int DefaultChunkBytes = 1477440;

// The unpacked full frame: raw rows 2 to 1921, raw columns 0 to 2735, each
// sample raised by 7.
constexpr int FrameWidth = 2736;
constexpr int FrameHeight = 1920;
constexpr int FrameFirstRawRow = 2;
constexpr int SampleOffset = 7;
constexpr int UnpackedFullBytes = FrameWidth * FrameHeight * 2;

// Firmware frame: 17 header bytes in front of the image, the checksum behind.
constexpr int FirmwareHeaderBytes = 17;
constexpr int FirmwareChecksumBytes = 4;
constexpr int FirmwareSumStart = 8;

constexpr int ModeConditionBytes = 103;
constexpr int VersionBytes = 14;

inline uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline float GetF32(const uint8_t* p) {
  const uint32_t bits = GetU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
inline void PutF32(uint8_t* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  PutU32(p, bits);
}

}  // namespace CameraWire
}  // namespace km
