/*
 * Puts the correction flow behind one call, ties the correction folder to the connected board and
 * suggests exposures from image samples. RunImageCorrection picks the steps and the exposure level
 * and passes them to ImageCorrectionRun, which sets up the algorithm object and runs it.
 * CheckCorrectionTable alters the shared CorrectionFolder that it then creates on disk. The
 * exposure helpers build on each other: Clip limits a rectangle to the image, ForEachSample walks
 * it, and the suggestion scales the exposure in use by the maximum found.
 */
#include "ui/KMImageProcess.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "KMUSBCameraSDK.h"
#include "KMUSBIOBoard.h"

namespace km {

namespace {

constexpr const char* Source = "ui/KMImageProcess.cpp";

void Message(int line, const char* text) { WriteLog(LOG_MESSAGE, Source, line, "%s", text); }

// A camera is open: its device exists and has a handle.
bool CameraOpen() {
  // The pointer is loaded once, so the null test and the handle test look at the same device.
  const CUSBInterface* device = g_pCameraDevice.load();
  return device && device->Handle();
}

}  // namespace

const char* const SerialMissingNotice = "Please confirm the serial number has been entered.";
const char* const CorrectionMissingNotice =
    "No device correction table, please perform \"Correction\" before capturing images.";
const char* const SerialCheckPath = "./correction/SerialNo.txt";

bool ImageCorrectionRun(const wxImage& source, wxImage& output, ProcessFlowMode mode,
                        CaptureInfo info) {
  Message(__LINE__, "Image Correction correction start");
  ImageProcessAlgo algo;
  algo.SetSrcImage(source);
  Message(__LINE__, "Set Src Image");
  algo.SetProcessFlowMode(mode);
  Message(__LINE__, "Set Src Image");
  algo.SetCaptureInfo(info);
  Message(__LINE__, "Set Capture Info");
  if (algo.iProcessFlow(output) == FLOW_OK) {
    Message(__LINE__, "iProcessFlow Success");
    return true;
  }
  Message(__LINE__, "iProcessFlow fail");
  return false;
}

bool RunImageCorrection(const wxImage& source, wxImage& output, bool correct) {
  ProcessFlowMode mode;
  if (correct) mode.Add(FLOW_DARK_SUBTRACTION | FLOW_NOISE_REDUCTION);
  CaptureInfo info;
  info.level = g_iExposureLevel.load();
  return ImageCorrectionRun(source, output, mode, info);
}

// The serial is appended to the shared folder itself, so a second call would nest one serial
// folder inside another.
bool CheckCorrectionTable(const CorrectionNotice& notice) {
  wxString serial;
  KMUSBIOBoard::GetSerialNo(serial);
  const bool tell = notice && CameraOpen();
  // An empty serial does not end the check; the notice about the missing table can still follow
  // this one.
  if (serial.empty() && tell) notice(SerialMissingNotice);

  // The serial comes from the board: one path component, whatever it holds.
  wxString& folder = CorrectionFolder();
  folder = folder + "/" + SafePathComponent(serial);
  MakeFolderPath(folder, 0777);

  FILE* file = fopen(SerialCheckPath, "rb");
  if (!file) {
    if (tell) notice(CorrectionMissingNotice);
    return true;
  }
  char line[128];
  memset(line, 0, sizeof line);
  // fgets keeps a line feed and the comparison below is exact, so the file matches only if no line
  // end follows the serial. An empty file reads as an empty text.
  if (!fgets(line, sizeof line, file)) line[0] = 0;
  fclose(file);
  if (wxString::FromUTF8(line) == serial) return false;
  if (tell) notice(CorrectionMissingNotice);
  return true;
}

bool ImageProcessAvailable() { return true; }

int32_t ImageProcessLimit() { return 10000; }

bool DetachSamples(ImageSamples& record) {
  record.samples = nullptr;
  return true;
}

namespace {

// The part of the rectangle inside a one-channel 8- or 16-bit image.
struct Clipped {
  // x1 and y1 lie one past the last pixel, so a plain difference gives the number of columns or
  // rows.
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int64_t Count() const { return (x1 - x0) * (y1 - y0); }
};

// The part outside is cut off, not shifted in: x -10 with width 50 leaves columns 0 to 39. The
// sums are made in 64 bits so that a huge rectangle cannot overflow. True promises at least one
// pixel, which the mean's division relies on.
bool Clip(const wxImage& image, const SampleRect& rect, Clipped& clip) {
  if (!image.IsOk() || image.GetChannels() != 1 || (image.GetBits() != 8 && image.GetBits() != 16))
    return false;
  clip.x0 = std::max<int64_t>(rect.x, 0);
  clip.y0 = std::max<int64_t>(rect.y, 0);
  clip.x1 = std::min<int64_t>(int64_t(rect.x) + rect.width, image.GetWidth());
  clip.y1 = std::min<int64_t>(int64_t(rect.y) + rect.height, image.GetHeight());
  return clip.x1 > clip.x0 && clip.y1 > clip.y0;
}

// Sample must match the image's depth, since the data is read through it. Rows are taken to follow
// one another without padding.
template <typename Sample, typename Visit>
void ForEachSample(const wxImage& image, const Clipped& clip, Visit visit) {
  const Sample* samples = reinterpret_cast<const Sample*>(image.GetData());
  const int64_t width = image.GetWidth();
  for (int64_t y = clip.y0; y < clip.y1; ++y)
    for (int64_t x = clip.x0; x < clip.x1; ++x) visit(samples[x + width * y]);
}

}  // namespace

int32_t RectMaxClipped(const wxImage& image, const SampleRect& rect) {
  Clipped clip;
  if (!Clip(image, rect, clip)) return 0;
  int32_t largest = 0;
  const auto visit = [&](int32_t v) { largest = std::max(largest, v); };
  if (image.GetBits() == 8)
    ForEachSample<uint8_t>(image, clip, visit);
  else
    ForEachSample<uint16_t>(image, clip, visit);
  return largest;
}

int32_t RectMeanClipped(const wxImage& image, const SampleRect& rect) {
  Clipped clip;
  if (!Clip(image, rect, clip)) return 0;
  const int64_t count = clip.Count();
  if (image.GetBits() == 8) {
    // Wide enough for any image (a 32-bit sum would wrap past 16.8 million
    // pixels).
    uint64_t sum = 0;
    ForEachSample<uint8_t>(image, clip, [&](uint32_t v) { sum += v; });
    return int32_t(sum / uint64_t(count));
  }
  // A 32-bit sum that sheds 4,000,000,000 each time it passes it.
  constexpr uint32_t Wrap = 4000000000u;
  uint32_t sum = 0;
  uint32_t wraps = 0;
  // The sum is at most 4,000,000,000 before an addition, so adding up to 65,535 still fits in 32
  // bits. 70,000 samples of 60,000 end with one wrap and a sum of 200,000,000; both parts divided
  // by 70,000 add up to 60,000.
  ForEachSample<uint16_t>(image, clip, [&](uint32_t v) {
    sum += v;
    if (sum > Wrap) {
      sum -= Wrap;
      ++wraps;
    }
  });
  return int32_t(double(Wrap) / double(count) * wraps + double(sum) / double(count));
}

int32_t SuggestExposureIndexBinned(const wxImage& image, const SampleRect& rect,
                                   int32_t targetIndex, int32_t exposureIndex, int32_t binningNow,
                                   int32_t binningToUse) {
  const int32_t largest = RectMaxClipped(image, rect);
  const float seconds = ExposureIndexToSeconds(exposureIndex);
  const float target = TargetFraction(targetIndex);
  const float fullScale = image.IsOk() && image.GetBits() == 8 ? 255.0f : 65535.0f;
  // Assumes that the samples grow in step with the exposure. With a target of 0.8, 2 seconds in
  // use and a 16-bit maximum of 13107, the result is 0.8 x 2 x 65535 / 13107 = 8 seconds.
  const float wanted = target * seconds * fullScale;
  // A maximum of 0 makes the exposure infinite (NaN when nothing is wanted).
  float exposure =
      largest > 0 ? wanted / float(largest) : wanted * std::numeric_limits<float>::infinity();
  // Going from 1 sample per pixel to 4 needs a quarter of the exposure for the same level.
  exposure *= float(BinningSampleCount(binningNow)) / float(BinningSampleCount(binningToUse));
  return ExposureSecondsToIndex(exposure);
}

int32_t SuggestExposureIndex(const wxImage& image, const SampleRect& rect, int32_t targetIndex,
                             int32_t exposureIndex) {
  // Naming the same mode twice makes the binning ratio 1, so it drops out.
  return SuggestExposureIndexBinned(image, rect, targetIndex, exposureIndex, 0, 0);
}

}  // namespace km
