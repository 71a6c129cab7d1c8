/*
 * Builds images and correction table files with chosen contents for the lens-distortion tests.
 * Images keep samples over 8 bits low byte first, and filling goes through the same setter the
 * tests use. Table files are put together in memory from a function that gives each pixel's entry,
 * then written to disk in a separate step.
 */
#include "LdcTestSupport.h"

#include <cstring>
#include <filesystem>

#include "KMTestSupport.h"

namespace km {
namespace test {

OwnedImage::OwnedImage(int32_t w, int32_t h, int32_t b, int32_t f)
    : width(w), height(h), bits(b), format(f) {
  bytes.assign(size_t(w) * h * LdcSamplesPerPixel(f) * LdcBytesPerSample(b), 0);
}

int OwnedImage::Samples() const { return width * height * LdcSamplesPerPixel(format); }

uint32_t OwnedImage::Get(int64_t i) const {
  if (bits > 8) return uint32_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return bytes[i];
}

void OwnedImage::Set(int64_t i, uint32_t v) {
  if (bits > 8) {
    bytes[2 * i] = static_cast<unsigned char>(v);
    bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
  } else {
    bytes[i] = static_cast<unsigned char>(v);
  }
}

void OwnedImage::Fill(const std::function<uint32_t(int32_t, int32_t)>& f) {
  const int spp = LdcSamplesPerPixel(format);
  // Adding k gives the channels of a pixel different values, so mixed-up channels show.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int k = 0; k < spp; ++k) Set((int64_t(y) * width + x) * spp + k, f(x, y) + k);
}

std::string TableFileBytes(int32_t width, int32_t height, const EntryFunction& entry,
                           const CorrectionTableHeader& header) {
  // The entries start at 48, after two 10-byte versions and the header.
  std::string bytes(48 + size_t(width) * height * 8, '\0');
  memcpy(&bytes[0], LdcAlgorithmVersionField, 10);
  memcpy(&bytes[10], LdcSoftVersionField, 10);
  memcpy(&bytes[20], &header, sizeof header);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const auto e = entry(x, y);
      const int32_t pair[2] = {e.first, e.second};
      memcpy(&bytes[48 + (size_t(y) * width + x) * 8], pair, 8);
    }
  return bytes;
}

void WriteTableFile(const std::string& path, int32_t width, int32_t height,
                    const EntryFunction& entry, int32_t largestMargin) {
  // The four side margins stay 0 whatever largestMargin is.
  const CorrectionTableHeader header{0, 0, 0, 0, largestMargin, width, height};
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // A failed ASSERT leaves only this helper; the calling test runs on.
  ASSERT_TRUE(WriteFile(path, TableFileBytes(width, height, entry, header))) << path;
}

std::pair<int32_t, int32_t> IdentityEntry(int32_t x, int32_t y) { return {x * 100, y * 100}; }

}  // namespace test
}  // namespace km
