// The files of the capture screen's actions: saved captures with their
// trailer as tiffinfo reads them, the engineer-mode raw copy, the print
// texts, the dark steps of the correction run with their summary entries,
// and the serial check file that the next start compares.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMHwState.h"
#include "KMTestSupport.h"
#include "data/KMImageTrailer.h"
#include "data/KMState.h"
#include "image/imageinit.h"
#include "sim/SimulatedIOBoardFixture.h"
#include "ui/KMCaptureFiles.h"
#include "ui/KMImageProcess.h"

namespace km {
namespace test {
namespace {

// Fixed moments let the tests spell out expected names and texts instead of following the clock.
OsDateTime Moment(int year, int month, int day, int hour, int minute, int second) {
  OsDateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// Gives -1 when stat fails, so a missing file cannot pass for an empty one in the size
// comparisons.
long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// A one-channel 16-bit frame whose samples alternate between two values.
wxImage Frame16(int width, int height, uint16_t a, uint16_t b) {
  wxImage image;
  image.Create(width, height, false, 1, 16);
  auto* p = reinterpret_cast<uint16_t*>(image.GetData());
  // Adding the row number shifts the pattern by one sample per row, so an even width gives a
  // checkerboard that starts with b. Both values then occur equally often: the mean is (a + b) / 2
  // and the deviation half their difference, 100 and 10 for 90 and 110.
  for (int i = 0; i < width * height; ++i) p[i] = (i + i / width) % 2 ? a : b;
  return image;
}

// CorrectionFolder() hands out a reference to state shared by the whole process, so each test
// points it at its own folder and puts the old value back afterwards.
class CaptureFilesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    InitAllImageHandlers();
    // Saved before the ASSERT below: TearDown runs even when SetUp fails, and would otherwise
    // restore an empty folder.
    m_folder = CorrectionFolder();
    CorrectionFolder() = "./correction/SN1";
    ASSERT_TRUE(MakeFolderPath(CorrectionFolder(), 0777));
  }
  void TearDown() override {
    CorrectionFolder() = m_folder;
    TempDirTest::TearDown();
  }

 private:
  wxString m_folder;
};

TEST_F(CaptureFilesTest, NamesOfASavedCapture) {
  const struct {
    const char* chosen;
    const char* folder;
  } folders[] = {{"/media/usb/", "/media/usb"},
                 {"/media/usb", "/media/usb"},
                 {"D:\\images\\", "D:\\images"},
                 {"/", ""},
                 {"", ""}};
  // One trailing separator of either kind is dropped, which turns the root "/" into an empty
  // string; a path without one is unchanged.
  for (const auto& f : folders) EXPECT_EQ(ExportFolderOf(f.chosen), f.folder) << f.chosen;
  const struct {
    int32_t type;
    const char* extension;
  } types[] = {{0, ".tif"}, {1, ".tif"}, {2, ".jpg"}, {3, ".bmp"}, {7, ".tif"}, {-1, ".tif"}};
  // Types outside 1 to 3 fall back to .tif, negative ones included. The extensions are C strings,
  // so STREQ compares their text and not their pointers.
  for (const auto& t : types) EXPECT_STREQ(SaveExtension(t.type), t.extension) << t.type;
  EXPECT_EQ(SaveFileStem(Moment(2024, 3, 5, 9, 7, 3)), "20240305_090703");
}

TEST_F(CaptureFilesTest, TheTrailerRecordTakesTheWantedValuesAndTheTime) {
  g_iIris = 3;
  g_iFocus = 12;
  g_iZoom = 4;
  g_iFilter = 2;
  g_iExposureLevel = 11;
  const wxString saved = FilterSlotNames()[2];
  FilterSlotNames()[2] = "EtBr";
  // The light is not set by this test: the 14 expected below is the code for no light applied. The
  // number is 1 although no capture was stored.
  const KMCaptureRecord r = SaveTrailerRecord(Moment(2024, 3, 5, 9, 7, 3));
  EXPECT_EQ((std::vector<int>{r.year, r.month, r.day, r.hour, r.minute, r.second, r.number}),
            (std::vector<int>{2024, 3, 5, 9, 7, 3, 1}));
  EXPECT_EQ((std::vector<int>{r.iris, r.focus, r.zoom, r.filter, r.exptime, r.light}),
            (std::vector<int>{3, 12, 4, 2, 11, 14}));
  EXPECT_EQ(r.sfilter, "EtBr");
  EXPECT_FALSE(r.ctauto);
  EXPECT_FALSE(r.invert);
  EXPECT_EQ(r.ctmin, 0.0f);
  EXPECT_EQ(r.ctmax, 1.0f);
  const ImageTrailer trailer = MakeImageTrailer(r);
  const std::string text(trailer.data());
  // The trailer gives the time in seconds: level 11 is 1000 ms, hence 1.000.
  EXPECT_NE(text.find("[ExposureTime:1.000]"), std::string::npos) << text;
  EXPECT_NE(text.find("[FilterName:EtBr]"), std::string::npos) << text;
  // The globals are put back by hand. The checks above are EXPECTs, which do not leave the
  // function, so a failed one still gets here.
  FilterSlotNames()[2] = saved;
  g_iIris = g_iFocus = g_iZoom = g_iFilter = 0;
  g_iExposureLevel = 5;
}

TEST_F(CaptureFilesTest, SavedFilesCarryTheTrailerInTheirFormat) {
  ASSERT_TRUE(HaveTool("tiffinfo"));
  // The samples lie above 255, so they need the 16 bits that type 0 must keep and type 1 reduces
  // to 8.
  const wxImage capture = Frame16(2736, 1920, 1200, 40000);
  const KMCaptureRecord trailer = SaveTrailerRecord(Moment(2024, 3, 5, 9, 7, 3));
  const struct {
    int32_t type;
    const char* bits;  // tiffinfo's "Bits/Sample"; null for other formats
  } cases[] = {{0, "16"}, {1, "8"}, {2, nullptr}, {3, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string path = std::string("saved") + SaveExtension(c.type);
    wxImage reduced;
    ASSERT_TRUE(SaveCaptureFile(capture, reduced, c.type, path, trailer));
    // The same picture without its trailer, for the size.
    const std::string plain = std::string("plain") + SaveExtension(c.type);
    // The comparison file must hold the picture that was really written: the 8-bit reduction for
    // type 1, the capture itself for the others. Otherwise the sizes would differ by more than the
    // trailer.
    ASSERT_TRUE((c.type == 1 ? reduced : capture).SaveFile(wxString::FromUTF8(plain.c_str())));
    EXPECT_EQ(FileSize(path), FileSize(plain) + 1024);
    const std::string bytes = ReadFile(path);
    // The trailer is the last 1024 bytes exactly; 27 is the length of the text it must start with.
    EXPECT_EQ(bytes.compare(bytes.size() - 1024, 27, "FrameStash_Futter[MaxIntens"), 0);
    if (c.type == 1) {
      EXPECT_EQ(reduced.GetWidth(), 2736);
      EXPECT_EQ(reduced.GetBits(), 8);
    }
    if (!c.bits) continue;
    std::string info;
    // Exit status 0 shows that the bytes appended after the image do not stop a TIFF reader.
    ASSERT_EQ(RunCommand("tiffinfo " + path + " 2>&1", &info), 0);
    EXPECT_NE(info.find("Image Width: 2736 Image Length: 1920"), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("Bits/Sample: ") + c.bits), std::string::npos) << info;
  }

  // Nothing to save, or nowhere to save it: false, and no file.
  wxImage reduced;
  EXPECT_FALSE(SaveCaptureFile(wxImage(), reduced, 0, "empty.tif", trailer));
  EXPECT_FALSE(FileExists("empty.tif"));
  EXPECT_FALSE(SaveCaptureFile(capture, reduced, 0, "missing/folder/x.tif", trailer));

  // The engineer-mode copy beside it.
  EXPECT_TRUE(SaveRawCopy(capture, ".", "20240305_090703"));
  std::string info;
  ASSERT_EQ(RunCommand("tiffinfo ./20240305_090703_raw.tif 2>&1", &info), 0);
  EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
  EXPECT_FALSE(SaveRawCopy(wxImage(), ".", "none"));
}

TEST_F(CaptureFilesTest, PrintTextsOfTheExposureAndTheDate) {
  ScopedCommaLocale comma;
  // With a decimal comma in force, the points expected below prove that the texts do not follow
  // the locale. Without that locale the test would prove nothing.
  ASSERT_TRUE(comma.Ok());
  const struct {
    int32_t level;
    const char* text;
  } cases[] = {{0, "Exposure : 3 ms"},      {11, "Exposure : 1000 ms"},
               {12, "Exposure : 2.000 s"},  {21, "Exposure : 12.000 s"},
               {23, "Exposure : 20.000 s"}, {24, "Exposure : 0 ms"},
               {-1, "Exposure : 0 ms"}};
  // Up to level 11 the text is in whole milliseconds, from level 12 in seconds with three
  // decimals. Levels outside 0 to 23 read 0 ms instead of indexing past the table.
  for (const auto& c : cases) EXPECT_EQ(PrintExposureText(c.level), c.text) << c.level;
  EXPECT_EQ(PrintDateText(Moment(2024, 12, 31, 23, 5, 9)), "2024/12/31 23:05:09");
}

TEST_F(CaptureFilesTest, DarkStepsWriteTheirEntryAndOnAPassTheImageAndTables) {
  ScopedCommaLocale comma;
  ASSERT_TRUE(comma.Ok());
  const std::string folder = "./correction/SN1/";
  // Level 5, step 6: a dark frame passes.
  const wxImage dark = Frame16(64, 48, 90, 110);
  // The third argument is the exposure level, which names the files; the fourth is the step,
  // printed as the capture count. The result is 0 for a pass and otherwise the code shown in
  // FAIL().
  EXPECT_EQ(RecordDarkStep(dark, true, 5, 6), 0);
  EXPECT_EQ(ReadFile(folder + "DarkSubtraction.txt"),
            "DarkImage_0_5.tif\tPASS(0)fMean=\t100.000,\tfStdDev=\t10.000,\tCapture Count=6,"
            "\tTotal Count=24\n");
  for (const char* name : {"DarkImage_0_5.tif", "Sd_Table_0_5.txt", "Offset_0_5.txt", "Threshold_0_5.txt"})
    EXPECT_TRUE(FileExists(folder + name)) << name;
  // Kept to prove later that a failing step leaves the results of an earlier pass alone.
  const std::string image = ReadFile(folder + "DarkImage_0_5.tif");
  const std::string offset = ReadFile(folder + "Offset_0_5.txt");

  // Too bright, too noisy, nothing seen, not grabbed: FAIL(302), and the
  // files of that level stay as they were.
  const struct {
    wxImage frame;
    bool grabbed;
    // Compared as a prefix, so 2499.99 leaves the last printed decimal open; the exact deviation
    // of 0 and 5000 would be 2500.
    const char* measured;  // mean and deviation as the entry prints them
  } failures[] = {
      {Frame16(64, 48, 5000, 5000), true, "fMean=\t5000.000,\tfStdDev=\t0.000,"},
      {Frame16(64, 48, 0, 5000), true, "fMean=\t2500.000,\tfStdDev=\t2499.99"},
      {Frame16(64, 48, 0, 0), true, "fMean=\t0.000,\tfStdDev=\t0.000,"},
      // The grab failed: the picture it left is not judged.
      {dark, false, "fMean=\t0.000,\tfStdDev=\t0.000,"},
  };
  std::string before = ReadFile(folder + "DarkSubtraction.txt");
  for (const auto& f : failures) {
    SCOPED_TRACE(f.measured);
    EXPECT_EQ(RecordDarkStep(f.frame, f.grabbed, 5, 6), 302);
    const std::string now = ReadFile(folder + "DarkSubtraction.txt");
    // Entries are appended: the old text must still lead the file. Fatal, because the new entry is
    // cut off at the old length.
    ASSERT_EQ(now.compare(0, before.size(), before), 0);
    const std::string entry = now.substr(before.size());
    EXPECT_EQ(entry.rfind(std::string("DarkImage_0_5.tif\tFAIL(302)") + f.measured, 0), 0u) << entry;
    // The tail is 34 characters long and is checked apart from the start, since the decimals
    // between them may vary.
    EXPECT_EQ(entry.substr(entry.size() - 34), ",\tCapture Count=6,\tTotal Count=24\n") << entry;
    EXPECT_EQ(ReadFile(folder + "DarkImage_0_5.tif"), image);
    EXPECT_EQ(ReadFile(folder + "Offset_0_5.txt"), offset);
    before = now;
  }
  // A summary that cannot be written does not stop the step.
  CorrectionFolder() = "./correction/none";
  // The 0 is the verdict on the frame, not on the writing of its files.
  EXPECT_EQ(RecordDarkStep(dark, true, 1, 2), 0);
}

// CheckCorrectionTable changes the shared correction folder itself, so this fixture restores it
// too.
class SerialCheckFileTest : public IOBoardTest {
 protected:
  void SetUp() override {
    IOBoardTest::SetUp();
    m_folder = CorrectionFolder();
  }
  void TearDown() override {
    CorrectionFolder() = m_folder;
    IOBoardTest::TearDown();
  }

 private:
  wxString m_folder;
};

TEST_F(SerialCheckFileTest, TheWholeSerialIsWrittenSoTheNextStartFindsTheTables) {
  ASSERT_TRUE(MakeFolderPath("./correction", 0777));
  // The limit is 16 bytes, not characters. Fourteen letters and a two-byte é fit exactly; with
  // fifteen the cut would fall inside the é, so both its bytes go and 15 remain.
  const struct {
    const char* serial;
    const char* file;
  } cases[] = {
      {"SN0815", "SN0815"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},    // all 16
      {"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOP"},  // more than the board keeps
      {"ABCDEFGHIJKLMN\xc3\xa9", "ABCDEFGHIJKLMN\xc3\xa9"},
      {"ABCDEFGHIJKLMNO\xc3\xa9", "ABCDEFGHIJKLMNO"},  // no half character
      {"", ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteSerialCheckFile(wxString::FromUTF8(c.serial)));
    // Each round replaces the whole file: the last, empty serial leaves nothing of the 15 bytes
    // before it.
    EXPECT_EQ(ReadFile("./correction/SerialNo.txt"), c.file) << c.serial;
  }
  EXPECT_FALSE(FileExists("./correction/.SerialNo.txt.tmp"));

  // A serial of 16 characters, as the board keeps it: written by the run,
  // found at the next start.
  board.SetSerial("ABCDEFGHIJKLMNOP");
  InitBoard();
  wxString serial;
  ASSERT_TRUE(KMUSBIOBoard::GetSerialNo(serial));
  ASSERT_EQ(serial, "ABCDEFGHIJKLMNOP");
  ASSERT_TRUE(WriteSerialCheckFile(serial));
  // The check starts from the base folder and, on a match, appends the serial to it. Its false
  // means that no table is missing.
  CorrectionFolder() = "./correction";
  EXPECT_FALSE(CheckCorrectionTable());
  EXPECT_EQ(CorrectionFolder(), "./correction/ABCDEFGHIJKLMNOP");

  // A file that cannot be replaced (a folder of that name): false.
  ASSERT_EQ(remove("./correction/SerialNo.txt"), 0);
  // The inner x keeps the folder from being empty, so it cannot be removed like an empty one to
  // make room.
  ASSERT_TRUE(MakeFolderPath("./correction/SerialNo.txt/x", 0777));
  EXPECT_FALSE(WriteSerialCheckFile("OTHER"));
  EXPECT_TRUE(IsFolder("./correction/SerialNo.txt"));
}

}  // namespace
}  // namespace test
}  // namespace km
