// Writes the pictures the camera interface serves without a camera:
//   make_emu_pictures <runtime folder>
// gives <runtime folder>/emu/zoom%02d_focus%02d.jpg for zoom steps 0 to 22
// and focus positions 0 to 24 (one-channel 684 x 480 JPEG pictures of the
// test chart, sharpest at each zoom step's best focus), and the fallback
// pictures of a failed camera read, <runtime folder>/res/pie/Capture.tif
// (2736 x 1920, 16 bits) and Preview.tif (684 x 480, 8 bits). The output
// depends on the chart alone.
#include <cstdio>
#include <string>
#include <vector>

#include <wx/init.h>

#include "KMDefine.h"
#include "KMFrameGeometry.h"
#include "image/image.h"
#include "image/imageinit.h"
#include "sim/SimulatedChart.h"

namespace {

constexpr int JpegQuality = 92;

bool Fail(const std::string& message) {
  fprintf(stderr, "make_emu_pictures: %s\n", message.c_str());
  return false;
}

// A one-channel picture of the chart's reflectance, scaled by num / den.
bool MakePicture(int width, int height, int bits, int zoom, int focus, int num, int den,
                 km::wxImage& picture) {
  std::vector<uint16_t> chart;
  km::chart::Render(width, height, zoom, focus, chart);
  if (!picture.Create(width, height, false, 1, bits)) return false;
  unsigned char* out = picture.GetData();
  for (size_t i = 0; i < chart.size(); ++i) {
    const uint32_t v = uint32_t(chart[i]) * uint32_t(num) / uint32_t(den);
    if (bits == 8) {
      out[i] = static_cast<unsigned char>(v >> 8);
    } else {
      out[2 * i] = static_cast<unsigned char>(v);
      out[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
  }
  return true;
}

bool Save(const km::wxImage& picture, const std::string& path) {
  if (!picture.SaveFile(wxString::FromUTF8(path))) return Fail("cannot write " + path);
  return true;
}

bool WriteAll(const std::string& root) {
  const std::string emu = root + "/emu";
  const std::string pie = root + "/res/pie";
  if (!km::MakeFolderPath(wxString::FromUTF8(emu), 0777) ||
      !km::MakeFolderPath(wxString::FromUTF8(pie), 0777)) {
    return Fail("cannot make the folders below " + root);
  }
  km::wxImage picture;
  picture.SetOption("quality", JpegQuality);
  for (int zoom = 0; zoom < km::chart::ZoomSteps; ++zoom) {
    for (int focus = 0; focus < km::chart::FocusSteps; ++focus) {
      if (!MakePicture(km::PreviewWidth, km::PreviewHeight, 8, zoom, focus, 1, 1, picture)) {
        return Fail("no memory for a picture");
      }
      char name[64];
      snprintf(name, sizeof name, "/zoom%02d_focus%02d.jpg", zoom, focus);
      if (!Save(picture, emu + name)) return false;
    }
  }
  // The fallback pictures: the chart in focus at zoom 0, at half brightness.
  const int focus = km::chart::BestFocus(0);
  km::wxImage capture, preview;
  if (!MakePicture(km::SensorWidth, km::SensorHeight, 16, 0, focus, 1, 2, capture) ||
      !MakePicture(km::PreviewWidth, km::PreviewHeight, 8, 0, focus, 1, 2, preview)) {
    return Fail("no memory for a fallback picture");
  }
  return Save(capture, pie + "/Capture.tif") && Save(preview, pie + "/Preview.tif");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_emu_pictures <runtime folder>\n");
    return 2;
  }
  wxInitializer initializer;
  if (!initializer.IsOk()) {
    Fail("the toolkit cannot be initialised");
    return 1;
  }
  km::InitAllImageHandlers();
  return WriteAll(argv[1]) ? 0 : 1;
}
