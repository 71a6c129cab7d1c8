#include "data/KMState.h"

#include <cstdint>

#include "KMClock.h"
#include "KMDefine.h"
#include "KMTestSupport.h"

namespace km {
namespace {

// Keeps the sleep time and the activity tick of the process as they were.
class SleepTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_sleep = g_iSleep.load();
    m_last = g_iLastActivity.load();
  }
  void TearDown() override {
    g_iSleep.store(m_sleep);
    g_iLastActivity.store(m_last);
  }

 private:
  int32_t m_sleep = 0;
  uint32_t m_last = 0;
};

// Runs before any test stamps the tick with another clock (the fixture puts
// it back): the tick comes from program load, not from 0, so a machine that
// has been up for far longer than a minute does not sleep at the first poll.
TEST_F(SleepTimerTest, StampedAtStartUpSoALateStartDoesNotSleepAtOnce) {
  g_iSleep.store(1);
  EXPECT_FALSE(KMState::IsSleepTime());
  EXPECT_LT(GetTickMs() - g_iLastActivity.load(), 60000u);
}

TEST_F(SleepTimerTest, SleepsAfterTheSleepTimeAcrossTheTickWrap) {
  struct Case {
    int32_t minutes;
    uint32_t stamp;
    uint32_t now;
    bool sleeps;
  };
  const Case cases[] = {
      {1, 1000, 61000, false},                   // exactly the sleep time
      {1, 1000, 61001, true},                    // one millisecond later
      {1, 0xFFFFF000u, 0xFFFFF000u + 60000u, false},  // the tick wrapped in between
      {1, 0xFFFFF000u, 0xFFFFF000u + 60001u, true},
      {5, 0xFFFFFFFFu, 299999u, false},
      {5, 0xFFFFFFFFu, 300000u, true},
      {0, 0, 0x80000000u, false},                // 0 never sleeps
      {-1, 0, 0x80000000u, false},               // nor does a negative time
      {35792, 0, 2147520000u, false},            // x 60000 is above 2^31
      {35792, 0, 2147520001u, true},
      // 80000 x 60000 wraps 32 bits to 505032704: the time is out of reach
      // of the tick and never passes.
      {80000, 0, 505032705u, false},
      {80000, 0, 0xFFFFFFFFu, false},
  };
  for (const Case& c : cases) {
    VirtualClock clock(c.stamp);
    ScopedClock use(clock);
    KMState::ResetSleepTimer();
    EXPECT_EQ(g_iLastActivity.load(), c.stamp);
    g_iSleep.store(c.minutes);
    clock.Set(c.now);
    EXPECT_EQ(KMState::IsSleepTime(), c.sleeps)
        << c.minutes << " min, stamped " << c.stamp << ", now " << c.now;
  }
}

TEST_F(SleepTimerTest, ActivityStartsTheCountAgain) {
  VirtualClock clock(5000);
  ScopedClock use(clock);
  g_iSleep.store(2);
  KMState::ResetSleepTimer();
  clock.Advance(120001);
  EXPECT_TRUE(KMState::IsSleepTime());
  KMState::ResetSleepTimer();
  EXPECT_FALSE(KMState::IsSleepTime());
  clock.Advance(120000);
  EXPECT_FALSE(KMState::IsSleepTime());
}

TEST(SettingsTablesTest, BuiltWithTheirInitialValues) {
  const KMFilterSlotNames expectedNames = {"Empty", "1", "2", "3", "4", "5"};
  EXPECT_EQ(FilterSlotNames(), expectedNames);
  for (const KMPreset& preset : PresetTable()) {
    EXPECT_EQ(preset.name, "Empty");
    EXPECT_EQ(preset.iris, 0);
    EXPECT_EQ(preset.zoom, 0);
    EXPECT_EQ(preset.focus, 0);
    EXPECT_EQ(preset.filter, 0);
    EXPECT_EQ(preset.exptime, 5);
  }
  EXPECT_EQ(g_strNetSSID(), "BANDORA820");
  EXPECT_EQ(g_strDirectory(), "");
  const uint8_t addr[] = {192, 168, 0, 1}, mask[] = {255, 255, 255, 0}, gateway[] = {192, 168, 0, 254};
  for (int i = 0; i < NetAddressBytes; ++i) {
    EXPECT_EQ(g_ucNetAddr[i].load(), addr[i]);
    EXPECT_EQ(g_ucNetMask[i].load(), mask[i]);
    EXPECT_EQ(g_ucNetGateway[i].load(), gateway[i]);
  }
}

TEST(SettingsTablesTest, PresetResetRestoresEveryField) {
  KMPreset preset;
  preset.name = "Gel A";
  preset.iris = 3;
  preset.zoom = 40;
  preset.focus = 812;
  preset.filter = 2;
  preset.exptime = 17;
  preset.Reset();
  EXPECT_EQ(preset.name, "Empty");
  EXPECT_EQ(preset.iris + preset.zoom + preset.focus + preset.filter, 0);
  EXPECT_EQ(preset.exptime, 5);
}

TEST(SettingsTablesTest, ClearAnnotationsEmptiesTheTextsAndKeepsThePositions) {
  for (int i = 0; i < AnnotationCount; ++i) {
    AnnotationTexts()[i] = wxString::Format("lane %d", i);
    AnnotationPositions()[i] = wxPoint(10 * i, -i);
  }
  KMState::ClearAnnotations();
  for (int i = 0; i < AnnotationCount; ++i) {
    EXPECT_TRUE(AnnotationTexts()[i].empty()) << i;
    EXPECT_EQ(AnnotationPositions()[i], wxPoint(10 * i, -i)) << i;
  }
}

}  // namespace
}  // namespace km
