// The correction table files: names, the dark-frame writers, the readers'
// rules for untrusted files, the region measures and the flat-field table
// builder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CorrectionTestSupport.h"
#include "imageprocess/CorrectionTables.h"

namespace km {
namespace {

using test::CorrectionTest;
using test::FileExists;
using test::HaveTool;
using test::LogCapture;
using test::MakeImage;
using test::ReadFile;
using test::RunCommand;
using test::Uniform16;
using test::WriteFile;

using CorrectionTablesTest = CorrectionTest;

// The first argument of the path functions is the binning and the second the level, while the two
// value writers below take them the other way round. Both are plain integers, so a swapped call
// compiles and writes a table that the reader of that pair won't find.
TEST_F(CorrectionTablesTest, NamesAndTheValueWritersArgumentOrder) {
  EXPECT_EQ(DarkImagePath(0, 8), "./correction/TEST/DarkImage_0_8.tif");
  EXPECT_EQ(SdTablePath(2, 11), "./correction/TEST/Sd_Table_2_11.txt");
  EXPECT_EQ(GainTablePath(3, 0, 1), "./correction/TEST/FFTable_3_0_1.dat");

  // Level first, then binning: the file is named binning first.
  ASSERT_TRUE(WriteOffsetValue(8, 1, 1234));
  // A negative value is written as it stands; the limit to 0..65535 belongs to the reading side,
  // where such a text comes back as 0.
  ASSERT_TRUE(WriteThresholdValue(11, 0, -7));
  EXPECT_EQ(ReadFile(Table("Offset_1_8.txt")), "1234");
  EXPECT_EQ(ReadFile(Table("Threshold_0_11.txt")), "-7");
  ASSERT_TRUE(HaveTool("cmp"));
  ASSERT_TRUE(WriteFile("expected.txt", "1234"));
  // cmp compares the bytes on disk outside this program, so the result does not depend on how
  // ReadFile treats the file.
  EXPECT_EQ(RunCommand("cmp expected.txt " + Table("Offset_1_8.txt")), 0);
}

TEST_F(CorrectionTablesTest, DarkFrameWritersOnFullFrames) {
  // 2736 x 1920 samples of 1000 sum to 5,253,120,000, past 32 bits.
  wxImage frame = Uniform16(2736, 1920, 1000);
  // The pair 87 and 1913 sums to 2000, twice the background, so the mean stays exactly 1000 while
  // the minimum drops to 87. A sum wrapped at 32 bits would give 958,152,704 / 5,253,120, about
  // 182, instead.
  reinterpret_cast<uint16_t*>(frame.GetData())[12345] = 87;
  reinterpret_cast<uint16_t*>(frame.GetData())[12346] = 1913;  // keeps the mean at 1000
  // The frame writers take binning and then level, giving Offset_0_5, unlike WriteOffsetValue,
  // which takes the level first. The offset is the frame's mean and the threshold its smallest
  // sample.
  ASSERT_TRUE(WriteOffsetTable(frame, 0, 5));
  ASSERT_TRUE(WriteThresholdTable(frame, 0, 5));
  EXPECT_EQ(ReadFile(Table("Offset_0_5.txt")), "1000");
  EXPECT_EQ(ReadFile(Table("Threshold_0_5.txt")), "87");

  ASSERT_TRUE(WriteSdTable(Uniform16(40, 30, 500), 0, 3));
  EXPECT_EQ(ReadFile(Table("Sd_Table_0_3.txt")), "500");
  // Full scale in every sample: the search for the minimum must be able to return 65535 itself,
  // and a signed 16-bit reading would turn it into -1.
  ASSERT_TRUE(WriteThresholdTable(Uniform16(8, 8, 65535), 1, 2));
  EXPECT_EQ(ReadFile(Table("Threshold_1_2.txt")), "65535");
  ASSERT_TRUE(HaveTool("od"));
  std::string bytes;
  ASSERT_EQ(RunCommand("od -An -c " + Table("Threshold_1_2.txt"), &bytes), 0);
  EXPECT_EQ(bytes, "   6   5   5   3   5\n");  // no line end
}

TEST_F(CorrectionTablesTest, WritersRefuseWhatTheyCannotWrite) {
  LogCapture log;
  // Refused in turn: an invalid image, one without pixels, an 8-bit one and one of three channels.
  // The file checks that follow make sure a refusal leaves no empty table behind, which would read
  // as the value 0.
  EXPECT_FALSE(WriteOffsetTable(wxImage(), 0, 1));
  EXPECT_FALSE(WriteOffsetTable(wxImage(0, 0, true, 1, 16), 0, 1));
  EXPECT_FALSE(WriteThresholdTable(MakeImage(2, 2, 1, 8, {1, 2, 3, 4}), 0, 1));
  EXPECT_FALSE(WriteSdTable(MakeImage(6, 6, 3, 16, {}), 0, 1));
  EXPECT_FALSE(FileExists(Table("Offset_0_1.txt")));
  EXPECT_FALSE(FileExists(Table("Threshold_0_1.txt")));
  EXPECT_FALSE(FileExists(Table("Sd_Table_0_1.txt")));

  // A folder that does not exist: the failure is reported.
  CorrectionFolder() = "./correction/none";
  // CorrectionFolder() hands out a reference, so the assignment above redirects the paths built
  // from here on. Level 1 and binning 0 give the Offset_0_1 of the expected message.
  EXPECT_FALSE(WriteOffsetValue(1, 0, 5));
  EXPECT_FALSE(WriteSdTable(Uniform16(5, 5, 9), 0, 1));
  EXPECT_TRUE(log.Contains("error :Write table ./correction/none/Offset_0_1.txt fail"));
}

// Leading spaces, tabs and carriage returns are skipped but a line feed is not, so "\n5" reads as
// 0. One sign directly before the digits is accepted, and reading stops at the first other
// character, a NUL included. Text without a number gives 0, and values outside 0..65535 are
// limited to that range.
TEST_F(CorrectionTablesTest, TextTablesAreReadSaturatingWithinTheSampleRange) {
  struct Case {
    std::string text;
    int32_t value;
  } cases[] = {
      {"1000", 1000},
      {"  \t42\n7", 42},
      {"+12x", 12},
      {"", 0},
      {"abc", 0},
      {"\n5", 0},
      {"\r 9\r\n", 9},
      {"-5", 0},
      {"- 5", 0},
      {"70000", 65535},
      {"99999999999999999999999", 65535},
      {"0065535", 65535},
      {std::string("12\0 34", 6), 12},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFile(Table("Offset_0_1.txt"), c.text));
    // -99 can't come out of a table, so an expected 0 shows that the reader really stored a value.
    int32_t value = -99;
    ASSERT_TRUE(ReadTableValue(Table("Offset_0_1.txt"), value));
    EXPECT_EQ(value, c.value) << "\"" << c.text << "\"";
    // The parser gets the length explicitly, which lets the case with an embedded NUL reach it
    // whole. File reader and parser must agree on each text.
    EXPECT_EQ(ParseTableValue(c.text.data(), c.text.size()), c.value) << c.text;
  }
  // A long run of blanks before the number still reads.
  ASSERT_TRUE(WriteFile(Table("Offset_0_1.txt"), std::string(5000, ' ') + "321"));
  int32_t value = 0;
  ASSERT_TRUE(ReadTableValue(Table("Offset_0_1.txt"), value));
  EXPECT_EQ(value, 321);
  // Only the return value tells a missing table from an empty one: the empty text above succeeds
  // with 0, a missing file fails.
  EXPECT_FALSE(ReadTableValue(Table("missing.txt"), value));
}

TEST_F(CorrectionTablesTest, GainFilesMustHoldExactlyTheWantedCount) {
  const std::vector<float> gains = {1.0f, 0.5f, 0.25f, 2.0f};
  ASSERT_TRUE(test::WriteGains(Table("g.dat"), gains));
  // Five entries, one more than the file holds, so the request for 5 below stays within the array
  // whatever the reader does.
  float read[5] = {};
  ASSERT_TRUE(ReadGainFile(Table("g.dat"), read, 4));
  EXPECT_EQ(memcmp(read, gains.data(), 16), 0);

  LogCapture log;
  // A file longer than wanted is refused as well as a shorter one: 3 gains need 12 bytes and 5
  // need 20, but the file has 16.
  EXPECT_FALSE(ReadGainFile(Table("g.dat"), read, 3));
  EXPECT_FALSE(ReadGainFile(Table("g.dat"), read, 5));
  EXPECT_TRUE(log.Contains("16 bytes, 20 expected"));
  ASSERT_TRUE(WriteFile(Table("empty.dat"), ""));
  EXPECT_FALSE(ReadGainFile(Table("empty.dat"), read, 1));
  EXPECT_FALSE(ReadGainFile(Table("missing.dat"), read, 1));
  ASSERT_EQ(mkdir(Table("folder.dat").c_str(), 0777), 0);
  // A count of 0 asks for no data, yet the call must still fail because the path names a
  // directory.
  EXPECT_FALSE(ReadGainFile(Table("folder.dat"), read, 0));
}

// An image of background with one square patch.
wxImage Patch(int width, int height, uint16_t background, int x, int y, int side, uint16_t value) {
  // The patch is painted without bounds checks, so x + side and y + side must stay within the
  // width and height. A side of 0 paints nothing and leaves a uniform image. The indexing assumes
  // one 16-bit channel and rows without padding.
  wxImage image = Uniform16(width, height, background);
  uint16_t* s = reinterpret_cast<uint16_t*>(image.GetData());
  for (int r = y; r < y + side; ++r)
    for (int c = x; c < x + side; ++c) s[r * width + c] = value;
  return image;
}

// The mean is truncated: a single 65535 among 24 samples of 100 sums to 67,935, and 67,935 / 25 =
// 2717.4 becomes 2717. A result of 0 also stands for an image that can't be measured, being too
// small or not 16-bit.
TEST_F(CorrectionTablesTest, LargestBoxMean) {
  struct Case {
    wxImage image;
    int32_t mean;
  } cases[] = {
      {Patch(40, 30, 100, 17, 9, 5, 10000), 10000},
      {Patch(40, 30, 100, 0, 0, 5, 10000), 10000},    // the corner box counts
      {Patch(40, 30, 100, 35, 25, 5, 10000), 10000},  // and the opposite one
      {Patch(40, 30, 100, 10, 10, 4, 10000), 6436},   // (16 x 10000 + 9 x 100) / 25
      {Patch(40, 30, 100, 10, 10, 1, 65535), 2717},   // sums do not wrap
      {Uniform16(5, 5, 321), 321},
      {Uniform16(4, 9, 321), 0},  // smaller than 5 x 5
      {MakeImage(6, 6, 1, 8, std::vector<uint16_t>(36, 50)), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LargestBoxMean(c.image), c.mean);
}

TEST_F(CorrectionTablesTest, RegionMean) {
  // 300 x 200 (60,000 samples: three chunks of 20,000) of 1234.
  const wxImage flat = Uniform16(300, 200, 1234);
  // The total is 74,040,000, above 2^24, from where a float no longer holds every whole number; a
  // careless single-precision sum would drift here.
  EXPECT_FLOAT_EQ(RegionMean(flat, {0, 0, 300, 200}), 1234.0f);
  const wxImage patch = Patch(10, 10, 0, 5, 5, 5, 100);
  EXPECT_FLOAT_EQ(RegionMean(patch, {5, 5, 5, 5}), 100.0f);
  EXPECT_FLOAT_EQ(RegionMean(patch, {0, 5, 10, 5}), 50.0f);
  EXPECT_FLOAT_EQ(RegionMean(patch, {5, 5, 50, 50}), 100.0f);  // clipped
  // Clipping cuts the rectangle to columns 0 to 4, which are black. Moving it to x = 0 at its full
  // width would take in the patch and give 25.
  EXPECT_FLOAT_EQ(RegionMean(patch, {-5, 0, 10, 10}), 0.0f);
  EXPECT_EQ(RegionMean(patch, {20, 20, 5, 5}), 0.0f);
  EXPECT_EQ(RegionMean(patch, {0, 0, 0, 5}), 0.0f);
  // Three channels: the mean of the channel means.
  const wxImage colour = MakeImage(2, 1, 3, 8, {10, 20, 30, 30, 40, 50});
  // The channel means are 20, 30 and 40.
  EXPECT_FLOAT_EQ(RegionMean(colour, {0, 0, 2, 1}), 30.0f);
}

// The flat field of the edge case: 1000 x 40, the left 100 columns black,
// the rest 20000, one pixel of 16000 inside.
wxImage BlackBorderField() {
  // Side 0 makes this a plain uniform field; the border is painted below because Patch only draws
  // squares.
  wxImage image = Patch(1000, 40, 20000, 0, 0, 0, 0);
  uint16_t* s = reinterpret_cast<uint16_t*>(image.GetData());
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 100; ++c) s[r * 1000 + c] = 0;
  s[20 * 1000 + 500] = 16000;
  return image;
}

TEST_F(CorrectionTablesTest, BuilderFindsTheLitRegionAndItsGains) {
  // The calls build on each other: the copied image gives the level, the level and image give the
  // region, and the gains need all three. No offset is loaded, so a gain is simply sample / level,
  // 16000 / 20000 = 0.8 for the dark pixel.
  FlatFieldTableBuilder builder;
  ASSERT_TRUE(builder.CopyImage(BlackBorderField()));
  builder.MeasureLevel();
  EXPECT_EQ(builder.Level(), 20000);
  builder.FindRegion();
  EXPECT_EQ(builder.Region().x, 100);
  EXPECT_EQ(builder.Region().y, 0);
  ASSERT_TRUE(builder.ComputeGains());
  const float* g = builder.Gains();
  // The shading step divides by the gain, so 1.0 leaves samples outside the region unchanged,
  // where a gain of 0 would drive those above the dark level to full scale.
  EXPECT_EQ(g[20 * 1000 + 50], 1.0f);  // outside the region, although black
  EXPECT_EQ(g[20 * 1000 + 600], 1.0f);
  EXPECT_EQ(g[20 * 1000 + 500], 0.8f);
}

TEST_F(CorrectionTablesTest, BuilderOffsetAndTableFile) {
  FlatFieldTableBuilder builder;
  builder.LoadOffset(0);
  EXPECT_EQ(builder.Offset(), 0);  // no Sd_Table_0_8
  ASSERT_TRUE(WriteFile(Table("Sd_Table_0_8.txt"), "250"));
  ASSERT_TRUE(WriteFile(Table("Sd_Table_1_8.txt"), "40"));
  // A decoy: LoadOffset takes only the binning and reads the table of level 8, so this one must
  // not be picked up.
  ASSERT_TRUE(WriteFile(Table("Sd_Table_0_11.txt"), "999"));
  builder.LoadOffset(0);
  EXPECT_EQ(builder.Offset(), 250);
  builder.LoadOffset(1);
  EXPECT_EQ(builder.Offset(), 40);

  // 20 x 10 with the level 1040 above the offset 40: a pixel of 540 is half.
  wxImage field = Uniform16(20, 10, 1040);
  reinterpret_cast<uint16_t*>(field.GetData())[0] = 540;
  // The three keys appear in the file name in the order given, with the binning in the middle. The
  // gain is (540 - 40) / (1040 - 40) = 0.5.
  ASSERT_TRUE(builder.Build(field, 4, 1, 2));
  EXPECT_EQ(builder.Gains(), nullptr);  // released
  const std::string table = ReadFile(Table("FFTable_4_1_2.dat"));
  // 200 gains of 4 bytes and no header, the exact size that ReadGainFile insists on.
  ASSERT_EQ(table.size(), 800u);
  std::string head;
  ASSERT_EQ(RunCommand("od -An -tx1 -N8 " + Table("FFTable_4_1_2.dat"), &head), 0);
  EXPECT_EQ(head, " 00 00 00 3f 00 00 80 3f\n");  // 0.5f, 1.0f little-endian
}

TEST_F(CorrectionTablesTest, BuilderRefusesAFlatFieldNoBrighterThanItsOffset) {
  ASSERT_TRUE(WriteFile(Table("FFTable_0_0_0.dat"), "old table"));
  ASSERT_TRUE(WriteFile(Table("Sd_Table_0_8.txt"), "700"));
  LogCapture log;
  FlatFieldTableBuilder builder;
  builder.LoadOffset(0);
  // Level equal to offset would make the divisor of the gains 0, and a level of 600 would make it
  // negative. Both are refused before the existing table is touched, as the last check shows.
  EXPECT_FALSE(builder.Build(Uniform16(30, 20, 700), 0, 0, 0));
  EXPECT_FALSE(builder.Build(Uniform16(30, 20, 600), 0, 0, 0));
  EXPECT_TRUE(log.Contains("level 600 not above the offset 700"));
  EXPECT_FALSE(builder.Build(MakeImage(30, 20, 1, 8, {}), 0, 0, 0));
  EXPECT_FALSE(builder.Build(wxImage(), 0, 0, 0));
  EXPECT_EQ(ReadFile(Table("FFTable_0_0_0.dat")), "old table");
}

TEST_F(CorrectionTablesTest, SmoothingAndMedianHelpers) {
  // 17 x 16 gains of 1.0 with one spike at (8, 8): inside, 7 from every edge.
  FlatFieldTableBuilder builder;
  wxImage field = Uniform16(17, 16, 1000);
  reinterpret_cast<uint16_t*>(field.GetData())[8 * 17 + 8] = 1225;
  // The corner lies outside the 15 x 15 window of (8, 8), so it can't affect the smoothed values
  // there; it serves to show that edges are kept.
  reinterpret_cast<uint16_t*>(field.GetData())[0] = 3000;
  ASSERT_TRUE(builder.CopyImage(field));
  builder.MeasureLevel();
  builder.FindRegion();
  ASSERT_TRUE(builder.ComputeGains());
  const float spike = builder.Gains()[8 * 17 + 8];
  // Both filters read the original gains and store into arrays of their own, so their order
  // doesn't matter and Gains() still holds the unsmoothed input for the sums below.
  builder.SmoothGainsBox();
  builder.SmoothGainsMedian();
  ASSERT_NE(builder.BoxGains(), nullptr);
  ASSERT_NE(builder.MedianGains(), nullptr);
  const float g1 = builder.Gains()[7 * 17 + 7];
  // The sum runs row by row in single precision because the result is compared exactly. Rounding
  // depends on the order of additions, so a box filter that adds in another order or precision
  // could differ in the last bits.
  float sum = 0;
  for (int dy = 1; dy <= 15; ++dy)
    for (int dx = 1; dx <= 15; ++dx) sum += builder.Gains()[dy * 17 + dx];
  EXPECT_EQ(builder.BoxGains()[8 * 17 + 8], sum / 225.0f);
  EXPECT_NE(builder.BoxGains()[8 * 17 + 8], spike);
  EXPECT_EQ(builder.MedianGains()[8 * 17 + 8], g1);
  // Entries nearer an edge than 7 keep their gains.
  EXPECT_EQ(builder.BoxGains()[0], builder.Gains()[0]);
  EXPECT_EQ(builder.MedianGains()[6 * 17 + 8], builder.Gains()[6 * 17 + 8]);
  EXPECT_EQ(builder.BoxGains()[8 * 17 + 16], builder.Gains()[8 * 17 + 16]);

  // The image median: the spike goes, the corner stays; source and target
  // may be one image.
  wxImage target;
  ASSERT_TRUE(FlatFieldTableBuilder::MedianFilterImage(field, target));
  std::vector<uint16_t> expected = test::SamplesOf(field);
  expected[8 * 17 + 8] = 1000;
  EXPECT_EQ(test::SamplesOf(target), expected);
  // A separate copy keeps field unchanged when the filter writes over its own source.
  wxImage same = field.Copy();
  ASSERT_TRUE(FlatFieldTableBuilder::MedianFilterImage(same, same));
  EXPECT_EQ(test::SamplesOf(same), expected);
  EXPECT_FALSE(FlatFieldTableBuilder::MedianFilterImage(MakeImage(4, 4, 1, 8, {}), target));

  uint16_t values[] = {9, 3, 7, 1, 5};
  // Only indices 1 to 3 are sorted: 3, 7, 1 become 1, 3, 7, while the 9 before and the 5 after
  // stay in place.
  FlatFieldTableBuilder::SortSamples(values, 1, 3);
  EXPECT_EQ(std::vector<uint16_t>(values, values + 5), (std::vector<uint16_t>{9, 1, 3, 7, 5}));
}

}  // namespace
}  // namespace km
