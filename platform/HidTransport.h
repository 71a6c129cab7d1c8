// The IO board's HID transport: find a device by its USB ids, open it once
// for both directions, move 65-byte reports (report id in front) with a
// time-out, close. The transport in use is Selection<HidTransport>: hidapi
// over hidraw unless another was put in (a simulated IO board, for the tests
// and the program's simulated-devices option).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KMSelection.h"

namespace km {

// Size of one report on the channel: the report id and a 64-byte packet.
constexpr size_t HidReportSize = 65;

struct HidDeviceInfo {
  std::string path;
  uint16_t vendor = 0;
  uint16_t product = 0;
};

class HidTransport {
 public:
  virtual ~HidTransport() = default;

  // Appends the present HID devices with both ids, in enumeration order.
  virtual void Enumerate(uint16_t vendor, uint16_t product, std::vector<HidDeviceInfo>& out) = 0;
  // Opens the device at the path for reading and writing, after closing
  // whatever was open. False when the path cannot be opened or the device
  // there no longer has both ids.
  virtual bool Open(const std::string& path, uint16_t vendor, uint16_t product) = 0;
  virtual bool IsOpen() const = 0;
  // Writes one report of count bytes; written receives the bytes written
  // (the report id included).
  virtual bool Write(const uint8_t* report, size_t count, size_t& written, uint32_t timeoutMs) = 0;
  // Reads one report into at most count bytes, byte 0 being the report id
  // (0 for the unnumbered reports of the board). False on a time-out, an
  // empty report or a device error.
  virtual bool Read(uint8_t* report, size_t count, size_t& received, uint32_t timeoutMs) = 0;
  virtual void Close() = 0;
};

// The default: the program's hidapi transport (HidapiTransport.h).
template <>
HidTransport& DefaultSelection<HidTransport>();

}  // namespace km
