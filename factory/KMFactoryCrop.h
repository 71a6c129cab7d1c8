// The camera alignment regions of the factory settings file
// "./storage/app/factory_setting.xml": each "Crop" element under the first
// "CamAlign" element of the root, with its integer attributes "x", "y", "w"
// and "h" in preview-frame pixels (a missing one reads as 0). A region is
// kept only when it lies wholly inside the 684 x 480 preview frame; it is
// then also mapped onto the live view. The system never writes the file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "image/image.h"

namespace km {

// The folder and the file name of the factory settings.
constexpr const char FactorySettingFolder[] = "./storage/app";
constexpr const char FactorySettingName[] = "factory_setting.xml";
// "%s/factory_setting.xml" in FactorySettingFolder.
wxString FactorySettingPath();

// One alignment region: the rectangle in preview-frame pixels, the same in
// live-view pixels, and the latest sharpness of the region in the preview.
// The live view's worker writes the sharpness while the main thread draws
// it: one atomic word.
struct CropRecord {
  int32_t cropX = 0, cropY = 0, cropW = 0, cropH = 0;
  int32_t viewX = 0, viewY = 0, viewW = 0, viewH = 0;
  std::atomic<float> sharpness{0.0f};

  CropRecord() = default;
  CropRecord(const CropRecord& other);
  CropRecord& operator=(const CropRecord& other);
};
using CropList = std::vector<CropRecord>;

// True when the region lies inside the preview frame: x and y at least 0,
// w and h above 0, x + w - 1 below 684 and y + h - 1 below 480. No sum is
// formed that could overflow, whatever the values.
bool IsCropInsidePreview(int64_t x, int64_t y, int64_t w, int64_t h);

// The view rectangle of an accepted region on a view of that size: each of
// x, w (over 684) and y, h (over 480) scaled in floating point and truncated.
void MapCropToView(CropRecord& crop, int viewWidth, int viewHeight);

// The regions of a loaded settings document, in document order (an empty
// list when the document has no "CamAlign"). The bytes variant parses
// first; unparsable bytes give no regions.
CropList ParseCropList(const char* bytes, size_t length, int viewWidth, int viewHeight);
// The regions of the settings file; no file, or one that cannot be read,
// gives no regions. Nothing is logged for skipped regions.
CropList LoadCropList(const wxString& path, int viewWidth, int viewHeight);

// Stores the sharpness score of each region of a preview frame (8 bits,
// 684 x 480) into its record, in list order; -1 for a frame of another
// depth.
void MeasureCropSharpness(const wxImage& frame, CropList& crops);

}  // namespace km
