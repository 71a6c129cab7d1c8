// The percentile filter of the correction front: a square neighbourhood
// slides along each row, one column leaving and one entering, over a
// coarse histogram of 16 counters and a fine one of 256 that find the
// 40th, 50th and 60th percentiles in at most 16 + 16 steps.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/KMImageProcess.h"

namespace km {

namespace {

// The filter's process-wide state; an object with static storage, so that
// everything it holds is released at exit, and released by the next
// PercentileFilterInit.
struct PercentileState {
  bool ready = false;
  PercentileSource source;
  int32_t size = 0;  // N
  int32_t half = 0;
  int64_t area = 0;
  int64_t t40 = 0, t50 = 0, t60 = 0;
  int32_t p40 = 0, p50 = 0, p60 = 0;
  std::vector<int32_t> coarse;
  std::vector<int32_t> fine;
  // N columns of N samples; ringIndex is the slot of the oldest column.
  std::vector<int32_t> ring;
  int32_t ringIndex = 0;
};

PercentileState& State() {
  static PercentileState state;
  return state;
}

class PercentileRun {
 public:
  explicit PercentileRun(PercentileState& state) : m_s(state) {}

  template <typename Sample>
  void Filter(const Sample* work, Sample* out) {
    const PercentileSource& src = m_s.source;
    const int32_t n = m_s.size, half = m_s.half;
    const int64_t stride = int64_t(src.width) * src.channels;
    for (int32_t k = 0; k < src.channels; ++k) {
      for (int32_t y = half; y < src.height - half; ++y) {
        for (int32_t x = half; x < src.width - half; ++x) {
          const auto at = [&](int32_t cx, int32_t cy) {
            return int32_t(work[cy * stride + int64_t(cx) * src.channels + k]);
          };
          if (x == half) {
            std::fill(m_s.coarse.begin(), m_s.coarse.end(), 0);
            std::fill(m_s.fine.begin(), m_s.fine.end(), 0);
            m_s.ringIndex = 0;
            for (int32_t col = 0; col < n; ++col)
              for (int32_t row = 0; row < n; ++row)
                Put(col, row, at(x - half + col, y - half + row));
          } else {
            const int32_t slot = m_s.ringIndex;
            for (int32_t row = 0; row < n; ++row) Count(Ring(slot, row), -1);
            for (int32_t row = 0; row < n; ++row) Put(slot, row, at(x + half, y - half + row));
            m_s.ringIndex = (slot + 1) % n;
          }
          FindPercentiles();
          out[y * stride + int64_t(x) * src.channels + k] = Sample(Decide());
        }
      }
    }
  }

 private:
  int32_t& Ring(int32_t slot, int32_t row) { return m_s.ring[size_t(slot) * m_s.size + row]; }

  // Fine bin of a sample (for 16 bits its high byte); its coarse bin is the
  // fine bin / 16.
  int32_t FineBin(int32_t v) const { return m_s.source.bits == 8 ? v : v >> 8; }

  void Count(int32_t v, int32_t step) {
    const int32_t f = FineBin(v);
    m_s.fine[size_t(f)] += step;
    m_s.coarse[size_t(f >> 4)] += step;
  }

  void Put(int32_t slot, int32_t row, int32_t v) {
    Ring(slot, row) = v;
    Count(v, 1);
  }

  void FindPercentiles() {
    const int64_t thresholds[3] = {m_s.t40, m_s.t50, m_s.t60};
    int32_t* results[3] = {&m_s.p40, &m_s.p50, &m_s.p60};
    bool found[3] = {false, false, false};
    const int32_t scale = m_s.source.bits == 8 ? 1 : 256;
    int64_t running = 0;
    // All three are found by the last coarse bin; for N > 1 the 60th
    // percentile comes last, and the scan ends with it.
    for (int32_t b = 0; b < 16 && !(found[0] && found[1] && found[2]); ++b) {
      const int64_t before = running;
      running += m_s.coarse[size_t(b)];
      for (int p = 0; p < 3; ++p) {
        if (found[p] || running < thresholds[p]) continue;
        int64_t sum = before;
        for (int32_t f = 16 * b; f < 16 * b + 16; ++f) {
          sum += m_s.fine[size_t(f)];
          if (sum >= thresholds[p]) {
            *results[p] = f * scale;
            break;
          }
        }
        found[p] = true;
      }
    }
  }

  int32_t Decide() {
    const int32_t n = m_s.size, half = m_s.half;
    const int32_t centre = (m_s.ringIndex + half) % n;
    const int32_t v = Ring(centre, half);
    if (m_s.p40 <= v && v <= m_s.p60) return v;
    int64_t dh = 0, sh = 0, dv = 0, sv = 0;
    for (int32_t slot = 0; slot < n; ++slot) {
      if (slot == centre) continue;
      const int32_t s = Ring(slot, half);
      dh += std::abs(v - s);
      sh += s;
    }
    for (int32_t row = 0; row < n; ++row) {
      if (row == half) continue;
      const int32_t s = Ring(centre, row);
      dv += std::abs(v - s);
      sv += s;
    }
    float c;
    if (dh != 0 && dv != 0)
      c = float(dh) / float(dh + dv);
    else if (dh == 0 && dv != 0)
      c = 0.01f;
    else
      c = 0.99f;
    const float d = 1.0f - c;
    if (MaxOf(c, d) / MinOf(c, d) > 2) return int32_t((v + (c < d ? sh : sv)) / n);
    return (v + m_s.p50) / 2;
  }

  PercentileState& m_s;
};

}  // namespace

int32_t PercentileFilterInit(const PercentileSource& source, int32_t size) {
  PercentileState& s = State();
  s = PercentileState();
  const bool samples = source.bits == 8 ? source.samples8 != nullptr
                                        : source.bits == 16 && source.samples16 != nullptr;
  if (size <= 0 || size % 2 == 0 || !samples || source.width <= 0 || source.height <= 0 ||
      source.channels <= 0 || int64_t(source.width) * source.height * source.channels > INT32_MAX)
    return 0;
  s.source = source;
  s.size = size;
  s.half = size / 2;
  s.area = int64_t(size) * size;
  s.t40 = int64_t(double(s.area) * 0.4) + 1;
  s.t50 = s.area / 2 + 1;
  s.t60 = int64_t(double(s.area) * 0.6);
  s.coarse.assign(16, 0);
  s.fine.assign(256, 0);
  // A neighbourhood larger than the image has no pixel to filter.
  if (size <= source.width && size <= source.height) s.ring.assign(size_t(s.area), 0);
  s.ready = true;
  return size;
}

int32_t PercentileFilterRun(std::vector<uint8_t>& out8, std::vector<uint16_t>& out16) {
  PercentileState& s = State();
  if (!s.ready) return 0;
  const size_t count = size_t(s.source.width) * s.source.height * s.source.channels;
  PercentileRun run(s);
  if (s.source.bits == 8) {
    const std::vector<uint8_t> work(s.source.samples8, s.source.samples8 + count);
    std::vector<uint8_t> out(work);
    if (!s.ring.empty()) run.Filter(work.data(), out.data());
    out8 = std::move(out);
  } else {
    const std::vector<uint16_t> work(s.source.samples16, s.source.samples16 + count);
    std::vector<uint16_t> out(work);
    if (!s.ring.empty()) run.Filter(work.data(), out.data());
    out16 = std::move(out);
  }
  return 1;
}

}  // namespace km
