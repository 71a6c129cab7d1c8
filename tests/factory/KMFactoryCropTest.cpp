// The alignment regions of the factory settings file: which regions are
// kept, their view rectangles, their order, and files that give none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KMDefine.h"
#include "KMTestSupport.h"
#include "factory/KMFactoryCrop.h"

namespace km {
namespace {

// With the 684 x 480 preview frame used in the cases below, this view size scales positions and
// sizes by about 1.27 in both directions.
constexpr int ViewW = 869;
constexpr int ViewH = 610;

std::string Document(const std::string& crops, const std::string& root = "root") {
  return "<?xml version=\"1.0\" ?>\n<" + root + "><CamAlign>" + crops + "</CamAlign></" + root + ">\n";
}

// Passes the length along with the text, and uses the same view size for each parsed document.
CropList Parse(const std::string& text) { return ParseCropList(text.data(), text.size(), ViewW, ViewH); }

// For a refused element the four numbers stay 0 and are not looked at.
struct CropCase {
  const char* element;
  bool kept;
  int x = 0, y = 0, w = 0, h = 0;  // as kept
};

// A region is kept when its last pixel is inside the frame: 584 + 100 - 1 = 683 is the last column
// of 684, and 380 + 100 - 1 = 479 the last row of 480. A missing position counts as 0, but a
// missing, zero or negative size refuses the region. In the overflow cases, 2147483647 +
// 2147483647 would wrap to -2 in 32 bits and pass a plain comparison with the frame width.
TEST(FactoryCropTest, KeepsOnlyRegionsInsideThePreviewFrame) {
  const CropCase cases[] = {
      {R"(<Crop x="584" y="10" w="100" h="20"/>)", true, 584, 10, 100, 20},  // right edge 683
      {R"(<Crop x="584" y="10" w="101" h="20"/>)", false},                    // right edge 684
      {R"(<Crop x="5" y="380" w="10" h="100"/>)", true, 5, 380, 10, 100},    // bottom edge 479
      {R"(<Crop x="5" y="380" w="10" h="101"/>)", false},
      {R"(<Crop x="5" y="6" h="20"/>)", false},                               // no w
      {R"(<Crop x="5" y="6" w="20"/>)", false},                               // no h
      {R"(<Crop y="6" w="20" h="30"/>)", true, 0, 6, 20, 30},                 // no x: at 0
      {R"(<Crop x="7" w="20" h="30"/>)", true, 7, 0, 20, 30},                 // no y: at 0
      {R"(<Crop x="-1" y="6" w="20" h="30"/>)", false},
      {R"(<Crop x="1" y="-6" w="20" h="30"/>)", false},
      {R"(<Crop x="1" y="6" w="0" h="30"/>)", false},
      {R"(<Crop x="1" y="6" w="20" h="-30"/>)", false},
      {R"(<Crop x="0" y="0" w="684" h="480"/>)", true, 0, 0, 684, 480},
      // Sums past 32 bits: refused, not wrapped round into the frame.
      {R"(<Crop x="2147483647" y="0" w="2147483647" h="1"/>)", false},
      {R"(<Crop x="1" y="2147483647" w="1" h="2147483647"/>)", false},
      {R"(<Crop x="10" y="10" w="99999999999999" h="10"/>)", false},
  };
  for (const CropCase& c : cases) {
    SCOPED_TRACE(c.element);
    const CropList crops = Parse(Document(c.element));
    // Has to be an ASSERT: the lines below read the first element, which an empty list does not
    // have.
    ASSERT_EQ(crops.size(), c.kept ? 1u : 0u);
    if (!c.kept) continue;
    EXPECT_EQ(crops[0].cropX, c.x);
    EXPECT_EQ(crops[0].cropY, c.y);
    EXPECT_EQ(crops[0].cropW, c.w);
    EXPECT_EQ(crops[0].cropH, c.h);
    // Parsing gives a region no measurement; its sharpness starts at 0.
    EXPECT_EQ(crops[0].sharpness.load(), 0.0f);
  }
}

TEST(FactoryCropTest, ViewRectanglesScaleToTheLiveView) {
  const CropList crops = Parse(Document(R"(<Crop x="342" y="240" w="100" h="80"/>)"
                                        R"(<Crop x="0" y="0" w="684" h="480"/>)"
                                        R"(<Crop x="1" y="1" w="1" h="1"/>)"));
  ASSERT_EQ(crops.size(), 3u);
  EXPECT_EQ(crops[0].viewX, 434);  // 342 / 684 x 869 = 434.5
  // 240 / 480 x 610 is exactly 305, so this one has nothing to cut off.
  EXPECT_EQ(crops[0].viewY, 305);
  EXPECT_EQ(crops[0].viewW, 127);  // 100 / 684 x 869 = 127.04
  // 101.67 becoming 101 tells truncation from rounding, which would give 102.
  EXPECT_EQ(crops[0].viewH, 101);  // 80 / 480 x 610 = 101.67
  // The whole frame must fill the whole view. A scale that came out slightly low would be
  // truncated to one pixel less and show here.
  EXPECT_EQ(crops[1].viewW, ViewW);
  EXPECT_EQ(crops[1].viewH, ViewH);
  EXPECT_EQ(crops[2].viewX, 1);  // 1.27, truncated
  EXPECT_EQ(crops[2].viewW, 1);
}

// File order, overlaps allowed, skipped regions leave the rest in order,
// other elements and attributes ignored, the root's name not tested, only
// the first "CamAlign" read.
TEST(FactoryCropTest, RegionsComeInFileOrder) {
  const std::string text =
      "<settings><Crop x=\"9\" y=\"9\" w=\"9\" h=\"9\"/><CamAlign>"
      "<Crop x=\"300\" y=\"200\" w=\"50\" h=\"50\" note=\"a\"/>"
      "<Box x=\"1\" y=\"1\" w=\"1\" h=\"1\"/>"
      "<Crop x=\"-5\" y=\"0\" w=\"5\" h=\"5\"/>"
      "<Crop x=\"310\" y=\"210\" w=\"50\" h=\"50\"/>"
      "<Crop x=\"10\" y=\"20\" w=\"30\" h=\"40\"/>"
      "</CamAlign><CamAlign><Crop x=\"1\" y=\"1\" w=\"1\" h=\"1\"/></CamAlign></settings>";
  const CropList crops = Parse(text);
  // Of the five elements in the first "CamAlign", the Box and the region at x = -5 drop out. The
  // regions at 300 and 310 overlap, since the first reaches column 349, and both stay.
  ASSERT_EQ(crops.size(), 3u);
  EXPECT_EQ(crops[0].cropX, 300);
  EXPECT_EQ(crops[1].cropX, 310);
  // The smallest x comes last, so the list is not sorted by position.
  EXPECT_EQ(crops[2].cropX, 10);
}

// Used by the test that writes files; the others parse text in memory or read from the source tree
// and need no folder of their own.
class FactoryCropFileTest : public test::TempDirTest {};

TEST_F(FactoryCropFileTest, FilesWithoutRegionsGiveNone) {
  EXPECT_EQ(FactorySettingPath(), "./storage/app/factory_setting.xml");
  EXPECT_TRUE(LoadCropList(FactorySettingPath(), ViewW, ViewH).empty()) << "no file";
  ASSERT_TRUE(MakeFolderPath(FactorySettingFolder, 0777));
  const std::string path = "./storage/app/factory_setting.xml";
  // No "CamAlign" at all, an element left open, text that is not XML, and an empty file: each
  // gives an empty list, so a caller sees the same result as with no file.
  for (const std::string& text : {std::string("<root><Other/></root>"), std::string("<root><CamAlign>"),
                                  std::string("not xml at all"), std::string()}) {
    ASSERT_TRUE(test::WriteFile(path, text));
    EXPECT_TRUE(LoadCropList(FactorySettingPath(), ViewW, ViewH).empty()) << text;
  }
  // A good file at the same path gives its region, which shows that the empty lists above came
  // from the contents and not from a wrong path.
  ASSERT_TRUE(test::WriteFile(path, Document(R"(<Crop x="292" y="200" w="100" h="80"/>)")));
  const CropList crops = LoadCropList(FactorySettingPath(), ViewW, ViewH);
  ASSERT_EQ(crops.size(), 1u);
  EXPECT_EQ(crops[0].viewX, 370);  // 370.97
}

// The desktop's own file holds two regions inside the frame.
TEST(FactoryCropTest, TheDesktopFileHasTwoRegions) {
  // Reads the file from the source tree. The count changes when a region is added or removed
  // there, and also when one is moved outside the 684 x 480 frame, because it is then dropped.
  const CropList crops = LoadCropList(wxString::FromUTF8(test::SourcePath("factory/factory_setting.xml")), ViewW, ViewH);
  EXPECT_EQ(crops.size(), 2u);
}

}  // namespace
}  // namespace km
