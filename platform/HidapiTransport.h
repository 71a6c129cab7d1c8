// HID transport over hidapi (hidraw flavour).
#pragma once

#include "platform/HidTransport.h"

struct hid_device_;

namespace km {

class HidapiTransport : public HidTransport {
 public:
  HidapiTransport() = default;
  ~HidapiTransport() override;
  HidapiTransport(const HidapiTransport&) = delete;
  HidapiTransport& operator=(const HidapiTransport&) = delete;

  void Enumerate(uint16_t vendor, uint16_t product, std::vector<HidDeviceInfo>& out) override;
  bool Open(const std::string& path, uint16_t vendor, uint16_t product) override;
  bool IsOpen() const override { return m_device != nullptr; }
  // hidapi has no write time-out; the kernel bounds an output report itself.
  bool Write(const uint8_t* report, size_t count, size_t& written, uint32_t timeoutMs) override;
  bool Read(uint8_t* report, size_t count, size_t& received, uint32_t timeoutMs) override;
  void Close() override;

 private:
  hid_device_* m_device = nullptr;
};

// The program's hidapi backend (built on first use, never destroyed).
HidapiTransport& ProgramHidapiTransport();

}  // namespace km
