/*
 * Checks the values the shared globals start with and the locking rules of the global mutexes. The
 * start values are read without a reset, so they hold only while nothing earlier in the same
 * process has changed them.
 */
#include "KMGlobals.h"

#include <thread>

#include "KMTestSupport.h"
#include "ui/KMShellValues.h"

namespace km {
namespace {

TEST(GlobalsTest, InitialValues) {
  EXPECT_EQ(UsbExportFolder(), "./storage/usb/Corvo");
  EXPECT_EQ(UsbVendorFolder(), "./storage/usb/OKRA");
  EXPECT_EQ(CorrectionFolder(), "./correction");
  EXPECT_EQ(SoftwareVersion(), "1.1.7");
  EXPECT_EQ(FactoryVersion(), "1.0.0.7");
  EXPECT_TRUE(CurrentImageName().empty());
  const wxString names[LightNameCount] = {"Trans-W", "None",    "EPI-B",   "EPI-G",   "EPI-R",
                                          "Trans-UV", "EPI-C",  "EPI-CR",  "Trans-W", "Trans-B",
                                          "Trans-G", "Trans-R", "Trans-RGB"};
  for (int i = 0; i < LightNameCount; ++i) EXPECT_EQ(LightNames()[i], names[i]) << i;
  EXPECT_EQ(g_iExposureLevelStatusOn.load(), 5);
  EXPECT_EQ(g_iExposureLevelStatusOff.load(), 5);
  EXPECT_EQ(g_bEngineerMode.load(), 0);
}

TEST(GlobalsTest, LogMutexIsRecursive) {
  wxMutex& m = LogMutex();
  ASSERT_EQ(m.Lock(), wxMUTEX_NO_ERROR);
  EXPECT_EQ(m.Lock(), wxMUTEX_NO_ERROR);
  m.Unlock();
  bool other = false;
  // Only another thread can show that the mutex is still held after one of two unlocks, since the
  // owner could simply lock it again.
  std::thread([&] { other = m.TryLock() == wxMUTEX_NO_ERROR; if (other) m.Unlock(); }).join();
  EXPECT_FALSE(other);
  m.Unlock();
  EXPECT_EQ(&LogMutex(), &m);
  EXPECT_NE(&AuxMutex(), &m);
}

}  // namespace
}  // namespace km
