#include "platform/HidapiTransport.h"

#include <hidapi.h>

#include <climits>

namespace km {

namespace {

// hid_init is not thread-safe; every entry into hidapi that may start it
// goes through here first.
bool InitHidapi() {
  static const bool ok = hid_init() == 0;
  return ok;
}

int ClampTimeout(uint32_t timeoutMs) {
  return timeoutMs > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeoutMs);
}

}  // namespace

HidapiTransport::~HidapiTransport() { Close(); }

void HidapiTransport::Enumerate(uint16_t vendor, uint16_t product, std::vector<HidDeviceInfo>& out) {
  if (!InitHidapi()) return;
  // hidapi takes 0 as "any id": the list is filtered again for exact ids.
  hid_device_info* list = hid_enumerate(vendor, product);
  for (hid_device_info* info = list; info; info = info->next) {
    if (!info->path || info->vendor_id != vendor || info->product_id != product) continue;
    HidDeviceInfo device;
    device.path = info->path;
    device.vendor = info->vendor_id;
    device.product = info->product_id;
    out.push_back(device);
  }
  hid_free_enumeration(list);
}

bool HidapiTransport::Open(const std::string& path, uint16_t vendor, uint16_t product) {
  Close();
  if (!InitHidapi() || path.empty()) return false;
  hid_device* device = hid_open_path(path.c_str());
  if (!device) return false;
  // A remembered path may belong to another device after a replug.
  hid_device_info* info = hid_get_device_info(device);
  if (!info || info->vendor_id != vendor || info->product_id != product) {
    hid_close(device);
    return false;
  }
  m_device = device;
  return true;
}

bool HidapiTransport::Write(const uint8_t* report, size_t count, size_t& written, uint32_t /*timeoutMs*/) {
  written = 0;
  if (!m_device || !report || count == 0) return false;
  const int n = hid_write(m_device, report, count);
  if (n <= 0) return false;
  written = static_cast<size_t>(n);
  return true;
}

bool HidapiTransport::Read(uint8_t* report, size_t count, size_t& received, uint32_t timeoutMs) {
  received = 0;
  if (!m_device || !report || count < 2) return false;
  // hidraw hands an unnumbered report over without its id byte: the report
  // lands after byte 0, which takes the id 0 again.
  report[0] = 0;
  const int n = hid_read_timeout(m_device, report + 1, count - 1, ClampTimeout(timeoutMs));
  if (n <= 0) return false;  // time-out (0) or device error
  received = static_cast<size_t>(n) + 1;
  return true;
}

void HidapiTransport::Close() {
  if (!m_device) return;
  hid_close(m_device);
  m_device = nullptr;
}

HidapiTransport& ProgramHidapiTransport() {
  static HidapiTransport* transport = new HidapiTransport;  // outlives every thread
  return *transport;
}

}  // namespace km
