// The factory procedures' rig: the simulated camera and IO board with the
// simulated scene (a flat white field unless a test puts the chart back),
// the hardware service threads running, and a correction folder of its own,
// on a clock that runs faster than real time, so that an exposure override
// reaches the camera through the camera thread while a procedure waits for
// it, as on the cabinet.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "KMClock.h"
#include "KMHwIFTestSupport.h"
#include "sim/SimulatedScene.h"

namespace km {
namespace test {

// Time that passes Scale times faster than real time: every thread sleeps
// in real time for its wait divided by Scale, so the service threads keep
// their pace beside the procedure that waits.
class ScaledClock : public Clock {
 public:
  explicit ScaledClock(uint32_t scale, uint32_t startMs = 1000);
  uint32_t NowMs() override;
  void SleepMs(uint32_t ms) override;

 private:
  const uint32_t m_scale;
  const uint32_t m_startMs;
  const std::chrono::steady_clock::time_point m_start;
};

// Sets the module state of the factory procedures as at start-up.
void ResetFactoryTestState();

class FactoryRigTest : public HwTest {
 protected:
  // 2000 ms of the procedures' waits take 80 ms.
  static constexpr uint32_t Scale = 25;

  void SetUp() override;
  void TearDown() override;

  // The dark levels of exposure levels 0 and 8 that the correction capture
  // leaves: the shading of the check and the flat-field builder read them.
  void WriteDarkLevels();
  // A file of the correction folder.
  static std::string Table(const std::string& name) { return "./correction/RIG/" + name; }
  // The lines of a report.
  static std::vector<std::string> ReportLines(const std::string& path);

  ScaledClock rigClock{Scale};
  ScopedClock useRigClock{rigClock};
  std::unique_ptr<SimulatedScene> scene;

 private:
  wxString m_savedFolder;
};

}  // namespace test
}  // namespace km
