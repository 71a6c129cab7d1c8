/*
 * Fixture code that runs the factory procedures against a simulated camera and board on
 * accelerated time. SetUp redirects the correction folder and builds the scene before the camera
 * opens and the service threads start; TearDown undoes this, so tests share no tables or results.
 */
#include "FactoryRig.h"

#include <sstream>
#include <thread>

#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMHwIF.h"
#include "alg/FactoryProcessTest.h"
#include "image/imageinit.h"
#include "imageprocess/CorrectionTables.h"

namespace km {
namespace test {

ScaledClock::ScaledClock(uint32_t scale, uint32_t startMs)
    : m_scale(scale), m_startMs(startMs), m_start(std::chrono::steady_clock::now()) {}

uint32_t ScaledClock::NowMs() {
  const auto elapsed = std::chrono::steady_clock::now() - m_start;
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  // Multiplying before dividing keeps fractions of a real millisecond: at scale 25, 40 us already
  // count as 1 ms.
  return m_startMs + uint32_t(us * m_scale / 1000);
}

void ScaledClock::SleepMs(uint32_t ms) {
  // Widened to 64 bits first, because ms * 1000 would wrap in 32 bits above about 4.29 million ms.
  std::this_thread::sleep_for(std::chrono::microseconds(uint64_t(ms) * 1000 / m_scale));
}

void ResetFactoryTestState() {
  g_bReportStarted.store(false);
  g_bFlatFieldDarkDone.store(false);
  g_fTestMean.store(0);
  g_fTestStdDev.store(0);
  FlatFieldImage().Destroy();
}

void FactoryRigTest::SetUp() {
  HwTest::SetUp();
  InitAllImageHandlers();
  ResetFactoryTestState();
  // Saved before the first assertion that can leave SetUp early, so TearDown has the right folder
  // to restore.
  m_savedFolder = CorrectionFolder();
  CorrectionFolder() = "./correction/RIG";
  ASSERT_TRUE(MakeFolderPath(CorrectionFolder(), 0777));
  scene = std::make_unique<SimulatedScene>(camera, board);
  scene->SetFlatField(true);
  OpenCamera();
  KMHwIF::Start();
}

void FactoryRigTest::TearDown() {
  ResetHardwareInterface();  // the service threads stop first
  scene.reset();
  CorrectionFolder() = m_savedFolder;
  ResetFactoryTestState();
  HwTest::TearDown();
}

void FactoryRigTest::WriteDarkLevels() {
  ASSERT_TRUE(WriteTableValue(SdTablePath(0, 0), SimulatedScene::DarkLevel));
  ASSERT_TRUE(WriteTableValue(SdTablePath(0, 8), SimulatedScene::DarkLevel));
}

std::vector<std::string> FactoryRigTest::ReportLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  // A newline at the end of the file adds no empty line, so the size equals the number of report
  // lines written.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace test
}  // namespace km
