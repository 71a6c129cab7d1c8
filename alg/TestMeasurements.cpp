// The measurements of the factory procedures: one pass over a rectangle of
// an image for its mean, smallest sample and histogram, a second for the
// deviation; grid uniformity, histogram tails and contrast on top of them.
#include <algorithm>
#include <cmath>

#include "alg/FactoryProcessTest.h"

namespace km {

namespace {

// Pixels after which each channel's running sum is folded into its mean.
constexpr int MeanChunkPixels = 20000;
// The histogram tails: 0.2 % of the samples.
constexpr double TailPercent = 0.2;

// The part of a rectangle inside an image with samples.
struct Clip {
  int x = 0, y = 0, width = 0, height = 0;
  int64_t Pixels() const { return int64_t(width) * height; }
};

bool HasSamples(const wxImage& image) {
  if (!image.IsOk() || !image.GetData()) return false;
  const int channels = image.GetChannels();
  const int bits = image.GetBits();
  return (channels == 1 || channels == 3) && (bits == 8 || bits == 16);
}

// False when the image has no samples or no pixel of the rectangle lies in
// the image.
bool ClipToImage(const wxImage& image, const SampleRect& rect, Clip& clip) {
  if (!HasSamples(image)) return false;
  const int64_t x0 = std::max<int64_t>(rect.x, 0);
  const int64_t y0 = std::max<int64_t>(rect.y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(rect.x) + rect.width, image.GetWidth());
  const int64_t y1 = std::min<int64_t>(int64_t(rect.y) + rect.height, image.GetHeight());
  if (x1 <= x0 || y1 <= y0) return false;
  clip = Clip{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
  return true;
}

uint32_t FullScale(const wxImage& image) { return 1u << image.GetBits(); }

// What one pass over a rectangle gives.
struct Scan {
  float mean = 0;
  int32_t smallest = 0;
  int64_t smallestCount = 0;
};

template <typename Sample>
const Sample* Row(const wxImage& image, int y) {
  const Sample* samples = reinterpret_cast<const Sample*>(image.GetData());
  return samples + int64_t(y) * image.GetWidth() * image.GetChannels();
}

template <typename Sample>
Scan ScanSamples(const wxImage& image, const Clip& clip, TestHistogram* histogram) {
  const int channels = image.GetChannels();
  const double pixels = double(clip.Pixels());
  double sums[3] = {0, 0, 0};
  double means[3] = {0, 0, 0};
  int pending = 0;
  int32_t smallest = int32_t(FullScale(image));
  int64_t count = 0;
  uint32_t* bins[3] = {nullptr, nullptr, nullptr};
  if (histogram) {
    histogram->Reset(channels, image.GetBits());
    for (int c = 0; c < channels; ++c) bins[c] = histogram->Channel(c).data();
  }
  for (int y = clip.y; y < clip.y + clip.height; ++y) {
    const Sample* pixel = Row<Sample>(image, y) + int64_t(clip.x) * channels;
    for (int x = 0; x < clip.width; ++x, pixel += channels) {
      for (int c = 0; c < channels; ++c) {
        const int32_t v = pixel[c];
        sums[c] += v;
        if (v < smallest) {
          smallest = v;
          count = 1;
        } else if (v == smallest) {
          ++count;
        }
        if (histogram) ++bins[c][v];
      }
      if (++pending == MeanChunkPixels) {
        for (int c = 0; c < channels; ++c) {
          means[c] += sums[c] / pixels;
          sums[c] = 0;
        }
        pending = 0;
      }
    }
  }
  double total = 0;
  for (int c = 0; c < channels; ++c) total += means[c] + sums[c] / pixels;
  return Scan{float(total / channels), smallest, count};
}

Scan ScanRect(const wxImage& image, const Clip& clip, TestHistogram* histogram) {
  return image.GetBits() == 8 ? ScanSamples<uint8_t>(image, clip, histogram)
                              : ScanSamples<uint16_t>(image, clip, histogram);
}

template <typename Sample>
float SquaredDeviations(const wxImage& image, const Clip& clip, float mean) {
  const int channels = image.GetChannels();
  const int64_t rowSamples = int64_t(clip.width) * channels;
  // Single precision throughout: the frame checks' limits were set with it.
  float sum = 0;
  for (int y = clip.y; y < clip.y + clip.height; ++y) {
    const Sample* samples = Row<Sample>(image, y) + int64_t(clip.x) * channels;
    for (int64_t i = 0; i < rowSamples; ++i) {
      const float d = float(samples[i]) - mean;
      sum += d * d;
    }
  }
  return sum;
}

// The tail levels of a rectangle already clipped.
void TailLevels(const wxImage& image, const Clip& clip, float& high, float& low) {
  TestHistogram histogram;
  ScanRect(image, clip, &histogram);
  const int full = int(FullScale(image));
  const uint64_t tail = uint64_t(double(clip.Pixels()) * image.GetChannels() * TailPercent / 100);
  int level = full - 1;
  uint64_t running = 0;
  for (int bin = 0; bin < full - 1; ++bin) {
    running += histogram.Count(bin);
    if (running > tail) {
      level = bin;
      break;
    }
  }
  low = float(level);
  level = 0;
  running = 0;
  for (int bin = full - 1; bin > 0; --bin) {
    running += histogram.Count(bin);
    if (running > tail) {
      level = bin;
      break;
    }
  }
  high = float(level);
}

}  // namespace

void TestHistogram::Reset(int channels, int bits) {
  m_bins = 1 << bits;
  m_counts.assign(size_t(std::max(channels, 0)), std::vector<uint32_t>(size_t(m_bins), 0));
}

uint64_t TestHistogram::Count(int bin) const {
  uint64_t sum = 0;
  for (const std::vector<uint32_t>& counts : m_counts) sum += counts[size_t(bin)];
  return sum;
}

SampleRect CentralRegion(const wxImage& image) {
  const double width = image.IsOk() ? image.GetWidth() : 0;
  const double height = image.IsOk() ? image.GetHeight() : 0;
  return SampleRect{int32_t(width * 25 / 100), int32_t(height * 25 / 100), int32_t(width * 50 / 100),
                    int32_t(height * 50 / 100)};
}

int RectMean(const wxImage& image, const SampleRect& rect, float& mean) {
  Clip clip;
  if (!ClipToImage(image, rect, clip)) return TEST_NO_DATA;
  mean = ScanRect(image, clip, nullptr).mean;
  return TEST_PASS;
}

int RectMeanMinCount(const wxImage& image, const SampleRect& rect, float& mean, int32_t& smallest,
                     int64_t& count) {
  Clip clip;
  if (!ClipToImage(image, rect, clip)) return TEST_NO_DATA;
  const Scan scan = ScanRect(image, clip, nullptr);
  mean = scan.mean;
  smallest = scan.smallest;
  count = scan.smallestCount;
  return TEST_PASS;
}

int RectHistogramMean(const wxImage& image, const SampleRect& rect, float& mean,
                      TestHistogram& histogram) {
  Clip clip;
  if (!ClipToImage(image, rect, clip)) return TEST_NO_DATA;
  mean = ScanRect(image, clip, &histogram).mean;
  return TEST_PASS;
}

int RectStdDev(const wxImage& image, const SampleRect& rect, double& deviation) {
  Clip clip;
  if (!ClipToImage(image, rect, clip)) return TEST_NO_DATA;
  const float mean = ScanRect(image, clip, nullptr).mean;
  const float sum = image.GetBits() == 8 ? SquaredDeviations<uint8_t>(image, clip, mean)
                                         : SquaredDeviations<uint16_t>(image, clip, mean);
  deviation = std::sqrt(double(sum) / double(clip.Pixels() * image.GetChannels()));
  return TEST_MEASURED;
}

int GridUniformity(const wxImage& image, int columns, int rows, float& uniformity, int32_t& largest,
                   int32_t& smallest) {
  if (!HasSamples(image) || columns < 1 || rows < 1) return TEST_NO_DATA;
  const double width = image.GetWidth();
  const double height = image.GetHeight();
  const int cellWidth = int((width - width * 0.02) / columns);
  const int cellHeight = int((height - height * 0.02) / rows);
  const int x0 = int(width * 0.02 / 2);
  const int y0 = int(height * 0.02 / 2);
  int32_t most = 0;
  int32_t least = int32_t(FullScale(image)) - 1;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      float mean = 0;
      const SampleRect cell{x0 + c * cellWidth, y0 + r * cellHeight, cellWidth, cellHeight};
      if (RectMean(image, cell, mean) != TEST_PASS) return TEST_NO_DATA;
      const int32_t m = int32_t(mean);
      most = std::max(most, m);
      least = std::min(least, m);
    }
  }
  largest = most;
  smallest = least;
  // Cells without light have no uniformity to speak of.
  if (most == 0) {
    uniformity = 0;
    return TEST_MEASURED;
  }
  const float spread = float(double(most - least) / double(most));
  uniformity = 100.0f - spread * 100.0f;
  return TEST_MEASURED;
}

int HistogramTailLevels(const wxImage& image, const SampleRect& rect, float& high, float& low) {
  Clip clip;
  if (!ClipToImage(image, rect, clip)) return TEST_NO_DATA;
  TailLevels(image, clip, high, low);
  return TEST_MEASURED;
}

int ContrastMetric(const wxImage& image, const SampleRect& rect, float& contrast, bool normalise) {
  Clip clip;
  if (!ClipToImage(image, rect, clip)) return TEST_NO_DATA;
  float high = 0, low = 0;
  TailLevels(image, clip, high, low);
  if (!normalise) {
    contrast = (high - low) / float(FullScale(image)) * 100.0f;
    return TEST_MEASURED;
  }
  const int width = image.GetWidth(), height = image.GetHeight();
  const SampleRect reference{width * 20 / 100, height * 20 / 100, width * 80 / 100, height * 80 / 100};
  Clip referenceClip;
  if (!ClipToImage(image, reference, referenceClip)) return TEST_NO_DATA;
  float referenceHigh = 0, referenceLow = 0;
  TailLevels(image, referenceClip, referenceHigh, referenceLow);
  const float range = referenceHigh - referenceLow;
  // A reference without range gives nothing to compare with.
  contrast = range == 0 ? 0.0f : (high - low) / range * 100.0f;
  return TEST_MEASURED;
}

}  // namespace km
