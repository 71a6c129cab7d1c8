// Shared pieces of the correction tests: a fixture with the image handlers
// registered and a correction folder of its own inside the test's working
// folder, and small image and table helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMTestSupport.h"
#include "image/image.h"
#include "image/imageinit.h"
#include "imageprocess/AlgoImage.h"

namespace km {
namespace test {

// Runs in its own working folder with CorrectionFolder set to
// "./correction/TEST" (created), restored afterwards.
class CorrectionTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    InitAllImageHandlers();
    m_savedFolder = CorrectionFolder();
    CorrectionFolder() = "./correction/TEST";
    ASSERT_TRUE(MakeFolderPath(CorrectionFolder(), 0777));
  }
  void TearDown() override {
    CorrectionFolder() = m_savedFolder;
    TempDirTest::TearDown();
  }
  // A path inside the correction folder.
  static std::string Table(const std::string& name) { return "./correction/TEST/" + name; }

 private:
  wxString m_savedFolder;
};

// A one-row or rectangular image of the given samples (row by row).
inline wxImage MakeImage(int width, int height, int channels, int bits,
                         const std::vector<uint16_t>& samples) {
  wxImage image(width, height, true, channels, bits);
  unsigned char* data = image.GetData();
  for (size_t i = 0; i < samples.size() && i < size_t(width) * height * channels; ++i) {
    if (bits == 8) {
      data[i] = static_cast<unsigned char>(samples[i]);
    } else {
      data[2 * i] = static_cast<unsigned char>(samples[i]);
      data[2 * i + 1] = static_cast<unsigned char>(samples[i] >> 8);
    }
  }
  return image;
}

// A one-channel 16-bit image of one value.
inline wxImage Uniform16(int width, int height, uint16_t value) {
  return MakeImage(width, height, 1, 16, std::vector<uint16_t>(size_t(width) * height, value));
}

// The samples of an image, row by row.
inline std::vector<uint16_t> SamplesOf(const wxImage& image) {
  std::vector<uint16_t> out;
  if (!image.IsOk()) return out;
  const size_t n = size_t(image.GetWidth()) * image.GetHeight() * image.GetChannels();
  const unsigned char* data = image.GetData();
  for (size_t i = 0; i < n; ++i)
    out.push_back(image.GetBits() == 8 ? data[i] : uint16_t(data[2 * i] | (data[2 * i + 1] << 8)));
  return out;
}

inline AlgoImage MakeRecord(int width, int height, int channels, int bits,
                            const std::vector<uint16_t>& samples) {
  AlgoImage record;
  record.LoadFrom(MakeImage(width, height, channels, bits, samples));
  return record;
}

inline std::vector<uint16_t> SamplesOf(const AlgoImage& record) {
  wxImage image;
  record.StoreTo(image);
  return SamplesOf(image);
}

// Writes a gain table of the given gains.
inline bool WriteGains(const std::string& path, const std::vector<float>& gains) {
  std::string bytes(gains.size() * 4, '\0');
  if (!gains.empty()) memcpy(&bytes[0], gains.data(), bytes.size());
  return WriteFile(path, bytes);
}

}  // namespace test
}  // namespace km
