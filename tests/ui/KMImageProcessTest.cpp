// The correction front and the flow behind it: log lines in order, result
// codes, what the output holds, the capture screen's shortcut, and the
// start-up correction-table check against the simulated IO board.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../image/ImageFileSupport.h"
#include "../imageprocess/CorrectionTestSupport.h"
#include "../sim/SimulatedIOBoardFixture.h"
#include "KMHwState.h"
#include "KMUSBCameraSDK.h"
#include "platform/CameraTransport.h"
#include "sim/SimulatedCamera.h"
#include "ui/KMImageProcess.h"

namespace km {
namespace {

using test::CorrectionTest;
using test::LogCapture;
using test::MakeImage;
using test::SamplesOf;
using test::Uniform16;
using test::WriteFile;

// The messages of the flow's two sources, without their line numbers.
std::vector<std::string> FlowLines(const LogCapture& log) {
  std::vector<std::string> out;
  for (const std::string& line : log.Lines()) {
    for (const char* source : {"ui/KMImageProcess.cpp(", "imageprocess/ImageProcessAlgo.cpp("}) {
      // rfind with position 0 matches only at the start of the line, so a path quoted further on
      // in a message does not count.
      if (line.rfind(source, 0) != 0) continue;
      const size_t mark = line.find("): message :");
      // The marker "): message :" is 12 characters long, so substr(mark + 12) starts at the
      // message itself. The first letter of the path tells the sources apart: 'u' from "ui/"
      // becomes "front: ", the other "flow: ".
      if (mark != std::string::npos)
        out.push_back(std::string(source[0] == 'u' ? "front: " : "flow: ") +
                      line.substr(mark + 12));
    }
  }
  return out;
}

// The lines each run logs before its first step, whatever the mode; the tests append what follows.
// "Set Src Image" stands here twice because the front logs it twice per run.
const std::vector<std::string> Opening = {"front: Image Correction correction start",
                                          "front: Set Src Image", "front: Set Src Image",
                                          "front: Set Capture Info"};

// Takes the first list by value, so the shared Opening stays unchanged when lines are appended.
std::vector<std::string> With(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// The log member is built with the fixture, before the test body, so it starts afresh for each
// test. A test that compares the lines of more than one run has to clear it in between.
class CorrectionFlowTest : public CorrectionTest {
 protected:
  LogCapture log;
};

TEST_F(CorrectionFlowTest, NoStepGivesACopyOfTheSource) {
  const wxImage sources[] = {test::PatternImage(31, 7, 1, 16), test::PatternImage(9, 5, 3, 8)};
  for (const wxImage& source : sources) {
    log.Clear();
    wxImage output;
    EXPECT_TRUE(ImageCorrectionRun(source, output, ProcessFlowMode(), CaptureInfo()));
    EXPECT_TRUE(test::SameSamples(output, source));
    EXPECT_EQ(FlowLines(log),
              With(Opening, {"flow: iProcessFlow end", "front: iProcessFlow Success"}));
  }
  // Every line is a message of its own source.
  for (const std::string& line : log.Lines())
    EXPECT_NE(line.find("): message :"), std::string::npos) << line;
}

TEST_F(CorrectionFlowTest, AMissingDarkImageFailsItsStepAndTheRestStillRuns) {
  // One outlier that the noise reduction removes.
  wxImage source = Uniform16(5, 5, 200);
  // Index 12 is 2 * 5 + 2, the centre of the 5 x 5 image, so the outlier has neighbours on all
  // sides.
  reinterpret_cast<uint16_t*>(source.GetData())[12] = 5000;
  wxImage output;
  ProcessFlowMode mode;
  mode.Add(FLOW_DARK_SUBTRACTION | FLOW_NOISE_REDUCTION);
  CaptureInfo info;
  info.level = 9;
  // The failed dark step makes the whole run return false, yet the output still gets the later
  // step's work: 5000 has become 200.
  EXPECT_FALSE(ImageCorrectionRun(source, output, mode, info));
  EXPECT_EQ(SamplesOf(output), std::vector<uint16_t>(25, 200));
  EXPECT_EQ(
      FlowLines(log),
      With(Opening, {"flow: Correction-Dark sub start", "flow: Correction-Dark sub end",
                     "flow: Correction-Dark sub fail", "flow: Correction-Noise reduction start",
                     "flow: Correction-Noise reduction end", "flow: iProcessFlow end",
                     "front: iProcessFlow fail"}));
}

TEST_F(CorrectionFlowTest, ResultCodesOfTheFlow) {
  // The base step of the cases 0x05 and 0x1C reads this file, as CaptureInfo() leaves level and
  // binning at their defaults. No dark or gain table is written, which is what makes the bits 0x01
  // and 0x02 fail.
  ASSERT_TRUE(WriteFile(Table("Threshold_0_0.txt"), "0"));
  struct Case {
    int32_t mode;
    int32_t result;
  } cases[] = {
      {0x00, FLOW_OK},
      {0x01, FLOW_DARK_FAILED},
      {0x03, FLOW_SHADING_FAILED},  // both fail: the later one counts
      {0x05, FLOW_DARK_FAILED},     // the base clamp has its table
      {0x1C, FLOW_OK},
      {0x20, FLOW_UNKNOWN_STEP},
      {0x23, FLOW_UNKNOWN_STEP},  // overrides the failed steps
      {int32_t(0x80000018), FLOW_UNKNOWN_STEP},
  };
  const wxImage source = test::PatternImage(8, 6, 1, 16);
  for (const Case& c : cases) {
    ImageProcessAlgo algo;
    algo.SetSrcImage(source);
    algo.SetProcessFlowMode(ProcessFlowMode(c.mode));
    algo.SetCaptureInfo(CaptureInfo());
    wxImage output;
    EXPECT_EQ(algo.iProcessFlow(output), c.result) << std::hex << c.mode;
    // A run clears the five known step bits whether their steps succeed or fail, and leaves the
    // unknown ones: 0x23 ends as 0x20, 0x03 as 0.
    EXPECT_EQ(algo.Mode().bits, c.mode & ~0x1F) << std::hex << c.mode;
    EXPECT_TRUE(output.IsOk());
  }
}

TEST_F(CorrectionFlowTest, UnknownBitsStoreTheImageWithoutTheEndLine) {
  const wxImage source = test::PatternImage(12, 4, 1, 16);
  wxImage output;
  // The leftover bit turns the result to false, but the output is stored all the same. Its log
  // line takes the place of "iProcessFlow end".
  EXPECT_FALSE(ImageCorrectionRun(source, output, ProcessFlowMode(0x20), CaptureInfo()));
  EXPECT_TRUE(test::SameSamples(output, source));
  EXPECT_EQ(FlowLines(log),
            With(Opening, {"flow: m_processFlowMode != 0", "front: iProcessFlow fail"}));
}

TEST_F(CorrectionFlowTest, EveryStepInOrderOnAFullFrameWithBinning) {
  // Tables of binning 1, level 4 for a full frame.
  const int w = 2736, h = 1920;
  const wxImage dark = Uniform16(w, h, 300);
  ASSERT_TRUE(dark.SaveFile(wxString::FromUTF8(DarkImagePath(1, 4).c_str())));
  // WriteOffsetValue takes level before binning, while DarkImagePath above takes binning before
  // level; swapped numbers would name tables the run does not look for.
  ASSERT_TRUE(WriteOffsetValue(4, 1, 100));
  ASSERT_TRUE(WriteFile(Table("Sd_Table_1_4.txt"), "100"));
  // The numbers in the name are shadingKeyD 2, binning 1 and shadingKeyC 3, as set in the capture
  // info below. Samples are divided by the gain, so 0.5 doubles their distance from 100.
  ASSERT_TRUE(
      test::WriteGains(Table("FFTable_2_1_3.dat"), std::vector<float>(size_t(w) * h, 0.5f)));
  ASSERT_TRUE(WriteThresholdValue(4, 1, 150));

  wxImage frame = Uniform16(w, h, 1300);
  uint16_t* s = reinterpret_cast<uint16_t*>(frame.GetData());
  // Dark 300, offset 100: 800; shaded: 1500 (on the edge: no noise step).
  s[0] = 1000;
  // 120, shaded 140, clamped to 150; the noise step then gives its bright
  // neighbours its value, so its binned block is 4 x 150.
  s[w * 10 + 10] = 320;
  ProcessFlowMode mode(0x1F);
  CaptureInfo info;
  info.level = 4;
  info.binning = 1;
  info.shadingKeyD = 2;
  info.shadingKeyC = 3;
  // Source and output are one image.
  EXPECT_TRUE(ImageCorrectionRun(frame, frame, mode, info));
  // Binning adds up blocks of two by two samples, which halves both sides: 2736 to 1368 and 1920
  // to 960. The values are sums and not means, hence the factors of 4 below.
  ASSERT_EQ(frame.GetWidth(), 1368);
  ASSERT_EQ(frame.GetHeight(), 960);
  const std::vector<uint16_t> out = SamplesOf(frame);
  // 1300 - 300 + 100 = 1100; (1100 - 100) / 0.5 + 100 = 2100; binned x 4.
  EXPECT_EQ(out[1], 4 * 2100);
  // The block holds the corner sample, (800 - 100) / 0.5 + 100 = 1500, and three ordinary ones of
  // 2100: 7800 in all.
  EXPECT_EQ(out[0], 1500 + 3 * 2100);
  // Row 10, column 10 of the frame is the top left sample of block (5, 5); its other three samples
  // are the neighbours that took over 150.
  EXPECT_EQ(out[5 * 1368 + 5], 4 * 150);
  EXPECT_EQ(
      FlowLines(log),
      With(Opening,
           {"flow: Correction-Dark sub start", "flow: Correction-Dark sub end",
            "flow: Correction-Shading correction start", "flow: Correction-Shading correction end",
            "flow: Correction-Base correction start", "flow: Correction-Base correction end",
            "flow: Correction-Noise reduction start", "flow: Correction-Noise reduction end",
            "flow: Correction-Binning process start", "flow: Correction-Binning process end",
            "flow: iProcessFlow end", "front: iProcessFlow Success"}));

  // The corrected frame is a TIFF that outside tools read.
  ASSERT_TRUE(frame.SaveFile("corrected.tif"));
  ASSERT_TRUE(test::HaveTool("tiffinfo"));
  std::string info_text;
  ASSERT_EQ(test::RunCommand("tiffinfo corrected.tif", &info_text), 0);
  EXPECT_NE(info_text.find("Image Width: 1368 Image Length: 960"), std::string::npos) << info_text;
  EXPECT_NE(info_text.find("Bits/Sample: 16"), std::string::npos);
  EXPECT_NE(info_text.find("Samples/Pixel: 1"), std::string::npos);
}

TEST_F(CorrectionFlowTest, CaptureShortcutUsesTheWantedExposureLevel) {
  EXPECT_EQ(g_iExposureLevel.load(), 3);  // initial
  const int32_t saved = g_iExposureLevel.load();
  g_iExposureLevel = 7;
  const wxImage frame = Uniform16(6, 4, 1500);
  ASSERT_TRUE(Uniform16(6, 4, 1200).SaveFile(wxString::FromUTF8(DarkImagePath(0, 7).c_str())));
  ASSERT_TRUE(WriteOffsetValue(7, 0, 1000));
  wxImage output;
  // The tables belong to level 7 and binning 0, so the result shows that the level comes from the
  // global: 1500 - 1200 + 1000 = 1300.
  EXPECT_TRUE(RunImageCorrection(frame, output, true));
  EXPECT_EQ(SamplesOf(output), std::vector<uint16_t>(24, 1300));
  // In place: the image itself is corrected, a copy that shares its data is not.
  wxImage inPlace = frame;
  // wxImage copies share their samples by reference count, so the correction has to give inPlace
  // samples of its own before the result replaces them; otherwise frame would change too.
  EXPECT_TRUE(RunImageCorrection(inPlace, inPlace, true));
  EXPECT_EQ(SamplesOf(inPlace), std::vector<uint16_t>(24, 1300));
  EXPECT_EQ(SamplesOf(frame), std::vector<uint16_t>(24, 1500));

  log.Clear();
  // With false no step runs: the output is a plain copy at 1500, and the same opening lines are
  // logged.
  EXPECT_TRUE(RunImageCorrection(frame, output, false));
  EXPECT_EQ(SamplesOf(output), std::vector<uint16_t>(24, 1500));
  EXPECT_EQ(FlowLines(log),
            With(Opening, {"flow: iProcessFlow end", "front: iProcessFlow Success"}));

  g_iExposureLevel = 8;  // no tables for level 8
  EXPECT_FALSE(RunImageCorrection(frame, output, true));
  // The level is global to the process, and this test itself expects the initial 3 at its start.
  g_iExposureLevel = saved;
}

// The start-up check: the IO board's serial names the correction folder.
class CorrectionTableCheckTest : public test::IOBoardTest {
 protected:
  // The folder is a global that CheckCorrectionTable extends by the serial. The old value is kept
  // for TearDown, and a test that checks repeatedly sets "./correction" again before each call.
  void SetUp() override {
    IOBoardTest::SetUp();
    m_saved = CorrectionFolder();
    CorrectionFolder() = "./correction";
  }
  void TearDown() override {
    CorrectionFolder() = m_saved;
    KMUSBCameraSDK::Exit();
    IOBoardTest::TearDown();
  }
  // Returns true when the tables are missing. The notices are cleared first, so they belong to the
  // latest check alone.
  bool Check() {
    notices.clear();
    return CheckCorrectionTable(
        [this](const wxString& text) { notices.push_back(text.ToStdString()); });
  }
  std::vector<std::string> notices;

 private:
  wxString m_saved;
};

bool IsFolder(const std::string& path, mode_t* mode = nullptr) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // The mask drops the file type bits and keeps the permissions. On a false return mode is left as
  // it was.
  if (mode) *mode = st.st_mode & 07777;
  return true;
}

TEST_F(CorrectionTableCheckTest, TheSerialFileDecidesWhetherTablesAreMissing) {
  board.SetSerial("SN0815");
  InitBoard();
  struct Case {
    const char* file;  // null: no file
    bool missing;
  } cases[] = {
      {nullptr, true}, {"SN0815", false}, {"SN0815\n", true}, {"sn0815", true}, {"", true}};
  for (const Case& c : cases) {
    CorrectionFolder() = "./correction";
    remove("./correction/SerialNo.txt");
    if (c.file) {
      ASSERT_TRUE(MakeFolderPath("./correction", 0777));
      ASSERT_TRUE(WriteFile("./correction/SerialNo.txt", c.file));
    }
    // The comparison is exact: a trailing newline, another case or an empty file counts as
    // missing. The file lies in "./correction" itself, not in the serial's folder, and that folder
    // becomes the current one either way.
    EXPECT_EQ(Check(), c.missing) << (c.file ? c.file : "(none)");
    EXPECT_EQ(CorrectionFolder(), "./correction/SN0815");
    EXPECT_TRUE(notices.empty());  // no camera open
  }
  mode_t mode = 0;
  ASSERT_TRUE(IsFolder("./correction/SN0815", &mode));
  // umask can only be read by setting it, so the second call puts the old mask back. With a mask
  // of 022 the folder would have 0755.
  const mode_t mask = umask(022);
  umask(mask);
  EXPECT_EQ(mode, 0777 & ~mask);
}

TEST_F(CorrectionTableCheckTest, ASerialBecomesOneSafeFolderName) {
  // One level down in the test's own folder, so that "../x" below is
  // inside it and not a folder of the machine's.
  ASSERT_TRUE(MakeFolderPath("./work", 0777));
  ASSERT_EQ(chdir("work"), 0);
  board.SetSerial("../../x/..\\y\x01");
  InitBoard();
  Check();
  const std::string folder(CorrectionFolder().utf8_str());
  // The prefix "./correction/" has 13 characters, so substr(13) below is the folder name made from
  // the serial.
  ASSERT_EQ(folder.rfind("./correction/", 0), 0u);
  const std::string name = folder.substr(13);
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  EXPECT_EQ(name.find('\\'), std::string::npos) << name;
  EXPECT_EQ(name.find(".."), std::string::npos) << name;
  EXPECT_EQ(name.find('\x01'), std::string::npos) << name;
  ASSERT_TRUE(IsFolder(folder));
  // The folder made is one level below "./correction", nowhere else.
  char made[PATH_MAX], parent[PATH_MAX];
  // realpath resolves links and "..", so equal paths prove a direct child of "./correction", which
  // the text of the name alone would not.
  ASSERT_NE(realpath(folder.c_str(), made), nullptr);
  ASSERT_NE(realpath("./correction", parent), nullptr);
  EXPECT_EQ(std::string(made), std::string(parent) + "/" + name);
}

TEST_F(CorrectionTableCheckTest, NoticesOnlyWhileACameraIsOpen) {
  // No board: the serial is empty and the folder "./correction/".
  board.Unplug();
  EXPECT_TRUE(Check());
  EXPECT_EQ(CorrectionFolder(), "./correction/");
  EXPECT_TRUE(notices.empty());

  SimulatedCamera camera;
  Selection<CameraTransport>::Scoped useCamera(camera);
  ASSERT_EQ(KMUSBCameraSDK::Init(), 0);
  // The check before left "./correction/" in the global; without this reset the next one would
  // build on that.
  CorrectionFolder() = "./correction";
  EXPECT_TRUE(Check());
  // An empty serial gives a notice of its own, ahead of the one about the tables. Once the board
  // has a serial, a mismatch gives the second alone.
  EXPECT_EQ(notices, (std::vector<std::string>{SerialMissingNotice, CorrectionMissingNotice}));

  board.Replug();
  board.SetSerial("A1");
  InitBoard();
  ASSERT_TRUE(WriteFile("./correction/SerialNo.txt", "A1"));
  CorrectionFolder() = "./correction";
  EXPECT_FALSE(Check());
  EXPECT_TRUE(notices.empty());
  ASSERT_TRUE(WriteFile("./correction/SerialNo.txt", "B2"));
  CorrectionFolder() = "./correction";
  EXPECT_TRUE(Check());
  EXPECT_EQ(notices, std::vector<std::string>{CorrectionMissingNotice});
  // Closes the SDK while the simulated camera and its selection still exist; both end with this
  // body, before TearDown calls Exit again.
  KMUSBCameraSDK::Exit();
}

}  // namespace
}  // namespace km
