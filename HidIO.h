// The IO board's HID channel: CHidIO finds the board by its USB ids and
// moves raw reports through the selected HID transport; CHidCmd turns a
// 64-byte packet into a 65-byte report (report id 0 in front) and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace km {

class CHidIO {
 public:
  CHidIO() = default;
  virtual ~CHidIO();
  CHidIO(const CHidIO&) = delete;
  CHidIO& operator=(const CHidIO&) = delete;

  // Closes what is open, then opens the first present HID device with both
  // ids. The path found is remembered per id pair and tried first next time;
  // when the device there is gone or changed, the devices are walked again.
  bool Open(uint16_t vendor, uint16_t product);
  bool Write(const uint8_t* bytes, size_t count, size_t& written, uint32_t timeoutMs);
  bool Read(uint8_t* bytes, size_t count, size_t& received, uint32_t timeoutMs);
  void Close();

 private:
  struct KnownPath {
    uint16_t vendor;
    uint16_t product;
    std::string path;
  };
  std::vector<KnownPath> m_known;
};

class CHidCmd {
 public:
  static constexpr size_t PacketSize = 64;
  static constexpr size_t ReportSize = PacketSize + 1;

  CHidCmd() = default;
  virtual ~CHidCmd() = default;
  CHidCmd(const CHidCmd&) = delete;
  CHidCmd& operator=(const CHidCmd&) = delete;

  bool Open(uint16_t vendor, uint16_t product) { return m_io.Open(vendor, product); }
  // Sends min(count, 64) packet bytes, the rest of the report filled with
  // 0xCC; written receives the packet bytes written (the report id not
  // counted).
  bool Write(const uint8_t* packet, size_t count, size_t& written, uint32_t timeoutMs);
  // Reads one report and copies its packet bytes (at most 64) to packet;
  // received is their count. On failure nothing is copied and received is 0.
  bool Read(uint8_t* packet, size_t& received, uint32_t timeoutMs);
  void Close() { m_io.Close(); }

 private:
  uint8_t m_report[ReportSize] = {};
  CHidIO m_io;
};

// The one channel of the IO board (built on first use, closed at exit).
CHidCmd& IoBoardHidCmd();

}  // namespace km
