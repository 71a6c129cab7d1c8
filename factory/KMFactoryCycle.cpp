#include "factory/KMFactoryCycle.h"

#include <algorithm>

namespace km {

namespace {

// LightCode values of the test.
constexpr int32_t LightEpiWhite = 0;
constexpr int32_t LightOff = 14;

// A value past its maximum (set elsewhere) starts again at 0 too, so that
// nothing counts on without end.
int32_t Wrap(int32_t value, int32_t maximum) { return value >= maximum ? 0 : value + 1; }

}  // namespace

EmiCycleState NextEmiCycle(const EmiCycleState& current, int32_t zoomMax, int32_t focusMax,
                           int32_t irisMax) {
  EmiCycleState next;
  next.zoom = Wrap(current.zoom, zoomMax);
  next.focus = Wrap(current.focus, focusMax);
  next.iris = Wrap(current.iris, irisMax);
  next.filter = Wrap(current.filter, EmiLastFilterSlot);
  next.light = current.light == LightEpiWhite ? LightOff : LightEpiWhite;
  return next;
}

uint32_t ZoomStepTimeLimitMs(int32_t focusMax, int32_t previewExposureMs) {
  const int64_t frames = int64_t(std::max(focusMax, 0)) + 1;
  const int64_t frameMs = int64_t(std::max(previewExposureMs, 0)) + 1000;
  const int64_t limit = frames * frameMs + 30000;
  return uint32_t(std::min<int64_t>(limit, INT32_MAX));
}

}  // namespace km
