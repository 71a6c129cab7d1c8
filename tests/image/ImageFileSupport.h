// Shared pieces of the image file tests: a fixture with every handler
// registered in its own working folder, pattern images, a stream that fails
// after a number of bytes, and outside-tool probes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <wx/stream.h>

#include "KMTestSupport.h"
#include "image/image.h"
#include "image/imageinit.h"

namespace km {
namespace test {

class ImageFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    InitAllImageHandlers();
  }
};

// An image whose samples differ from pixel to pixel and from channel to
// channel (16-bit samples use both bytes).
inline wxImage PatternImage(int width, int height, int channels, int bits, unsigned seed = 1) {
  wxImage image(width, height, false, channels, bits);
  unsigned char* data = image.GetData();
  const int samples = width * height * channels;
  for (int i = 0; i < samples; ++i) {
    const unsigned value = (unsigned(i) * 2654435761u + seed * 40503u) >> 7;
    if (bits == 8) {
      data[i] = static_cast<unsigned char>(value);
    } else {
      data[2 * i] = static_cast<unsigned char>(value);
      data[2 * i + 1] = static_cast<unsigned char>(value >> 8);
    }
  }
  return image;
}

inline bool SameSamples(const wxImage& a, const wxImage& b) {
  return a.IsOk() && b.IsOk() && a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
         a.GetChannels() == b.GetChannels() && a.GetBits() == b.GetBits() &&
         memcmp(a.GetData(), b.GetData(), size_t(a.GetDataSize())) == 0;
}

// An output stream that takes the first `limit` bytes and then fails, like a
// card that fills up.
class FillingOutputStream : public wxOutputStream {
 public:
  explicit FillingOutputStream(size_t limit) : m_limit(limit) {}
  const std::string& Bytes() const { return m_bytes; }
  bool IsSeekable() const override { return true; }

 protected:
  size_t OnSysWrite(const void* buffer, size_t size) override {
    const size_t room = m_position < m_limit ? m_limit - m_position : 0;
    const size_t taken = size < room ? size : room;
    if (m_bytes.size() < m_position + taken) m_bytes.resize(m_position + taken);
    m_bytes.replace(m_position, taken, static_cast<const char*>(buffer), taken);
    m_position += taken;
    if (taken < size) m_lasterror = wxSTREAM_WRITE_ERROR;
    return taken;
  }
  wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override {
    wxFileOffset target = pos;
    if (mode == wxFromCurrent) target += wxFileOffset(m_position);
    if (mode == wxFromEnd) target += wxFileOffset(m_bytes.size());
    if (target < 0) return wxInvalidOffset;
    m_position = size_t(target);
    return target;
  }
  wxFileOffset OnSysTell() const override { return wxFileOffset(m_position); }

 private:
  size_t m_limit;
  size_t m_position = 0;
  std::string m_bytes;
};

// Loading the file fails, logs the message and leaves the image without
// data.
inline void ExpectLoadRefused(const std::string& file, const std::string& message) {
  SCOPED_TRACE(file);
  wxImage image = PatternImage(2, 2, 1, 8);
  ToolkitLogCapture log;
  EXPECT_FALSE(image.LoadFile(file));
  EXPECT_TRUE(log.Contains(message));
  EXPECT_FALSE(image.IsOk());
}

// Output of an outside tool; empty when it fails.
inline std::string ToolOutput(const std::string& command) {
  std::string output;
  if (RunCommand(command + " 2>/dev/null", &output) != 0) return std::string();
  return output;
}

// ImageMagick's reading of one pixel, e.g. "srgb(10,20,30)" or "gray(18)".
inline std::string ProbePixel(const std::string& path, int x, int y) {
  return ToolOutput("convert '" + path + "' -format '%[pixel:p{" + std::to_string(x) + "," +
                    std::to_string(y) + "}]' info:");
}

// Little-endian numbers in a file's bytes.
inline uint32_t LE32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
         uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}
inline uint32_t LE16(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
}

}  // namespace test
}  // namespace km
