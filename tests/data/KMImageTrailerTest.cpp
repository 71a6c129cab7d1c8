/*
 * Checks how MakeImageTrailer turns a capture record into a fixed 1024-byte text block, and how
 * AppendImageTrailer puts that block at the end of an existing file. The block tests start from
 * Sample(), change the fields under test and read the result back with Text and Piece. The file
 * tests compare whole file contents, so a partial or misplaced block shows up.
 */
#include "data/KMImageTrailer.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "KMDefine.h"
#include "KMTestSupport.h"

namespace km {
namespace {

using test::FileExists;
using test::ReadFile;
using test::WriteFile;

// 5 March 2017 at 09:07:03, 1 s, UV transilluminator.
KMCaptureRecord Sample() {
  KMCaptureRecord r;
  r.year = 2017;
  r.month = 3;
  r.day = 5;
  r.hour = 9;
  r.minute = 7;
  r.second = 3;
  r.number = 1;
  // A level, not a time: level 11 comes out as 1.000 seconds in the block.
  r.exptime = 11;
  r.ctmin = 0.5f;
  r.ctmax = 1.0f;
  r.iris = 3;
  r.focus = 12;
  r.filter = 1;
  r.sfilter = "EtBr";
  r.light = 5;
  return r;
}

// Stops at the first NUL, so the padding is left out. The block must therefore hold at least one
// NUL, which LongestFieldsFitTheBlock checks for the longest fields.
std::string Text(const ImageTrailer& block) { return std::string(block.data()); }

// The text between "[<tag>:" and the next "]".
std::string Piece(const ImageTrailer& block, const std::string& tag) {
  const std::string text = Text(block);
  const size_t start = text.find("[" + tag + ":");
  if (start == std::string::npos) return "<none>";
  // The 2 skips the bracket and the colon: in "[IRIS:3]" the value starts 4 + 2 = 6 characters
  // after the position of the bracket.
  const size_t from = start + tag.size() + 2;
  return text.substr(from, text.find(']', from) - from);
}

TEST(ImageTrailerTest, GoldenBlockWhateverTheProcessLocale) {
  // With a decimal comma in force, formatting by the process locale would give 1,000 instead of
  // 1.000.
  test::ScopedCommaLocale comma;
  ASSERT_TRUE(comma.Ok());
  const ImageTrailer block = MakeImageTrailer(Sample());
  const std::string expected =
      "FrameStash_Futter[MaxIntensity:65535][ExposureTime:1.000][PhotoDay:2017/03/05][PhotTime:09:07:03]"
      "[ContrastMinStr:32767][ContrastMaxStr:65535][DeviceName:Bandscope9K][ProductID:111][IRIS:3][Focus:12]"
      "[FilterNo:1][FilterName:EtBr][Illuminator:TransUV]";
  ASSERT_EQ(block.size(), 1024u);
  EXPECT_EQ(std::string(block.data(), expected.size()), expected);
  for (size_t i = expected.size(); i < block.size(); ++i) ASSERT_EQ(block[i], '\0') << "byte " << i;
}

// Level 23 is the last one with a time; a level on either side of the table gives 0.000 instead of
// reading outside it.
TEST(ImageTrailerTest, ExposureTimesOfTheLevelsAndNothingOutsideTheTable) {
  const struct {
    int level;
    const char* seconds;
  } cases[] = {{0, "0.003"},  {5, "0.143"},  {11, "1.000"}, {20, "10.000"}, {21, "12.000"},
               {22, "15.000"}, {23, "20.000"}, {24, "0.000"}, {-1, "0.000"}, {INT_MIN, "0.000"}};
  for (const auto& c : cases) {
    KMCaptureRecord r = Sample();
    r.exptime = c.level;
    EXPECT_EQ(Piece(MakeImageTrailer(r), "ExposureTime"), c.seconds) << c.level;
  }
}

// The product is truncated, not rounded: 0.5 * 65535 = 32767.5 gives 32767, and -0.5 gives -32767,
// where rounding down would give -32768. Fractions above 1 are not limited to 65535, so 2.0 gives
// 131070. Values beyond the int range stop at its ends, and NaN gives 0.
TEST(ImageTrailerTest, ContrastLimitsCountOf65535CutTowardZero) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float fraction;
    const char* count;
  } cases[] = {{0.5f, "32767"},  {1.0f, "65535"},        {0.0f, "0"},           {-0.5f, "-32767"},
               {1e-5f, "0"},     {2.0f, "131070"},       {NAN, "0"},            {inf, "2147483647"},
               {-inf, "-2147483648"}, {1e30f, "2147483647"}};
  for (const auto& c : cases) {
    KMCaptureRecord r = Sample();
    r.ctmin = c.fraction;
    r.ctmax = c.fraction;
    const ImageTrailer block = MakeImageTrailer(r);
    EXPECT_EQ(Piece(block, "ContrastMinStr"), c.count) << c.fraction;
    EXPECT_EQ(Piece(block, "ContrastMaxStr"), c.count) << c.fraction;
  }
}

TEST(ImageTrailerTest, IlluminatorByLightCode) {
  // Indexed by light code. Codes 0 and 1 share a tag; a code without an illuminator keeps the
  // field but leaves its value empty.
  const char* const tags[] = {"EpiWhite", "EpiWhite", "EpiBlue", "EpiGreen", "EpiRed", "TransUV", "EpiCyan", "",
                              "TransWhite", "", "", "", "", "", ""};
  for (int light = 0; light <= 14; ++light) {
    KMCaptureRecord r = Sample();
    r.light = light;
    const std::string text = Text(MakeImageTrailer(r));
    const std::string tag = std::string("[Illuminator:") + tags[light] + "]";
    EXPECT_EQ(text.substr(text.size() - tag.size()), tag) << light;
  }
  KMCaptureRecord r = Sample();
  r.light = -1;
  EXPECT_EQ(Piece(MakeImageTrailer(r), "Illuminator"), "");
}

// The name may take 114 bytes, and a character that would cross that limit is dropped whole: 1 +
// 57 * 2 = 115 bytes are cut to 1 + 56 * 2 = 113, because a cut at 114 would split the last
// character.
TEST(ImageTrailerTest, FilterNameInUtf8CutAtACharacterBoundary) {
  const std::string two = "\xc3\xa9";      // é
  const std::string three = "\xe6\xbf\xbe";  // 濾
  auto repeat = [](const std::string& unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
  };
  const struct {
    std::string name;
    std::string piece;
  } cases[] = {
      {"Filtre " + two, "Filtre " + two},
      {std::string(114, 'x'), std::string(114, 'x')},
      {std::string(115, 'x'), std::string(114, 'x')},
      {repeat(three, 39), repeat(three, 38)},  // 117 bytes
      {"a" + repeat(two, 57), "a" + repeat(two, 56)},  // 115 bytes: the last character does not fit whole
      {std::string(2000, 'y'), std::string(114, 'y')},
      {"", ""},
  };
  for (const auto& c : cases) {
    KMCaptureRecord r = Sample();
    r.sfilter = wxString::FromUTF8(c.name.c_str());
    const ImageTrailer block = MakeImageTrailer(r);
    EXPECT_EQ(Piece(block, "FilterName"), c.piece) << c.name.size() << " bytes";
    EXPECT_EQ(Text(block).substr(Text(block).size() - 21), "[Illuminator:TransUV]");
  }
}

// The extremes of every field still fit the block.
TEST(ImageTrailerTest, LongestFieldsFitTheBlock) {
  KMCaptureRecord r = Sample();
  r.year = 65535;
  r.month = r.day = r.hour = r.minute = r.second = 255;
  // INT_MIN has the longest decimal form of an int, 11 characters with the sign; the contrast
  // limits below reach the same value by saturation.
  r.iris = r.focus = r.filter = INT_MIN;
  r.exptime = 23;
  r.ctmin = r.ctmax = -1e30f;
  r.sfilter = wxString(wxUniChar(0x10FFFF), 500);
  r.light = 8;
  const ImageTrailer block = MakeImageTrailer(r);
  const std::string text = Text(block);
  EXPECT_LT(text.size(), block.size());
  EXPECT_EQ(Piece(block, "PhotoDay"), "65535/255/255");
  EXPECT_EQ(Piece(block, "IRIS"), "-2147483648");
  EXPECT_EQ(Piece(block, "FilterName").size(), 112u) << "28 characters of four bytes";
  EXPECT_EQ(text.substr(text.size() - 24), "[Illuminator:TransWhite]");
}

class TrailerFileTest : public test::TempDirTest {};

TEST_F(TrailerFileTest, AppendsExactly1024BytesToAFileThatExists) {
  ASSERT_TRUE(WriteFile("image.tif", "IMAGE DATA"));
  const KMCaptureRecord r = Sample();
  const ImageTrailer block = MakeImageTrailer(r);
  const std::string trailer(block.data(), block.size());
  ASSERT_TRUE(AppendImageTrailer(r, "image.tif"));
  EXPECT_EQ(ReadFile("image.tif"), "IMAGE DATA" + trailer);
  // A second append adds another block; an earlier trailer is neither detected nor replaced.
  ASSERT_TRUE(AppendImageTrailer(r, "image.tif"));
  EXPECT_EQ(ReadFile("image.tif"), "IMAGE DATA" + trailer + trailer);
}

TEST_F(TrailerFileTest, NeverCreatesAFileAndRefusesWhatIsNoImageFile) {
  test::LogCapture log;
  const KMCaptureRecord r = Sample();
  EXPECT_FALSE(AppendImageTrailer(r, "missing.tif"));
  EXPECT_FALSE(FileExists("missing.tif"));
  EXPECT_FALSE(AppendImageTrailer(r, "no/such/folder/image.tif"));
  EXPECT_FALSE(test::IsFolder("no"));
  EXPECT_TRUE(log.Contains("Trailer: missing.tif cannot be opened"));

  ASSERT_TRUE(MakeFolderPath("./folder.tif", 0777));
  EXPECT_FALSE(AppendImageTrailer(r, "folder.tif"));
  // A FIFO without a reader: refused at once instead of waiting for one.
  ASSERT_EQ(mkfifo("fifo.tif", 0600), 0);
  EXPECT_FALSE(AppendImageTrailer(r, "fifo.tif"));
}

TEST_F(TrailerFileTest, AShortWriteIsReportedAndCutBack) {
  const std::string image(3000, 'i');
  ASSERT_TRUE(WriteFile("image.tif", image));
  // In a child whose files cannot grow past 3500 bytes (the signal of the
  // limit ignored, so the write comes back short).
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process, and the WIFEXITED check below would fail.
    signal(SIGXFSZ, SIG_IGN);
    // The full result would need 3000 + 1024 = 4024 bytes, so only 500 bytes of the block fit
    // below the limit, and these must be removed again.
    const rlimit limit = {3500, 3500};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The exit code carries the result to the parent: 0 means that the append reported failure.
    // _exit leaves without running the exit handlers inherited from the test program.
    _exit(AppendImageTrailer(Sample(), "image.tif") ? 1 : 0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the short write was reported as success";
  EXPECT_EQ(ReadFile("image.tif"), image);
}

}  // namespace
}  // namespace km
