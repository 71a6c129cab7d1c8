// The selection of a replaceable service, on the clock: the default, a
// replacement for the rest of the run, and scoped ones that nest.
#include "KMSelection.h"

#include <gtest/gtest.h>

#include "KMClock.h"
#include "KMDefine.h"

namespace km {
namespace {

TEST(SelectionTest, ScopedReplacementsNestAndTheDefaultComesBack) {
  ASSERT_FALSE(Selection<Clock>::Replaced());
  EXPECT_EQ(&Selection<Clock>::Get(), &SystemClock());

  VirtualClock outer(5000);
  VirtualClock inner(9000);
  {
    Selection<Clock>::Scoped useOuter(outer);
    EXPECT_TRUE(Selection<Clock>::Replaced());
    {
      ScopedClock useInner(inner);
      SleepMs(40);
      EXPECT_EQ(GetTickMs(), 9040u);
    }
    SleepMs(7);
    EXPECT_EQ(&CurrentClock(), &outer);
    EXPECT_EQ(GetTickMs(), 5007u);
    EXPECT_EQ(inner.SleptMs(), 40u);
  }
  EXPECT_EQ(&Selection<Clock>::Get(), &SystemClock());

  Selection<Clock>::Set(&inner);
  EXPECT_EQ(&CurrentClock(), &inner);
  Selection<Clock>::Set(nullptr);
  EXPECT_FALSE(Selection<Clock>::Replaced());
  EXPECT_EQ(&CurrentClock(), &SystemClock());
}

}  // namespace
}  // namespace km
