// The arithmetic of the factory procedures, without devices or windows: the
// step of the EMI stress test from one cycle to the next, and how long a
// zoom step of the focus-table and lens-distortion analyses may wait for
// its focus sweep and its lens.
#pragma once

#include <cstdint>

namespace km {

// What one EMI cycle moves: the lens positions, the filter slot and the
// light.
struct EmiCycleState {
  int32_t zoom = 0;
  int32_t focus = 0;
  int32_t iris = 0;
  int32_t filter = 0;
  int32_t light = 0;
  bool operator==(const EmiCycleState& o) const {
    return zoom == o.zoom && focus == o.focus && iris == o.iris && filter == o.filter && light == o.light;
  }
};

// The last filter slot of the wheel.
constexpr int32_t EmiLastFilterSlot = 5;

// The next cycle's values: each lens position one further, back to 0 after
// its maximum; the filter one slot further, back to 0 after slot 5; the
// light off after epi white, epi white after anything else.
EmiCycleState NextEmiCycle(const EmiCycleState& current, int32_t zoomMax, int32_t focusMax,
                           int32_t irisMax);

// The longest wait of one zoom step for its sweep and its lens:
// (focusMax + 1) sweep frames of (preview exposure + 1 s) each, and 30 s
// more; held at the largest 32-bit tick difference. A negative maximum or
// exposure counts as 0.
uint32_t ZoomStepTimeLimitMs(int32_t focusMax, int32_t previewExposureMs);

}  // namespace km
