// The EMI test's step from cycle to cycle and the time limit of a zoom step.
#include <gtest/gtest.h>

#include <cstdint>

#include "factory/KMFactoryCycle.h"

namespace km {
namespace {

EmiCycleState State(int32_t zoom, int32_t focus, int32_t iris, int32_t filter, int32_t light) {
  EmiCycleState s;
  s.zoom = zoom;
  s.focus = focus;
  s.iris = iris;
  s.filter = filter;
  s.light = light;
  return s;
}

TEST(EmiCycleTest, EachValueStepsAndWrapsAfterItsMaximum) {
  struct Case {
    EmiCycleState from, to;
  };
  // The cabinet's maxima: zoom 22, focus 24, iris 19.
  const Case cases[] = {
      {State(0, 0, 0, 0, 0), State(1, 1, 1, 1, 14)},      // the first cycle after Run
      {State(1, 1, 1, 1, 14), State(2, 2, 2, 2, 0)},      // light back to epi white
      {State(22, 5, 5, 2, 0), State(0, 6, 6, 3, 14)},     // zoom wraps
      {State(3, 24, 5, 2, 0), State(4, 0, 6, 3, 14)},     // focus wraps
      {State(3, 4, 19, 2, 0), State(4, 5, 0, 3, 14)},     // iris wraps
      {State(3, 4, 5, 5, 0), State(4, 5, 6, 0, 14)},      // the filter after slot 5
      {State(22, 24, 19, 5, 14), State(0, 0, 0, 0, 0)},   // all at once
      {State(0, 0, 0, 0, 8), State(1, 1, 1, 1, 0)},       // any other light: epi white
      {State(30, 99, 40, 9, 0), State(0, 0, 0, 0, 14)},   // past the maxima: back to 0
  };
  for (const Case& c : cases) {
    const EmiCycleState next = NextEmiCycle(c.from, 22, 24, 19);
    EXPECT_EQ(next, c.to) << c.from.zoom << "," << c.from.focus << "," << c.from.iris << ","
                          << c.from.filter << "," << c.from.light << " -> " << next.zoom << ","
                          << next.focus << "," << next.iris << "," << next.filter << "," << next.light;
  }
  // The test's small maxima: zoom 2, focus 4.
  EXPECT_EQ(NextEmiCycle(State(2, 4, 19, 5, 0), 2, 4, 19), State(0, 0, 0, 0, 14));
  // A maximum of 0 keeps the lens at 0.
  EXPECT_EQ(NextEmiCycle(State(0, 0, 0, 0, 0), 0, 0, 0).zoom, 0);
}

TEST(ZoomStepLimitTest, FramesOfTheSweepPlusThirtySeconds) {
  EXPECT_EQ(ZoomStepTimeLimitMs(24, 143), 25u * 1143u + 30000u);
  EXPECT_EQ(ZoomStepTimeLimitMs(4, 3), 5u * 1003u + 30000u);
  EXPECT_EQ(ZoomStepTimeLimitMs(0, 0), 31000u);
  EXPECT_EQ(ZoomStepTimeLimitMs(-3, -1), 31000u) << "nothing below 0";
  EXPECT_EQ(ZoomStepTimeLimitMs(24, 20000), 25u * 21000u + 30000u);
  EXPECT_EQ(ZoomStepTimeLimitMs(INT32_MAX, INT32_MAX), uint32_t(INT32_MAX)) << "held, not wrapped";
}

}  // namespace
}  // namespace km
