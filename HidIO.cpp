/*
 * Sends packets as HID reports and takes replies back through the selected HidTransport. CHidCmd
 * builds or receives each report in m_report, and CHidIO passes it on. The open device is held by
 * the transport, while CHidIO keeps only remembered paths, so Open must succeed first. Write and
 * Read share m_report without a lock, so calls on one channel must not overlap.
 */
#include "HidIO.h"

#include <algorithm>
#include <cstring>

#include "platform/HidTransport.h"

namespace km {

CHidIO::~CHidIO() { Close(); }

bool CHidIO::Open(uint16_t vendor, uint16_t product) {
  HidTransport& transport = Selection<HidTransport>::Get();
  transport.Close();

  auto known = std::find_if(m_known.begin(), m_known.end(), [&](const KnownPath& k) {
    return k.vendor == vendor && k.product == product;
  });
  if (known != m_known.end()) {
    if (transport.Open(known->path, vendor, product)) return true;
    // Dropped before the walk, so the push_back below leaves at most one entry per id pair.
    m_known.erase(known);
  }

  std::vector<HidDeviceInfo> devices;
  transport.Enumerate(vendor, product, devices);
  for (const HidDeviceInfo& device : devices) {
    if (device.vendor != vendor || device.product != product) continue;
    if (!transport.Open(device.path, vendor, product)) continue;
    m_known.push_back(KnownPath{vendor, product, device.path});
    return true;
  }
  return false;
}

bool CHidIO::Write(const uint8_t* bytes, size_t count, size_t& written, uint32_t timeoutMs) {
  written = 0;
  return Selection<HidTransport>::Get().Write(bytes, count, written, timeoutMs);
}

bool CHidIO::Read(uint8_t* bytes, size_t count, size_t& received, uint32_t timeoutMs) {
  received = 0;
  return Selection<HidTransport>::Get().Read(bytes, count, received, timeoutMs);
}

void CHidIO::Close() { Selection<HidTransport>::Get().Close(); }

bool CHidCmd::Write(const uint8_t* packet, size_t count, size_t& written, uint32_t timeoutMs) {
  written = 0;
  memset(m_report, 0xCC, sizeof m_report);
  m_report[0] = 0;
  const size_t n = std::min(count, PacketSize);
  if (packet && n) memcpy(m_report + 1, packet, n);
  size_t sent = 0;
  if (!m_io.Write(m_report, sizeof m_report, sent, timeoutMs)) return false;
  // Padding counts too: 65 bytes sent gives 64 even for a 10-byte packet. The test keeps 0 from
  // wrapping around.
  written = sent > 0 ? sent - 1 : 0;
  return true;
}

bool CHidCmd::Read(uint8_t* packet, size_t& received, uint32_t timeoutMs) {
  received = 0;
  memset(m_report, 0, sizeof m_report);
  size_t got = 0;
  if (!m_io.Read(m_report, sizeof m_report, got, timeoutMs) || got == 0) return false;
  // The caller's buffer needs room for 64 bytes; a report of 1 byte, the id alone, succeeds with
  // received 0.
  received = std::min(got - 1, PacketSize);
  memcpy(packet, m_report + 1, received);
  return true;
}

CHidCmd& IoBoardHidCmd() {
  static CHidCmd channel;
  return channel;
}

}  // namespace km
