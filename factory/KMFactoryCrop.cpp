/*
 * Turns the "Crop" elements of the factory settings into records and scores them against preview
 * frames. Both loaders parse a document and hand it to ReadCrops, which drops regions outside the
 * preview and maps the rest onto the view; a failed parse ends in an empty list. Scoring later
 * rewrites only the sharpness, never a rectangle.
 */
#include "factory/KMFactoryCrop.h"

#include "KMFrameGeometry.h"
#include "KMXml.h"
#include "alg/LensCorrection.h"

namespace km {

namespace {

CropList ReadCrops(const KMXml& document, int viewWidth, int viewHeight) {
  CropList crops;
  KMXmlNode camAlign = document.GetRoot().GetChild("CamAlign", false);
  KMXmlNodeList elements;
  camAlign.FindChildren("Crop", elements);
  for (const KMXmlNode& element : elements) {
    const int x = element.GetInt("x", 0);
    const int y = element.GetInt("y", 0);
    const int w = element.GetInt("w", 0);
    const int h = element.GetInt("h", 0);
    // The defaults of 0 matter here: a missing "w" or "h" fails the check, while a missing "x" or
    // "y" means the left or top edge.
    if (!IsCropInsidePreview(x, y, w, h)) continue;
    CropRecord crop;
    crop.cropX = x;
    crop.cropY = y;
    crop.cropW = w;
    crop.cropH = h;
    MapCropToView(crop, viewWidth, viewHeight);
    crops.push_back(crop);
  }
  return crops;
}

}  // namespace

wxString FactorySettingPath() {
  return wxString::Format("%s/%s", FactorySettingFolder, FactorySettingName);
}

// Written by hand because std::atomic cannot be copied, and a vector needs copyable records to
// grow.
CropRecord::CropRecord(const CropRecord& other)
    : cropX(other.cropX),
      cropY(other.cropY),
      cropW(other.cropW),
      cropH(other.cropH),
      viewX(other.viewX),
      viewY(other.viewY),
      viewW(other.viewW),
      viewH(other.viewH),
      sharpness(other.sharpness.load()) {}

CropRecord& CropRecord::operator=(const CropRecord& other) {
  cropX = other.cropX;
  cropY = other.cropY;
  cropW = other.cropW;
  cropH = other.cropH;
  viewX = other.viewX;
  viewY = other.viewY;
  viewW = other.viewW;
  viewH = other.viewH;
  sharpness.store(other.sharpness.load());
  return *this;
}

bool IsCropInsidePreview(int64_t x, int64_t y, int64_t w, int64_t h) {
  // Every operand is a 32-bit value held in 64 bits: the sums cannot
  // overflow.
  if (x < 0 || y < 0 || w <= 0 || h <= 0) return false;
  // The last pixel counts, not the edge after it: x 600 with w 84 ends at 683 and passes, w 85
  // ends at 684 and fails.
  return x + w - 1 < PreviewWidth && y + h - 1 < PreviewHeight;
}

void MapCropToView(CropRecord& crop, int viewWidth, int viewHeight) {
  // The division must be in floating point, as integers would give 0 for any x inside the frame.
  // On a view 1024 wide, x 171 gives 0.25 * 1024 = 256.
  crop.viewX = int32_t(double(crop.cropX) / PreviewWidth * viewWidth);
  crop.viewW = int32_t(double(crop.cropW) / PreviewWidth * viewWidth);
  crop.viewY = int32_t(double(crop.cropY) / PreviewHeight * viewHeight);
  crop.viewH = int32_t(double(crop.cropH) / PreviewHeight * viewHeight);
}

CropList ParseCropList(const char* bytes, size_t length, int viewWidth, int viewHeight) {
  KMXml document;
  if (!document.ParseBytes(bytes, length)) return {};
  return ReadCrops(document, viewWidth, viewHeight);
}

CropList LoadCropList(const wxString& path, int viewWidth, int viewHeight) {
  KMXml document;
  if (!document.Load(path)) return {};
  return ReadCrops(document, viewWidth, viewHeight);
}

void MeasureCropSharpness(const wxImage& frame, CropList& crops) {
  for (CropRecord& crop : crops) {
    crop.sharpness.store(SharpnessScore(frame, crop.cropX, crop.cropY, crop.cropW, crop.cropH));
  }
}

}  // namespace km
