// Wire format of the camera's command protocol, shared by the command layer
// and the simulated camera: record sizes, command codes and raw frame
// formats.
#pragma once

#include <cstdint>
#include <cstring>

#include "KMByteOrder.h"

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

}  // namespace CameraWire
}  // namespace km
