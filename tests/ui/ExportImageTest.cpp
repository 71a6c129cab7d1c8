// The export's preparation of each capture and the files it leaves: every
// save type with and without stamp and annotations read back by outside
// tools, the trailer, the 8 significant bits of stamped 16-bit files, where
// the stamp and an annotation change pixels, the levels of the review
// screen against the full range, the zoom cut, names, skipped captures.
#include "ui/KMExportImage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "KMDefine.h"
#include "KMCameraIF.h"
#include "KMGlobals.h"
#include "data/KMImageTrailer.h"
#include "image/image.h"
#include "ui/KMShellValues.h"
#include "ui/LibraryTestSupport.h"

namespace km {
namespace {

using test::FileExists;
using test::ReadFile;

constexpr int W = 800;
constexpr int H = 600;

std::string Tool(const std::string& command) {
  std::string out;
  EXPECT_EQ(test::RunCommand(command + " 2>&1", &out), 0) << command << ": " << out;
  return out;
}

// The bounding box of the pixels that differ between two 8-bit or 16-bit
// one-channel images of one size; empty when none differs.
wxRect Changed(const wxImage& a, const wxImage& b) {
  int left = a.GetWidth(), top = a.GetHeight(), right = -1, bottom = -1;
  const int bytes = a.GetBits() / 8;
  for (int y = 0; y < a.GetHeight(); ++y) {
    for (int x = 0; x < a.GetWidth(); ++x) {
      const size_t at = (size_t(y) * a.GetWidth() + x) * bytes;
      if (memcmp(a.GetData() + at, b.GetData() + at, bytes) == 0) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? wxRect() : wxRect(wxPoint(left, top), wxPoint(right, bottom));
}

uint16_t Sample16(const wxImage& image, int x, int y) {
  return reinterpret_cast<const uint16_t*>(image.GetData())[size_t(y) * image.GetWidth() + x];
}

class ExportImageTest : public test::LibraryTest {
 protected:
  // Exports the selected records with the settings of the moment, the
  // text drawn here on the main thread.
  int Export(bool fromImageScreen) {
    KMExportRun run(KMExportSettings::Current(fromImageScreen), DrawTextStamp);
    KMProgress progress{0};
    return run.Run(progress);
  }
  static KMCaptureRecord* AddLarge(uint16_t number, uint16_t sample = 0, const char* name = nullptr) {
    test::CaptureFiles files;
    files.width = W;
    files.height = H;
    files.sample = sample;
    files.preview = false;
    KMCaptureRecord* record = test::AddCapture(2024, 3, 5, number, files, name);
    record->selected = 1;
    return record;
  }
  static wxImage LoadExported(const std::string& file) {
    wxImage image;
    EXPECT_TRUE(image.LoadFile(wxString::FromUTF8(test::ExportPath(file)))) << file;
    return image;
  }
  static void ExpectTrailer(const std::string& file, const KMCaptureRecord& record) {
    const std::string bytes = ReadFile(test::ExportPath(file));
    ASSERT_GT(bytes.size(), ImageTrailerSize);
    const ImageTrailer trailer = MakeImageTrailer(record);
    EXPECT_EQ(bytes.substr(bytes.size() - ImageTrailerSize), std::string(trailer.data(), trailer.size())) << file;
  }
};

TEST_F(ExportImageTest, EverySaveTypeWithStampAndAnnotationsIsARealFileWithItsTrailer) {
  ASSERT_TRUE(test::HaveTool("tiffinfo") && test::HaveTool("identify"));
  const struct {
    int saveType;
    const char* extension;
    const char* format;
    int depth;
  } types[] = {{0, ".tif", "TIFF", 16}, {1, ".tif", "TIFF", 8}, {2, ".jpg", "JPEG", 8}, {3, ".bmp", "BMP3", 8}};
  for (const auto& t : types) {
    for (const bool stamp : {false, true}) {
      for (const bool annotate : {false, true}) {
        SCOPED_TRACE(FormatCLocale("type %d, stamp %d, annotation %d", t.saveType, stamp, annotate));
        RemoveFolderTree(UsbExportFolder(), true);
        KMImageStore::ClearForTesting();
        const KMCaptureRecord record = *AddLarge(1);
        g_iSaveType.store(t.saveType);
        g_bInfo.store(stamp);
        KMState::ClearAnnotations();
        if (annotate) {
          AnnotationTexts()[4] = "Lane 1\nmarker";
          AnnotationPositions()[4] = wxPoint(100, 50);
        }
        ASSERT_EQ(Export(false), 1);
        const std::string file = "20240305001H" + std::string(t.extension);
        ASSERT_TRUE(FileExists(test::ExportPath(file)));
        ExpectTrailer(file, record);
        // Without the trailer the file is a clean image of its format.
        const std::string bytes = ReadFile(test::ExportPath(file));
        const std::string head = std::string("head") + t.extension;
        ASSERT_TRUE(test::WriteFile(head, bytes.substr(0, bytes.size() - ImageTrailerSize)));
        EXPECT_EQ(Tool("identify -format '%m %wx%h %z' " + head), FormatCLocale("%s %dx%d %d", t.format, W, H, t.depth));
        if (t.saveType > 1) continue;
        const std::string info = Tool("tiffinfo " + head);
        EXPECT_NE(info.find("Samples/Pixel: 1"), std::string::npos) << info;
        EXPECT_NE(info.find(FormatCLocale("Bits/Sample: %d", t.depth)), std::string::npos) << info;
        if (t.saveType != 0) continue;
        // A stamped or annotated 16-bit file keeps 8 significant bits.
        const wxImage back = LoadExported(file);
        ASSERT_EQ(back.GetBits(), 16);
        bool allMultiples = true;
        for (int i = 0; i < W * H; ++i) allMultiples &= (reinterpret_cast<const uint16_t*>(back.GetData())[i] & 0xFF) == 0;
        EXPECT_EQ(allMultiples, stamp || annotate);
      }
    }
  }
}

TEST_F(ExportImageTest, TheStampAndAnAnnotationChangePixelsOnlyWhereTheyStand) {
  g_iSaveType.store(1);
  AddLarge(1, 0x8080);
  ASSERT_EQ(Export(false), 1);
  const wxImage plain = LoadExported("20240305001H.tif");
  ASSERT_EQ(plain.GetBits(), 8);

  KMImageStore::ClearForTesting();
  AddLarge(1, 0x8080);
  g_bInfo.store(true);
  ASSERT_EQ(Export(false), 1);
  const wxImage stamped = LoadExported("20240305001H_1.tif");
  // The block ends 25 pixels left of the right edge and 60 above the bottom
  // one; it is one line of 25-point text high and holds white and black.
  const wxRect block = Changed(plain, stamped);
  ASSERT_FALSE(block.IsEmpty());
  EXPECT_EQ(block.GetRight(), W - 25 - 1);
  EXPECT_LT(block.GetBottom(), H - 60);
  EXPECT_GT(block.GetLeft(), W / 4);
  EXPECT_GT(block.GetTop(), H - 60 - 60);
  EXPECT_EQ(stamped.GetData()[size_t(block.GetTop()) * W + block.GetLeft()], 255);

  // An annotation starts at its display point scaled from 712 x 500.
  KMImageStore::ClearForTesting();
  AddLarge(1, 0x8080);
  g_bInfo.store(false);
  AnnotationTexts()[0] = "A";
  AnnotationPositions()[0] = wxPoint(100, 50);
  ASSERT_EQ(Export(false), 1);
  const wxRect mark = Changed(plain, LoadExported("20240305001H_2.tif"));
  EXPECT_EQ(mark.GetTopLeft(), wxPoint(100 * W / 712, 50 * H / 500));
  EXPECT_LT(mark.GetRight(), 100 * W / 712 + 60);
}

TEST_F(ExportImageTest, TheReviewScreenExportsItsLevelsTheThumbnailScreenTheFullRange) {
  g_iSaveType.store(0);
  for (const bool fromImageScreen : {true, false}) {
    KMImageStore::ClearForTesting();
    RemoveFolderTree(UsbExportFolder(), true);
    KMCaptureRecord* record = AddLarge(1, 0x6000);  // 0.375 of full scale
    record->invert = true;
    record->ctmin = 0.25f;
    record->ctmax = 0.75f;
    ASSERT_EQ(Export(fromImageScreen), 1);
    const wxImage back = LoadExported("20240305001H.tif");
    // (0.375 - 0.25) / 0.5 = 0.25, inverted 0.75; the full range keeps the
    // sample.
    const int expected = fromImageScreen ? 49151 : 0x6000;
    EXPECT_NEAR(Sample16(back, 10, 10), expected, 2) << fromImageScreen;
  }
}

TEST_F(ExportImageTest, TheZoomCutsThePartShownOnTheReviewScreen) {
  g_iSaveType.store(0);
  const wxRect expected(112, 56, 615, 432);  // factor 1.3, origin (100, 50), scale 800 / 712
  EXPECT_EQ(ExportZoomCut(W, H, 1.3f, wxPoint(100, 50)), expected);
  // Limited into the image.
  EXPECT_EQ(ExportZoomCut(W, H, 1.3f, wxPoint(700, 490)), wxRect(W - 615, H - 432, 615, 432));
  EXPECT_EQ(ExportZoomCut(100, 50, 1.3f, wxPoint(-5, -5)), wxRect(0, 0, 76, 50));

  AddLarge(1);  // a ramp: every pixel tells where it came from
  g_fDigitalZoomFactor.store(1.3f);
  g_iZoomOriginX.store(100);
  g_iZoomOriginY.store(50);
  ASSERT_EQ(Export(false), 1);
  const wxImage back = LoadExported("20240305001H.tif");
  ASSERT_EQ(back.GetWidth(), expected.width);
  ASSERT_EQ(back.GetHeight(), expected.height);
  wxImage capture;
  ASSERT_TRUE(capture.LoadFile("./storage/sd/data/20240305001.tif"));
  for (const wxPoint p : {wxPoint(0, 0), wxPoint(614, 431), wxPoint(300, 7)})
    EXPECT_NEAR(Sample16(back, p.x, p.y), Sample16(capture, expected.x + p.x, expected.y + p.y), 1);
}

TEST_F(ExportImageTest, NamesSuffixesAndSkippedCaptures) {
  g_iSaveType.store(1);
  AddLarge(5, 0, "twin");
  AddLarge(4, 0, "twin");      // renamed to the name of another record
  KMCaptureRecord* missing = AddLarge(3, 0, "gone");
  AddLarge(2, 0, "../x");
  AddLarge(1, 0, "taken");
  ASSERT_EQ(unlink(std::string(missing->GetFileStem().utf8_str()).append(".tif").c_str()), 0);
  ASSERT_TRUE(test::WriteFile(test::ExportPath("twin.tif"), "someone else's"));
  ASSERT_TRUE(test::WriteFile(test::ExportPath("twin_1.tif"), "someone else's"));
  ASSERT_TRUE(test::WriteFile(test::ExportPath("taken.tif"), "someone else's"));

  EXPECT_EQ(Export(false), 4);
  // The first record of the run numbers from 1, later ones from 0.
  EXPECT_TRUE(FileExists(test::ExportPath("twin_2.tif")));
  EXPECT_TRUE(FileExists(test::ExportPath("twin_0.tif")));
  EXPECT_TRUE(FileExists(test::ExportPath("taken_0.tif")));
  EXPECT_EQ(ReadFile(test::ExportPath("twin.tif")), "someone else's");
  EXPECT_FALSE(FileExists(test::ExportPath("gone.tif")));
  // "../x" stays inside the export folder.
  EXPECT_TRUE(FileExists(test::ExportPath("_._x.tif")));
  EXPECT_FALSE(FileExists("./storage/usb/x.tif"));
  EXPECT_EQ(test::SelectedCount(), 0);
}

TEST(Expand8To16Test, EverySampleTimes256) {
  wxImage eight;
  ASSERT_TRUE(eight.Create(3, 1, false, 1, 8));
  const unsigned char in[] = {0, 1, 255};
  memcpy(eight.GetData(), in, 3);
  wxImage sixteen;
  ASSERT_TRUE(Expand8To16(eight, sixteen));
  ASSERT_EQ(sixteen.GetBits(), 16);
  EXPECT_EQ(Sample16(sixteen, 0, 0), 0);
  EXPECT_EQ(Sample16(sixteen, 1, 0), 256);
  EXPECT_EQ(Sample16(sixteen, 2, 0), 65280);
  wxImage rgb;
  ASSERT_TRUE(rgb.Create(3, 1, true, 3, 8));
  EXPECT_FALSE(Expand8To16(rgb, sixteen));
}

}  // namespace
}  // namespace km
