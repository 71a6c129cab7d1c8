/*
 * Keeps the correction data in the correction folder: reads and writes one-integer text tables and
 * raw float gain tables, and measures dark and flat-field frames to produce them. File names are
 * built from the numeric keys, so a writer and a reader meet only when they pass the same keys.
 * FlatFieldTableBuilder is itself the working image: Build copies a frame in, measures its level,
 * finds the lit region, computes gains and writes them, each stage using members set by the one
 * before. Build does not call LoadOffset, so the offset it subtracts is whatever m_offset already
 * holds.
 */
#include "imageprocess/CorrectionTables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMLog.h"

namespace km {

namespace {

constexpr const char* Source = "imageprocess/CorrectionTables.cpp";

std::string Folder() { return std::string(CorrectionFolder().utf8_str()); }

bool IsMono16(const wxImage& image) {
  return image.IsOk() && image.GetChannels() == 1 && image.GetBits() == 16;
}

// The bytes are merely viewed as words and the depth is not checked here, so callers make sure of
// 16 bits first.
const uint16_t* Words(const wxImage& image) {
  return reinterpret_cast<const uint16_t*>(image.GetData());
}

// Reads the leading integer of a table one byte at a time.
class TableValueParser {
 public:
  // False once the number has ended; later bytes are not looked at.
  bool Feed(char c) {
    switch (m_state) {
      case State::Blanks:
        // A line feed is not among the blanks: it goes to Digit and ends the number, so the value
        // has to stand on the first line.
        if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r') return true;
        // A sign is accepted once and moves straight to Digits, so a second sign or a blank after
        // it ends the number with the value still 0.
        if (c == '+' || c == '-') {
          m_negative = c == '-';
          m_state = State::Digits;
          return true;
        }
        return Digit(c);
      case State::Digits:
        return Digit(c);
      case State::Done:
        return false;
    }
    return false;
  }

  int32_t Value() const {
    // Table values are never negative: "-12" reads as 0.
    if (m_negative) return 0;
    return int32_t(std::min<int64_t>(m_value, TableValueMax));
  }

 private:
  enum class State { Blanks, Digits, Done };

  bool Digit(char c) {
    // Ending before any digit is not an error; the value stays 0, so empty or non-numeric text
    // reads as 0.
    if (c < '0' || c > '9') {
      m_state = State::Done;
      return false;
    }
    m_state = State::Digits;
    // Saturates: anything past the largest table value reads as that value.
    m_value = std::min<int64_t>(m_value * 10 + (c - '0'), int64_t(TableValueMax) + 1);
    return true;
  }

  State m_state = State::Blanks;
  bool m_negative = false;
  // Held at no more than one above TableValueMax, so a long run of digits cannot keep growing it;
  // Value takes off the extra one.
  int64_t m_value = 0;
};

// The format must take one string and two integers, in that order; the callers below pass binning
// before level.
std::string TablePath(const char* format, int32_t first, int32_t second) {
  return FormatCLocale(format, Folder().c_str(), first, second);
}

}  // namespace

std::string DarkImagePath(int32_t binning, int32_t level) {
  return TablePath("%s/DarkImage_%d_%d.tif", binning, level);
}
std::string OffsetTablePath(int32_t binning, int32_t level) {
  return TablePath("%s/Offset_%d_%d.txt", binning, level);
}
std::string ThresholdTablePath(int32_t binning, int32_t level) {
  return TablePath("%s/Threshold_%d_%d.txt", binning, level);
}
std::string SdTablePath(int32_t binning, int32_t level) {
  return TablePath("%s/Sd_Table_%d_%d.txt", binning, level);
}
// Binning sits between the two shading keys here. All three are plain integers, so a swapped pair
// compiles and simply names another file.
std::string GainTablePath(int32_t shadingKeyD, int32_t binning, int32_t shadingKeyC) {
  return FormatCLocale("%s/FFTable_%d_%d_%d.dat", Folder().c_str(), shadingKeyD, binning,
                       shadingKeyC);
}

int32_t ParseTableValue(const char* text, size_t size) {
  TableValueParser parser;
  for (size_t i = 0; i < size && parser.Feed(text[i]); ++i) {
  }
  return parser.Value();
}

// Returns false, leaving value untouched, only when the file cannot be opened. An opened file
// always yields a number, 0 if it has no digits. The parser keeps its state between chunks, so a
// number may run across a chunk border.
bool ReadTableValue(const std::string& path, int32_t& value) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  TableValueParser parser;
  char chunk[256];
  bool more = true;
  while (more) {
    const size_t n = fread(chunk, 1, sizeof chunk, file);
    for (size_t i = 0; i < n && more; ++i) more = parser.Feed(chunk[i]);
    // A short count means end of file or a read error; both finish the loop with the digits seen
    // so far.
    if (n < sizeof chunk) break;
  }
  fclose(file);
  value = parser.Value();
  return true;
}

bool WriteTableValue(const std::string& path, int32_t value) {
  const std::string text = FormatCLocale("%d", value);
  if (WriteFileWhole(path, text.data(), text.size())) return true;
  WriteLog(LOG_ERROR, Source, __LINE__, "Write table %s fail", path.c_str());
  return false;
}

GainTableReader::~GainTableReader() {
  if (m_fd >= 0) close(m_fd);
}

// May be called again on the same reader, which closes the earlier file first. The size must match
// exactly, so a table made for another frame size is refused before a single gain is used: 1000
// gains need 1000 x sizeof(float) bytes, no more and no less.
bool GainTableReader::Open(const std::string& path, size_t count) {
  if (m_fd >= 0) close(m_fd);
  m_path = path;
  m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) return false;
  struct stat info;
  const uint64_t expected = uint64_t(count) * sizeof(float);
  if (fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "Gain table %s: not a file", path.c_str());
  } else if (uint64_t(info.st_size) != expected) {
    WriteLog(LOG_ERROR, Source, __LINE__, "Gain table %s: %lld bytes, %llu expected", path.c_str(),
             static_cast<long long>(info.st_size), static_cast<unsigned long long>(expected));
  } else {
    return true;
  }
  // Both failed checks end here; resetting to -1 keeps the destructor from closing the descriptor
  // twice and makes Read return false.
  close(m_fd);
  m_fd = -1;
  return false;
}

// Continues from where the previous call stopped, which lets the shading step take the table piece
// by piece. On failure the buffer may be partly filled, and the file is closed so that later calls
// fail too.
bool GainTableReader::Read(float* gains, size_t count) {
  if (m_fd < 0) return false;
  // Little-endian singles are the machine's own floats: read them in place.
  char* out = reinterpret_cast<char*>(gains);
  size_t left = count * sizeof(float);
  while (left > 0) {
    const ssize_t n = read(m_fd, out, left);
    // An interrupted read has delivered nothing and is simply tried again; a count of 0 means the
    // file ended early and counts as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out += n;
    left -= size_t(n);
  }
  if (left == 0) return true;
  WriteLog(LOG_ERROR, Source, __LINE__, "Gain table %s: read failed", m_path.c_str());
  close(m_fd);
  m_fd = -1;
  return false;
}

bool ReadGainFile(const std::string& path, float* gains, size_t count) {
  GainTableReader reader;
  return reader.Open(path, count) && reader.Read(gains, count);
}

namespace {

// The checks shared by the dark-frame writers.
bool DarkFrameUsable(const wxImage& image, const char* writer) {
  // The size test also guarantees at least one sample, which WriteOffsetTable needs for its
  // division.
  if (IsMono16(image) && image.GetWidth() > 0 && image.GetHeight() > 0) return true;
  WriteLog(LOG_ERROR, Source, __LINE__, "%s: not a one-channel 16-bit frame", writer);
  return false;
}

}  // namespace

// Stores the brightest 5 x 5 mean rather than the overall mean; a frame under five samples on
// either side stores 0.
bool WriteSdTable(const wxImage& image, int32_t binning, int32_t level) {
  if (!DarkFrameUsable(image, "WriteSdTable")) return false;
  return WriteTableValue(SdTablePath(binning, level), LargestBoxMean(image));
}

// Stores the mean of all samples, cut to a whole number: samples adding up to 1003 over 4 give
// 250.
bool WriteOffsetTable(const wxImage& image, int32_t binning, int32_t level) {
  if (!DarkFrameUsable(image, "WriteOffsetTable")) return false;
  const uint16_t* samples = Words(image);
  const int64_t count = int64_t(image.GetWidth()) * image.GetHeight();
  uint64_t sum = 0;
  for (int64_t i = 0; i < count; ++i) sum += samples[i];
  return WriteTableValue(OffsetTablePath(binning, level), int32_t(sum / uint64_t(count)));
}

bool WriteThresholdTable(const wxImage& image, int32_t binning, int32_t level) {
  if (!DarkFrameUsable(image, "WriteThresholdTable")) return false;
  const uint16_t* samples = Words(image);
  const int64_t count = int64_t(image.GetWidth()) * image.GetHeight();
  uint16_t smallest = 65535;
  for (int64_t i = 0; i < count; ++i) smallest = std::min(smallest, samples[i]);
  return WriteTableValue(ThresholdTablePath(binning, level), smallest);
}

// Level comes before binning here, the reverse of the path functions and the frame writers above;
// the call below swaps them back.
bool WriteOffsetValue(int32_t level, int32_t binning, int32_t value) {
  return WriteTableValue(OffsetTablePath(binning, level), value);
}

bool WriteThresholdValue(int32_t level, int32_t binning, int32_t value) {
  return WriteTableValue(ThresholdTablePath(binning, level), value);
}

// Compares sums and divides only once at the end, which cuts the mean to a whole number. The
// largest possible sum, 25 x 65535 = 1638375, fits 32 bits easily.
int32_t LargestBoxMean(const wxImage& image) {
  if (!IsMono16(image)) return 0;
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  if (width < 5 || height < 5) return 0;
  const uint16_t* samples = Words(image);
  // Column sums over five rows slide down the image; each row of them is
  // then summed five at a time.
  std::vector<int32_t> columns(size_t(width), 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < width; ++x) columns[size_t(x)] += samples[int64_t(y) * width + x];
  int32_t best = 0;
  for (int top = 0;; ++top) {
    int32_t box = 0;
    for (int x = 0; x < 5; ++x) box += columns[size_t(x)];
    best = std::max(best, box);
    for (int x = 5; x < width; ++x) {
      // The box moves one column right: column x enters and column x - 5 leaves.
      box += columns[size_t(x)] - columns[size_t(x - 5)];
      best = std::max(best, box);
    }
    // Stops once the box rests on the last row, before entering would point past the image; a
    // height of 5 gives exactly one pass.
    if (top + 5 >= height) break;
    const uint16_t* leaving = samples + int64_t(top) * width;
    const uint16_t* entering = samples + int64_t(top + 5) * width;
    for (int x = 0; x < width; ++x) columns[size_t(x)] += entering[x] - leaving[x];
  }
  return best / 25;
}

namespace {

// Mean of one channel over a rectangle that must be non-empty and inside the image, as RegionMean
// ensures. Each run of 20000 samples is divided by the area and added to the result, so the
// running sum stays small, at most 20000 x 65535.
template <typename Sample>
double ChannelMean(const Sample* samples, int width, int channels, int channel, int x0, int y0,
                   int w, int h) {
  const double area = double(w) * double(h);
  double result = 0;
  double sum = 0;
  int count = 0;
  for (int y = y0; y < y0 + h; ++y) {
    const Sample* row = samples + (int64_t(y) * width + x0) * channels + channel;
    for (int x = 0; x < w; ++x) {
      sum += row[int64_t(x) * channels];
      if (++count == 20000) {
        result += sum / area;
        sum = 0;
        count = 0;
      }
    }
  }
  return result + sum / area;
}

}  // namespace

// The rectangle is clipped to the image first, in 64 bits so that x + width cannot overflow.
// Nothing left after clipping, or an unsupported layout, gives 0. Three channels give the average
// of their means.
float RegionMean(const wxImage& image, const SampleRect& rect) {
  if (!image.IsOk() || (image.GetBits() != 8 && image.GetBits() != 16)) return 0;
  const int channels = image.GetChannels();
  if (channels != 1 && channels != 3) return 0;
  const int64_t x0 = std::max<int64_t>(rect.x, 0);
  const int64_t y0 = std::max<int64_t>(rect.y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(rect.x) + rect.width, image.GetWidth());
  const int64_t y1 = std::min<int64_t>(int64_t(rect.y) + rect.height, image.GetHeight());
  if (x1 <= x0 || y1 <= y0) return 0;
  const int w = int(x1 - x0), h = int(y1 - y0);
  double total = 0;
  for (int c = 0; c < channels; ++c) {
    if (image.GetBits() == 8)
      total += ChannelMean(image.GetData(), image.GetWidth(), channels, c, int(x0), int(y0), w, h);
    else
      total += ChannelMean(Words(image), image.GetWidth(), channels, c, int(x0), int(y0), w, h);
  }
  return float(total / channels);
}

// The offset comes from the dark-level table, the kind the shading step also reads, not from the
// table WriteOffsetTable writes. The level key is fixed at 8, and a missing table means 0.
void FlatFieldTableBuilder::LoadOffset(int32_t binning) {
  int32_t value = 0;
  m_offset = ReadTableValue(SdTablePath(binning, 8), value) ? value : 0;
}

bool FlatFieldTableBuilder::CopyImage(const wxImage& image) {
  if (!IsMono16(image)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "Flat field: not a one-channel 16-bit image");
    return false;
  }
  if (&image == this) return true;
  // A copy of the image shares its record: take one of our own first.
  const wxImage source = image;
  // The local handle above keeps the source pixels alive while Create gives this object a buffer
  // of its own, even if both shared one before.
  if (!Create(source.GetWidth(), source.GetHeight(), true, 1, 16)) return false;
  memcpy(GetData(), source.GetData(), PixelCount() * 2);
  return true;
}

void FlatFieldTableBuilder::MeasureLevel() { m_level = LargestBoxMean(*this); }

// Scans inward from each edge, at most about a quarter of the image, for the first line whose mean
// exceeds 0.3 of the level: 6000 for a level of 20000. A side where none does keeps its starting
// value. Top must be found before height and left before width, since each extent is counted from
// its origin.
void FlatFieldTableBuilder::FindRegion() {
  const int32_t width = IsOk() ? GetWidth() : 0;
  const int32_t height = IsOk() ? GetHeight() : 0;
  const int32_t q = width / 4;
  const int32_t r = height / 4;
  const float threshold = float(m_level * 0.3);
  m_region = SampleRect{0, 0, width, height};
  for (int32_t s = 0; s < r; ++s) {
    if (RegionMean(*this, SampleRect{0, s, width - 1, 1}) > threshold) {
      m_region.y = s;
      break;
    }
  }
  for (int32_t s = height - 1; s > 3 * r; --s) {
    if (RegionMean(*this, SampleRect{0, s - 1, width - 1, 1}) > threshold) {
      m_region.height = s - m_region.y + 1;
      break;
    }
  }
  for (int32_t s = 0; s < q; ++s) {
    if (RegionMean(*this, SampleRect{s, 0, 1, height - 1}) > threshold) {
      m_region.x = s;
      break;
    }
  }
  for (int32_t s = width - 1; s > 3 * q; --s) {
    if (RegionMean(*this, SampleRect{s - 1, 0, 1, height - 1}) > threshold) {
      m_region.width = s - m_region.x + 1;
      break;
    }
  }
}

// Gain is the sample's height above the offset relative to the level's: with offset 100 and level
// 20100, a sample of 10100 gives 10000 / 20000 = 0.5. Dividing by that in the shading step, with
// the same dark level, brings 10100 back to 20100. Outside the region the gain is 1, which leaves
// samples unchanged. Old gains are dropped first, so after a failure WriteTable has nothing to
// write.
bool FlatFieldTableBuilder::ComputeGains() {
  m_gains.reset();
  if (!IsMono16(*this) || PixelCount() == 0) return false;
  // Keeps the divisor positive; an equal level would divide by zero and a lower one would turn the
  // gains' signs round.
  if (m_level <= m_offset) {
    WriteLog(LOG_ERROR, Source, __LINE__, "Flat field: level %d not above the offset %d", m_level,
             m_offset);
    return false;
  }
  const int32_t width = GetWidth();
  const int32_t height = GetHeight();
  const int64_t right = int64_t(m_region.x) + m_region.width - 1;
  const int64_t bottom = int64_t(m_region.y) + m_region.height - 1;
  const double range = double(m_level - m_offset);
  m_gains.reset(new float[PixelCount()]);
  const uint16_t* samples = Samples();
  for (int32_t i = 0; i < height; ++i) {
    const bool rowOutside = i < m_region.y || i > bottom;
    for (int32_t j = 0; j < width; ++j) {
      const size_t k = size_t(i) * size_t(width) + size_t(j);
      if (rowOutside || j < m_region.x || j > right)
        m_gains[k] = 1.0f;
      else
        m_gains[k] = float(double(int32_t(samples[k]) - m_offset) / range);
    }
  }
  return true;
}

namespace {

// Ascending with every NaN after every number, so that a broken gain cannot
// upset the selection.
bool GainLess(float a, float b) { return std::isnan(b) ? !std::isnan(a) : a < b; }

// Applies pick to the 15 x 15 neighbourhood of every entry at least Radius
// away from every edge; the others keep the source value.
template <typename Pick>
std::unique_ptr<float[]> SmoothGains(const float* gains, int32_t width, int32_t height, Pick pick) {
  // The pick gets the window's top-left corner and steps by the image width itself. Results go to
  // a separate array, so no window sees smoothed values; an image smaller than the window comes
  // back as a plain copy.
  constexpr int r = FlatFieldTableBuilder::Radius;
  const size_t count = size_t(width) * size_t(height);
  std::unique_ptr<float[]> out(new float[count]);
  std::copy(gains, gains + count, out.get());
  for (int32_t y = r; y < height - r; ++y)
    for (int32_t x = r; x < width - r; ++x)
      out[size_t(y) * size_t(width) + size_t(x)] =
          pick(gains + size_t(y - r) * size_t(width) + size_t(x - r));
  return out;
}

}  // namespace

// The result goes to m_boxGains; m_gains, the array WriteTable stores, stays as it was.
void FlatFieldTableBuilder::SmoothGainsBox() {
  if (!m_gains) return;
  const int32_t width = GetWidth();
  m_boxGains = SmoothGains(m_gains.get(), width, GetHeight(), [width](const float* corner) {
    float sum = 0;
    for (int dy = 0; dy < 2 * Radius + 1; ++dy)
      for (int dx = 0; dx < 2 * Radius + 1; ++dx)
        sum += corner[size_t(dy) * size_t(width) + size_t(dx)];
    return sum / 225.0f;
  });
}

void FlatFieldTableBuilder::SmoothGainsMedian() {
  if (!m_gains) return;
  const int32_t width = GetWidth();
  float window[225];
  m_medianGains = SmoothGains(m_gains.get(), width, GetHeight(), [&](const float* corner) {
    int n = 0;
    for (int dy = 0; dy < 2 * Radius + 1; ++dy)
      for (int dx = 0; dx < 2 * Radius + 1; ++dx)
        window[n++] = corner[size_t(dy) * size_t(width) + size_t(dx)];
    // Only the middle of the 225 values is needed, index 112 with 112 on either side, so a partial
    // selection replaces a full sort.
    std::nth_element(window, window + 112, window + 225, GainLess);
    return window[112];
  });
}

// Here last is the index of the final element, not one past it: 0 and 224 sort all 225 values.
void FlatFieldTableBuilder::SortSamples(uint16_t* values, int first, int last) {
  if (first < last) std::sort(values + first, values + last + 1);
}

bool FlatFieldTableBuilder::MedianFilterImage(const wxImage& source, wxImage& target) {
  if (!IsMono16(source)) return false;
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  // The source may share its record with the target, or be the target.
  const uint16_t* in = Words(source);
  std::vector<uint16_t> copy(in, in + size_t(width) * size_t(height));
  // Clearing is not requested because the copy below fills every sample, including the border of
  // Radius samples that the filter leaves unchanged.
  if (!target.Create(width, height, false, 1, 16)) return false;
  uint16_t* out = reinterpret_cast<uint16_t*>(target.GetData());
  std::copy(copy.begin(), copy.end(), out);
  uint16_t window[225];
  for (int y = Radius; y < height - Radius; ++y) {
    for (int x = Radius; x < width - Radius; ++x) {
      int n = 0;
      for (int dy = -Radius; dy <= Radius; ++dy) {
        const uint16_t* row = copy.data() + size_t(y + dy) * size_t(width);
        for (int dx = -Radius; dx <= Radius; ++dx) window[n++] = row[x + dx];
      }
      SortSamples(window, 0, 224);
      out[size_t(y) * size_t(width) + size_t(x)] = window[112];
    }
  }
  return true;
}

bool FlatFieldTableBuilder::WriteTable(int32_t shadingKeyD, int32_t binning, int32_t shadingKeyC) {
  if (!m_gains) return false;
  const std::string path = GainTablePath(shadingKeyD, binning, shadingKeyC);
  // Raw floats with no header, one per pixel, which is the exact size GainTableReader::Open checks
  // for.
  if (WriteFileWhole(path, m_gains.get(), PixelCount() * sizeof(float))) return true;
  WriteLog(LOG_ERROR, Source, __LINE__, "Write table %s fail", path.c_str());
  return false;
}

void FlatFieldTableBuilder::ReleaseGains() {
  m_gains.reset();
  m_boxGains.reset();
  m_medianGains.reset();
}

bool FlatFieldTableBuilder::Build(const wxImage& image, int32_t shadingKeyD, int32_t binning,
                                  int32_t shadingKeyC) {
  bool ok = CopyImage(image);
  if (ok) {
    MeasureLevel();
    FindRegion();
    ok = ComputeGains() && WriteTable(shadingKeyD, binning, shadingKeyC);
  }
  // Runs on success and failure alike, so no gain array outlives the build.
  ReleaseGains();
  return ok;
}

}  // namespace km
