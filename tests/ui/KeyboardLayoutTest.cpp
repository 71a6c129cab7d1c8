// The keyboard's layout file: the scale to the screen, the groups and keys
// read from a document, what missing parts give, and the layout the
// cabinet ships.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "KMTestSupport.h"
#include "KMXml.h"
#include "ui/KMKeyboardLayout.h"

namespace km {
namespace test {
namespace {

// A screen rectangle (the test has no toolkit windows).
struct Box {
  int x, y, w, h;
  bool Inside(const Box& o) const { return x >= o.x && y >= o.y && x + w <= o.x + o.w && y + h <= o.y + o.h; }
  bool Overlaps(const Box& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

TEST(KeyboardLayoutTest, LayoutUnitsAreScaledInSinglePrecisionAndTruncated) {
  const struct {
    int units, x, y;
  } cases[] = {
      {1112, 889, 973},   // the OK key's x: 889.6 -> 889
      {134, 107, 117},    // 107.2; 117.25
      {106, 84, 92},      // 84.8; 92.75
      {1280, 1024, 1120},
      {800, 640, 700},
      {5, 4, 4},          // 4.0000000596 stays 4
      {1, 0, 0},
      {0, 0, 0},
      {-3, -2, -2},       // toward zero
      {2147483647, KeyboardLimit, KeyboardLimit},
      {-2147483647, -KeyboardLimit, -KeyboardLimit},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyboardScaleXOf(c.units), c.x) << c.units;
    EXPECT_EQ(KeyboardScaleYOf(c.units), c.y) << c.units;
  }
}

TEST(KeyboardLayoutTest, GroupsAreReadInDocumentOrderAndMissingPartsHaveDefaults) {
  KMXml document;
  ASSERT_TRUE(document.Parse(
      "<?xml version=\"1.0\" ?><keyboard>"
      "<number><key x=\"10\" y=\"240\" width=\"106\" height=\"110\" text=\"1\" value=\"49\"/>"
      "<key x=\"126\" text=\"2\" value=\"50\"/><nokey value=\"51\"/></number>"
      "<alphabet><key text=\"&#945;\" value=\"945\"/></alphabet>"
      "<alphabet><key value=\"98\"/></alphabet>"
      "<other><key/><key width=\"-40\" height=\"-8\" value=\"8\"/></other>"
      "</keyboard>"));
  const KeyboardLayout layout = ReadKeyboardLayout(document);
  ASSERT_EQ(layout.number.size(), 2u);  // only elements named "key"
  const KeyboardKey& one = layout.number[0];
  EXPECT_EQ((std::vector<int>{one.x, one.y, one.width, one.height, one.code}),
            (std::vector<int>{8, 210, 84, 96, 49}));
  EXPECT_EQ(one.label, "1");
  EXPECT_EQ(layout.number[1].x, 100);
  EXPECT_EQ(layout.number[1].y, 0);
  // The first group of a name counts; the label's reference is decoded.
  ASSERT_EQ(layout.alphabet.size(), 1u);
  EXPECT_EQ(layout.alphabet[0].label, wxString(wxUniChar(945)));
  EXPECT_EQ(layout.alphabet[0].code, 945);
  // A key without attributes is a clear key at (0, 0) with no size; no
  // size is negative.
  ASSERT_EQ(layout.other.size(), 2u);
  const KeyboardKey& bare = layout.other[0];
  EXPECT_EQ((std::vector<int>{bare.x, bare.y, bare.width, bare.height, bare.code}),
            (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_TRUE(bare.label.empty());
  EXPECT_EQ(layout.other[1].width, 0);
  EXPECT_EQ(layout.other[1].height, 0);

  KMXml noGroups;
  ASSERT_TRUE(noGroups.Parse("<root><key value=\"97\"/></root>"));
  EXPECT_EQ(ReadKeyboardLayout(noGroups).Count(), 0u);
}

class KeyboardLayoutFileTest : public TempDirTest {};

TEST_F(KeyboardLayoutFileTest, AFileThatDoesNotLoadGivesNoKeys) {
  KeyboardLayout layout;
  layout.other.resize(3);
  EXPECT_FALSE(LoadKeyboardLayout("./res/pie/vk.xml", layout));
  EXPECT_EQ(layout.Count(), 0u);
  ASSERT_TRUE(WriteFile("vk.xml", "<root><number><key value=\"49\""));
  EXPECT_FALSE(LoadKeyboardLayout("vk.xml", layout));
  EXPECT_EQ(layout.Count(), 0u);
}

// The cabinet's own layout: every key the keyboard needs, on the screen,
// below the text field and clear of the OK key and of each other.
TEST(KeyboardLayoutTest, TheShippedLayoutHasEveryKeyOnTheScreen) {
  KeyboardLayout layout;
  ASSERT_TRUE(LoadKeyboardLayout(SourcePath("ui/res/vk.xml"), layout));
  std::set<int> letters, digits, others;
  for (const KeyboardKey& key : layout.alphabet) letters.insert(key.code);
  for (const KeyboardKey& key : layout.number) digits.insert(key.code);
  for (const KeyboardKey& key : layout.other) others.insert(key.code);
  std::set<int> az, zeroToNine;
  for (int c = 'a'; c <= 'z'; ++c) az.insert(c);
  for (int c = '0'; c <= '9'; ++c) zeroToNine.insert(c);
  EXPECT_EQ(letters, az);
  EXPECT_EQ(digits, zeroToNine);
  EXPECT_EQ(others, (std::set<int>{0, 8, 32, 45, 46, 311}));
  EXPECT_EQ(layout.Count(), 26u + 10u + 6u);

  const Box textField{0, 0, KeyboardScaleXOf(1076), KeyboardScaleYOf(210)};
  const Box okKey{KeyboardScaleXOf(1112), KeyboardScaleYOf(54), KeyboardScaleXOf(134),
                  KeyboardScaleYOf(106)};
  std::vector<Box> placed{textField, okKey};
  for (const auto* group : {&layout.other, &layout.alphabet, &layout.number}) {
    for (const KeyboardKey& key : *group) {
      const Box r{key.x, key.y, key.width, key.height};
      EXPECT_TRUE(r.Inside(Box{0, 0, 1024, 700})) << key.code;
      EXPECT_GE(key.width, 60) << key.code;
      EXPECT_FALSE(key.label.empty()) << key.code;
      for (const Box& other : placed) EXPECT_FALSE(r.Overlaps(other)) << key.code;
      placed.push_back(r);
    }
  }
}

}  // namespace
}  // namespace test
}  // namespace km
