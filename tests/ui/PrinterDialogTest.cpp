// The print dialog: centred on the screen, the composed page saved as
// "print.tif" and printed, the gauge at 0 for the whole job, the end at the
// first tick after it, and the print interval that follows.
#include <gtest/gtest.h>

#include <wx/display.h>

#include "DialogTestSupport.h"
#include "KMHwIFPrint.h"
#include "ui/KMDialogPrinter.h"
#include "ui/KMShellValues.h"

namespace km {
namespace test {
namespace {

class PrinterDialogTest : public DialogTest {};

TEST_F(PrinterDialogTest, SavesAndPrintsThePageAndEndsWithOK) {
  ASSERT_TRUE(HaveTool("tiffinfo"));
  wxImage source;
  ASSERT_TRUE(source.Create(640, 480, true, 1, 16));
  g_iLastPrintTick = 0;
  ASSERT_TRUE(KMHwIF::IsPrintReady());
  ASSERT_TRUE(KMHwIF::ComposePrintImage(source, "Exposure : 5 ms", "2024/01/02 03:04:05", ""));

  KMDialogPrinter dialog(Frame(), wxPoint(0, 250), wxSize(800, 100));
  const wxSize screen = wxGetDisplaySize();
  EXPECT_EQ(dialog.GetRect(),
            wxRect((screen.x - 800) / 2, (screen.y - 100) / 2, 800, 100));
  EXPECT_EQ(dialog.GetTitle(), "Printer");
  EXPECT_EQ(dialog.Params().gaugeScale, 100);
  EXPECT_TRUE(dialog.Params().resetSleepTimer);
  EXPECT_TRUE(IsProgressDialogRunning());
  int gaugeSeen = -1;
  EXPECT_EQ(RunModal(dialog, [&] { gaugeSeen = dialog.Gauge()->value; }), wxID_OK);
  EXPECT_EQ(gaugeSeen, 0);
  EXPECT_EQ(dialog.Gauge()->value, 0);  // never advanced
  EXPECT_FALSE(IsProgressDialogRunning());

  std::string info;
  ASSERT_EQ(RunCommand("tiffinfo print.tif 2>&1", &info), 0);
  EXPECT_NE(info.find("Image Width: 1280 Image Length: 960"), std::string::npos) << info;
  EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
  // Printed just now: the screens keep their print buttons disabled.
  EXPECT_FALSE(KMHwIF::IsPrintReady());
  g_iLastPrintTick = 0;
}

}  // namespace
}  // namespace test
}  // namespace km
