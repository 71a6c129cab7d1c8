// The control pictures the build draws into <build>/runtime/res/pie: every
// name the screens and the kit use, 8-bit RGB TIFF files, the transparent
// colour only where a picture is transparent, the same bytes on every run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KMTestSupport.h"
#include "image/image.h"
#include "image/imageinit.h"

namespace km {
namespace {

const std::string Folder = KM_BINARY_DIR "/runtime/res/pie";
const std::string Generator = KM_BINARY_DIR "/tools/pictures/km_pictures";

// Every picture name the screens, dialogs and controls name.
std::vector<std::string> NamedPictures() {
  std::vector<std::string> names = {"CheckNormal", "CheckDown", "RadioNormal", "RadioDown",
                                    "op_l",        "op_r",      "waiting",     "icon_date",
                                    "icon_time"};
  // Sets with a picture of their own for the disabled state.
  for (const char* set : {"std", "light_epiw", "light_sel", "printer", "neg", "tif", "jpg", "bmp"}) {
    for (const char* state : {"_normal", "_down", "_disable"}) {
      names.push_back(std::string("btn_") + set + state);
    }
  }
  // Sets that use "btn_std_disable" or have no disabled state.
  for (const char* set : {"focus", "iris", "zoom", "net", "8bit", "16bit", "del", "save", "f0",
                          "f1", "f2", "f3", "f4", "f5"}) {
    for (const char* state : {"_normal", "_down"}) names.push_back(std::string("btn_") + set + state);
  }
  return names;
}

bool IsColour(const wxImage& image, int x, int y, int r, int g, int b) {
  return image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b;
}

int CountColour(const wxImage& image, int r, int g, int b) {
  int n = 0;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) n += IsColour(image, x, y, r, g, b);
  }
  return n;
}

class ControlPicturesTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    InitAllImageHandlers();
  }
  wxImage Load(const std::string& name) {
    wxImage image;
    EXPECT_TRUE(image.LoadFile(wxString::FromUTF8(Folder + "/" + name + ".tif"))) << name;
    return image;
  }
};

TEST_F(ControlPicturesTest, EveryNamedPictureIsAnEightBitColourTiff) {
  for (const std::string& name : NamedPictures()) {
    const wxImage image = Load(name);
    ASSERT_TRUE(image.IsOk()) << name;
    EXPECT_EQ(image.GetChannels(), 3) << name;
    EXPECT_EQ(image.GetBits(), 8) << name;
    EXPECT_GE(image.GetWidth(), 16) << name;
    EXPECT_GE(image.GetHeight(), 16) << name;
  }
  if (!test::HaveTool("tiffinfo")) GTEST_SKIP() << "tiffinfo missing";
  for (const char* name : {"btn_std_normal", "CheckDown", "op_l"}) {
    std::string info;
    ASSERT_EQ(test::RunCommand("tiffinfo '" + Folder + "/" + name + ".tif' 2>&1", &info), 0);
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
    EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
    EXPECT_NE(info.find("RGB color"), std::string::npos) << info;
  }
}

TEST_F(ControlPicturesTest, TransparentColourOnlyWhereTransparent) {
  // The button sets fill the whole button: nothing transparent.
  for (const std::string& name : NamedPictures()) {
    if (name.rfind("btn_", 0) != 0 && name.rfind("icon_", 0) != 0 && name != "waiting") continue;
    EXPECT_EQ(CountColour(Load(name), 0, 64, 0), 0) << name;
  }
  // The box pictures: transparent around the box, white inside it.
  for (const char* name : {"CheckNormal", "CheckDown", "RadioNormal", "RadioDown"}) {
    const wxImage image = Load(name);
    const int w = image.GetWidth(), h = image.GetHeight();
    EXPECT_TRUE(IsColour(image, 0, 0, 0, 64, 0)) << name;
    EXPECT_TRUE(IsColour(image, w - 1, h - 1, 0, 64, 0)) << name;
    EXPECT_FALSE(IsColour(image, w / 2, h / 2, 0, 64, 0)) << name;
    EXPECT_GT(CountColour(image, 255, 255, 255), 0) << name;
  }
  // Checked and selected pictures differ from the plain ones.
  EXPECT_LT(CountColour(Load("CheckDown"), 255, 255, 255),
            CountColour(Load("CheckNormal"), 255, 255, 255));
  EXPECT_LT(CountColour(Load("RadioDown"), 255, 255, 255),
            CountColour(Load("RadioNormal"), 255, 255, 255));
  // The histogram handles are read with black as their transparent colour.
  for (const char* name : {"op_l", "op_r"}) {
    const wxImage image = Load(name);
    EXPECT_TRUE(IsColour(image, 0, 0, 0, 0, 0)) << name;
    EXPECT_FALSE(IsColour(image, image.GetWidth() / 2, image.GetHeight() / 2, 0, 0, 0)) << name;
  }
}

TEST_F(ControlPicturesTest, StatesOfASetLookDifferent) {
  for (const char* set : {"std", "iris", "f3", "printer"}) {
    const wxImage normal = Load(std::string("btn_") + set + "_normal");
    const wxImage down = Load(std::string("btn_") + set + "_down");
    ASSERT_EQ(normal.GetWidth(), down.GetWidth()) << set;
    ASSERT_EQ(normal.GetHeight(), down.GetHeight()) << set;
    const int x = normal.GetWidth() / 2, y = normal.GetHeight() / 4;
    EXPECT_FALSE(IsColour(down, x, y, normal.GetRed(x, y), normal.GetGreen(x, y),
                          normal.GetBlue(x, y)))
        << set;
  }
  // Each filter slot marks its own slot.
  EXPECT_NE(test::ReadFile(Folder + "/btn_f0_normal.tif"), test::ReadFile(Folder + "/btn_f1_normal.tif"));
  // A disabled picture is grey.
  const wxImage disabled = Load("btn_std_disable");
  const int x = disabled.GetWidth() / 2, y = disabled.GetHeight() / 2;
  EXPECT_EQ(disabled.GetRed(x, y), disabled.GetGreen(x, y));
  EXPECT_EQ(disabled.GetGreen(x, y), disabled.GetBlue(x, y));
}

TEST_F(ControlPicturesTest, GeneratorDrawsTheSameBytesEveryRun) {
  ASSERT_EQ(test::RunCommand("'" + Generator + "' first"), 0);
  ASSERT_EQ(test::RunCommand("'" + Generator + "' second/nested"), 0);
  for (const std::string& name : NamedPictures()) {
    const std::string built = test::ReadFile(Folder + "/" + name + ".tif");
    ASSERT_FALSE(built.empty()) << name;
    EXPECT_EQ(test::ReadFile("first/" + name + ".tif"), built) << name;
    EXPECT_EQ(test::ReadFile("second/nested/" + name + ".tif"), built) << name;
  }
  // A folder that cannot be made is an error.
  ASSERT_TRUE(test::WriteFile("blocked", "x"));
  EXPECT_NE(test::RunCommand("'" + Generator + "' blocked/pie 2>/dev/null"), 0);
  EXPECT_NE(test::RunCommand("'" + Generator + "' 2>/dev/null"), 0);
}

}  // namespace
}  // namespace km
