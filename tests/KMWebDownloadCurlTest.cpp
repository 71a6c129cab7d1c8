// Downloads and the clock as curl sees them: a stored capture in each save
// format is a file that tiffinfo, identify and djpeg read, followed by its
// trailer, under the name curl -OJ takes from the answer; the clock command
// sets the simulated board's clock and records the system clock's command.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "KMCommand.h"
#include "KMDefine.h"
#include "KMUSBIOBoard.h"
#include "KMWebDownloadSupport.h"
#include "KMWebTestSupport.h"
#include "data/KMState.h"
#include "platform/HidTransport.h"
#include "sim/SimulatedIOBoard.h"
#include "sim/SimulatedIOBoardFixture.h"

namespace km {
namespace test {
namespace {

class WebCurlCommandTest : public LiveWebServerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HaveTool("curl") && HaveTool("tiffinfo") && HaveTool("identify") && HaveTool("djpeg"))
        << "curl, libtiff-tools, imagemagick and libjpeg-turbo-progs: scripts/deps.sh installs them";
    LiveWebServerTest::SetUp();
    KMImageStore::ClearForTesting();
  }
  void TearDown() override {
    KMImageStore::ClearForTesting();
    g_iSaveType.store(2);
    LiveWebServerTest::TearDown();
  }
  // curl as the user with the options on the path; what it printed.
  std::string Curl(const std::string& user, const std::string& path, const std::string& options = "") {
    std::string out;
    RunCommand("curl -s --max-time 20 -u " + user + ":" + KMWebAccess::FactoryPassword + " " + options + " '" +
                   Url(path) + "'",
               &out);
    return out;
  }
  static std::string Tool(const std::string& command) {
    std::string out;
    EXPECT_EQ(RunCommand(command + " 2>&1", &out), 0) << command << ": " << out;
    return out;
  }
};

TEST_F(WebCurlCommandTest, EverySaveTypeIsARealFileFollowedByItsTrailerUnderItsName) {
  const KMCaptureRecord record = StoreCapture(2024, 5, 6, 3, "20240506003H");
  wxImage stored;
  ASSERT_TRUE(stored.LoadFile(record.GetFileStem() + ".tif"));
  const struct {
    int saveType;
    const char* extension;
    const char* format;  // identify's %m
    int depth;           // identify's %z
  } cases[] = {{0, ".tif", "TIFF", 16}, {1, ".tif", "TIFF", 8}, {2, ".jpg", "JPEG", 8}, {3, ".bmp", "BMP3", 8}};
  for (const auto& c : cases) {
    g_iSaveType.store(c.saveType);
    RemoveFolderTree("out", false);
    ASSERT_TRUE(MakeFolderPath("out", 0777));
    Curl("guest", "/cgi-bin/dl.cgi?mode=image&year=2024&month=5&day=6&number=3", "-OJ --output-dir out");
    const std::string file = std::string("out/20240506003H") + c.extension;
    ASSERT_TRUE(FileExists(file)) << c.saveType;
    const std::string bytes = ReadFile(file);
    ASSERT_GT(bytes.size(), ImageTrailerSize);
    EXPECT_EQ(bytes.substr(bytes.size() - ImageTrailerSize), TrailerOf(record)) << "the trailer comes last";

    // The image as the cabinet writes it in that format, and 1,024 bytes.
    const std::string reference = std::string("reference") + c.extension;
    wxImage eight;
    const wxImage* written = &stored;
    if (c.saveType == 1) {
      ASSERT_TRUE(eight.ResampleBilinearWide(stored, stored.GetWidth(), stored.GetHeight(), 8));
      written = &eight;
    }
    ASSERT_TRUE(written->SaveFile(wxString::FromUTF8(reference.c_str())));
    EXPECT_EQ(bytes.size(), ReadFile(reference).size() + ImageTrailerSize) << c.saveType;

    const std::string head = std::string("head") + c.extension;
    ASSERT_TRUE(WriteFile(head, bytes.substr(0, bytes.size() - ImageTrailerSize)));
    EXPECT_EQ(Tool("identify -format '%m %wx%h %z' " + head), FormatCLocale("%s 64x40 %d", c.format, c.depth));
    if (c.saveType <= 1) {
      const std::string info = Tool("tiffinfo " + head);
      EXPECT_NE(info.find(FormatCLocale("Bits/Sample: %d", c.depth)), std::string::npos) << info;
      EXPECT_NE(info.find("Image Width: 64 Image Length: 40"), std::string::npos) << info;
    }
    if (c.saveType == 2) Tool("djpeg -pnm -outfile decoded.pnm " + head);
    // The conversion's file goes once the answer is sent (just after curl
    // has it all).
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
      wxArrayString files, folders;
      ListFolder("./storage/sd/dl", files, folders);
      gone = files.empty();
      if (!gone) usleep(10000);
    }
    EXPECT_TRUE(gone) << "the conversion's file is gone";
  }
}

TEST_F(WebCurlCommandTest, ARecordNameWithAQuoteAndALineFeedBecomesOneSafeName) {
  g_iSaveType.store(0);
  StoreCapture(2024, 5, 6, 4, "Gel \"A\"\nSet-Cookie: x=1");
  ASSERT_TRUE(MakeFolderPath("out", 0777));
  const std::string head =
      Curl("admin", "/cgi-bin/dl.cgi?mode=image&year=2024&month=5&day=6&number=4", "-OJ --output-dir out -D -");
  EXPECT_EQ(head.find("\r\nSet-Cookie"), std::string::npos) << head;
  EXPECT_TRUE(FileExists("out/Gel _A__Set-Cookie: x=1.tif")) << head;
}

// The clock through the web with the simulated board as the cabinet's.
class WebClockCurlTest : public WebCurlCommandTest {
 protected:
  void SetUp() override {
    ResetIOBoardLayers();
    WebCurlCommandTest::SetUp();
    ASSERT_TRUE(KMUSBIOBoard::Init());
    SimulatedIOBoard::Time before;
    before.year = 2020;
    before.month = 1;
    before.day = 1;
    board.SetClock(before);
  }
  void TearDown() override {
    WebCurlCommandTest::TearDown();
    ResetIOBoardLayers();
  }
  SimulatedIOBoard board{IOBoardDefaultVendorId, IOBoardDefaultProductId};
  Selection<HidTransport>::Scoped useBoard{board};
  RecordingCommandRunner commands;
  Selection<CommandRunner>::Scoped useCommands{commands};
};

TEST_F(WebClockCurlTest, TheAdminSetsTheBoardAndTheSystemClockToARealTime) {
  EXPECT_EQ(Curl("guest", "/cgi-bin/dt.cgi?Year=2031&Month=3&Day=4&Hour=5&Minute=6&Second=7"), "Error");
  EXPECT_EQ(Curl("admin", "/cgi-bin/dt.cgi?Year=2031&Month=2&Day=29&Hour=5&Minute=6&Second=7"), "Error");
  EXPECT_TRUE(commands.Commands().empty());
  EXPECT_EQ(board.Clock().year, 2020) << "the board's clock is untouched";

  EXPECT_EQ(Curl("admin", "/cgi-bin/dt.cgi?Year=2031&Month=3&Day=4&Hour=5&Minute=6&Second=7"), "Success");
  EXPECT_EQ(commands.Commands(), std::vector<std::string>{"date -s '2031-03-04 05:06:07'"});
  const SimulatedIOBoard::Time set = board.Clock();
  EXPECT_EQ(set.year, 2031);
  EXPECT_EQ(set.month, 3);
  EXPECT_EQ(set.day, 4);
  EXPECT_EQ(set.hour, 5);
  EXPECT_EQ(set.minute, 6);
  EXPECT_GE(set.second, 7);  // the board's clock runs on
  EXPECT_LE(set.second, 9);
}

}  // namespace
}  // namespace test
}  // namespace km
