// The removable drives: every drive reads as present, mounting makes sure
// the export folder exists and runs no command, one drive is remembered at
// a time.
#include <gtest/gtest.h>

#include "KMCommand.h"
#include "KMGlobals.h"
#include "KMHwIFDrive.h"
#include "KMTestSupport.h"

namespace km {
namespace {

class DriveTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    g_iMountedDrive.store(-1);
  }
  void TearDown() override {
    g_iMountedDrive.store(-1);
    TempDirTest::TearDown();
  }
  RecordingCommandRunner commands;
  Selection<CommandRunner>::Scoped useCommands{commands};
};

TEST_F(DriveTest, MountUnmountSequence) {
  ASSERT_EQ(UsbExportFolder(), "./storage/usb/Corvo");
  EXPECT_TRUE(KMHwIF::HasDrive());
  EXPECT_FALSE(KMHwIF::UnmountUsb());  // nothing mounted yet

  EXPECT_TRUE(KMHwIF::MountUsb());
  EXPECT_EQ(g_iMountedDrive.load(), 0);
  EXPECT_TRUE(test::IsFolder("storage/usb/Corvo"));
  EXPECT_FALSE(KMHwIF::MountUsb());  // a second mount without an unmount
  EXPECT_EQ(g_iMountedDrive.load(), 0);

  EXPECT_TRUE(KMHwIF::UnmountUsb());
  EXPECT_EQ(g_iMountedDrive.load(), -1);
  EXPECT_FALSE(KMHwIF::UnmountUsb());

  // Files written to the export folder meanwhile survive a mount.
  ASSERT_TRUE(test::WriteFile("storage/usb/Corvo/kept.tif", "x"));
  EXPECT_TRUE(KMHwIF::MountUsb());
  EXPECT_EQ(g_iMountedDrive.load(), 0);
  EXPECT_EQ(test::ReadFile("storage/usb/Corvo/kept.tif"), "x");
  EXPECT_TRUE(commands.Commands().empty());
}

TEST_F(DriveTest, ExportFolderThatCannotBeMadeMountsNoDrive) {
  test::LogCapture log;
  ASSERT_TRUE(test::WriteFile("storage", "a file where the folder should be"));
  EXPECT_FALSE(KMHwIF::MountDrive(0));
  EXPECT_FALSE(KMHwIF::MountUsb());
  EXPECT_EQ(g_iMountedDrive.load(), -1);
  EXPECT_TRUE(log.Contains("Error Create Directory ./storage/usb/Corvo"));
}

TEST_F(DriveTest, DriveNumbersAndFixedValue) {
  const struct {
    int drive;
    bool exists;
  } cases[] = {{0, true}, {1, true}, {2, true}, {-1, false}, {3, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(KMHwIF::IsDriveReady(c.drive), c.exists) << c.drive;
    EXPECT_EQ(KMHwIF::UnmountDrive(c.drive), c.exists) << c.drive;
    EXPECT_EQ(KMHwIF::MountDrive(c.drive), c.exists) << c.drive;
  }
  int value = 0;
  EXPECT_TRUE(KMHwIF::GetFixedValue(value));
  EXPECT_EQ(value, 1000);
}

}  // namespace
}  // namespace km
