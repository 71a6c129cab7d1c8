#include "KMCameraIF.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "KMClock.h"
#include "KMDefine.h"
#include "KMFrameGeometry.h"
#include "KMLog.h"
#include "KMThread.h"
#include "KMUSBCameraSDK.h"
#include "KMUSBIOBoard.h"
#include "KMUSBIOBoardSDK.h"
#include "alg/LensCorrection.h"
#include "data/KMState.h"
#include "ui/KMShellValues.h"

namespace km {

std::atomic<bool> g_bCameraAbort{false};
std::atomic<bool> g_bExposureHold{false};
std::atomic<int32_t> g_iCurFocus{0};
std::atomic<int32_t> g_iCurIris{0};
std::atomic<int32_t> g_iCurZoom{0};
std::atomic<int32_t> g_iCurExposure{0};
std::atomic<int32_t> g_iFocusMax{24};
std::atomic<int32_t> g_iIrisMax{19};
std::atomic<int32_t> g_iZoomMax{22};
std::atomic<float> g_fCameraFWVersion{0.0f};
std::atomic<float> g_fCameraMCUVersion{0.0f};
std::atomic<int32_t> g_iCameraFPGAVersion{0};
std::atomic<uint8_t> g_ucCameraHardwareID{0};
std::atomic<uint8_t> g_ucCameraModelID{0};
wxString g_strCameraSDKVersion("0.0.0.0");
std::atomic<int32_t> g_iReadFrameMode{1};

std::atomic<int32_t> g_iFrameWidth{0};
std::atomic<int32_t> g_iFrameHeight{0};
std::atomic<float> g_fCaptureScale{0.0f};
std::atomic<float> g_fDigitalZoomFactor{0.0f};
std::atomic<int32_t> g_iZoomCropWidth{0};
std::atomic<int32_t> g_iZoomCropHeight{0};

// Built on first use and never destroyed: threads that grab late in the
// shutdown still find them.
wxMutex& CameraMutex() {
  static RecursiveMutex* mutex = new RecursiveMutex;
  return *mutex;
}

wxImage& CameraFrameImage() {
  static wxImage* image = new wxImage;
  return *image;
}

wxImage& CameraSaveImage() {
  static wxImage* image = new wxImage;
  return *image;
}

wxImage& CameraEmulationImage() {
  static wxImage* image = new wxImage;
  return *image;
}

namespace KMCameraIF {

namespace {

constexpr const char* Source = "KMCameraIF";
constexpr const char* SdkVersion = "1.0.0.1";
// The gain the camera runs at.
constexpr float CameraGain = 5.0f;
// Pause between two polls of the frame status.
constexpr uint32_t PollMs = 100;
// Pause before the camera is opened again after a transport failure.
constexpr uint32_t ReopenMs = 1000;
// Noise floor: samples below these become 0.
constexpr uint16_t CaptureFloor = 400;
constexpr unsigned char PreviewFloor = 3;
// Scale of a resized capture, high and standard resolution.
constexpr double ScaleHigh = 1.07;
constexpr double ScaleStandard = 0.535;
// Bytes of firmware the camera programs per second.
constexpr uint32_t FirmwareBytesPerSecond = 5120;

// Callers hold CameraMutex.
bool CameraOpen() {
  const CUSBInterface* device = g_pCameraDevice.load();
  return device && device->Handle();
}

int RawFrameBytes(int wanted) {
  return wanted == CameraWire::ModeFull ? CameraWire::FullFrameBytes : CameraWire::PreviewFrameBytes;
}

// After a transport failure: the camera is closed and opened again; a camera
// that was away may have lost its settings, so the mode, the exposure and
// the gain are sent again. When it does not open, later grabs emulate.
void Reopen() {
  KMUSBCameraSDK::Exit();
  SleepMs(ReopenMs);
  if (KMUSBCameraSDK::Init() != KMUSBCameraSDK::CAM_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "camera lost; frames are emulated from now on");
    return;
  }
  KMUSBCameraSDK::SetImageMode(g_iReadFrameMode.load() != 0 ? 1 : 0, 0, 0, 0);
  const int exposure = g_iCurExposure.load();
  if (exposure > 0) ApplyExposure(exposure);
  KMUSBCameraSDK::SetGain(CameraGain);
  WriteLog(LOG_MESSAGE, Source, __LINE__, "camera opened again; mode, exposure and gain sent again");
}

// The picture as one channel of its own depth; false for a picture that is
// neither grey nor colour.
bool MakeGrey(wxImage& picture) {
  if (picture.GetChannels() == 1) return true;
  if (picture.GetChannels() != 3) return false;
  wxImage grey;
  picture.ConvertToGrey(grey);
  if (!grey.IsOk()) return false;
  picture = grey;
  return true;
}

// Loads a picture and fits it to the frame: one channel, the frame's size
// and depth. False (the frame unchanged) when it cannot be loaded or fitted.
bool LoadPicture(const wxString& path, wxImage& picture) {
  if (!picture.LoadFile(path, wxBITMAP_TYPE_ANY, -1)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "picture %s cannot be loaded", path.utf8_str().data());
    return false;
  }
  if (!MakeGrey(picture)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "picture %s has %d channels; refused", path.utf8_str().data(),
             picture.GetChannels());
    return false;
  }
  return true;
}

bool FitPicture(const wxImage& picture, wxImage& frame, int width, int height, int bits) {
  if (frame.ResampleNearest(picture, width, height, bits)) return true;
  WriteLog(LOG_ERROR, Source, __LINE__, "picture of %dx%d at %d bits cannot be fitted to the frame",
           picture.GetWidth(), picture.GetHeight(), picture.GetBits());
  return false;
}

// The fallback of a preview whose camera read failed.
bool LoadFallback(wxImage& frame, int width, int height, int bits) {
  const wxString path = wxString::Format("%s/", FallbackFolder) + "Preview.tif";
  wxImage picture;
  return LoadPicture(path, picture) && FitPicture(picture, frame, width, height, bits);
}

// Every sample v becomes v x factor, truncated and held within the depth.
void Brighten(wxImage& picture, float factor) {
  const size_t n = size_t(picture.GetWidth()) * size_t(picture.GetHeight());
  if (picture.GetBits() == 8) {
    unsigned char table[256];
    for (int v = 0; v < 256; ++v) {
      const float scaled = float(v) * factor;
      table[v] = static_cast<unsigned char>(scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : int(scaled));
    }
    unsigned char* p = picture.GetData();
    for (size_t i = 0; i < n; ++i) p[i] = table[p[i]];
    return;
  }
  uint16_t* p = reinterpret_cast<uint16_t*>(picture.GetData());
  for (size_t i = 0; i < n; ++i) {
    const float scaled = float(p[i]) * factor;
    p[i] = static_cast<uint16_t>(scaled <= 0.0f ? 0 : scaled >= 65535.0f ? 65535 : int(scaled));
  }
}

// The frame made from the emulation picture of the current zoom and focus,
// after the current exposure has passed.
bool Emulate(wxImage& frame, int width, int height, int bits) {
  const uint32_t begin = GetTickMs();
  const uint32_t exposure = uint32_t(std::max(g_iCurExposure.load(), 0));
  while (GetTickMs() - begin <= exposure) {
    if (g_bCameraAbort.load()) return false;
    SleepMs(1);
  }
  if (g_bCameraAbort.load()) return false;
  char name[64];
  snprintf(name, sizeof name, "%s/zoom%02d_focus%02d.jpg", EmulationFolder, int(g_iCurZoom.load()),
           int(g_iCurFocus.load()));
  wxImage& picture = CameraEmulationImage();
  if (!LoadPicture(wxString::FromUTF8(name), picture)) return false;
  const int irisMax = g_iIrisMax.load();
  const float aperture = irisMax > 0 ? float(g_iCurIris.load()) / float(irisMax) : 0.0f;
  Brighten(picture, 2.0f * aperture + 0.2f);
  return FitPicture(picture, frame, width, height, bits);
}

void ApplyNoiseFloor(wxImage& frame, bool capture) {
  const size_t n = size_t(frame.GetWidth()) * size_t(frame.GetHeight());
  if (capture) {
    uint16_t* p = reinterpret_cast<uint16_t*>(frame.GetData());
    for (size_t i = 0; i < n; ++i) p[i] = p[i] < CaptureFloor ? 0 : p[i];
  } else {
    unsigned char* p = frame.GetData();
    for (size_t i = 0; i < n; ++i) p[i] = p[i] < PreviewFloor ? 0 : p[i];
  }
}

bool CopyImage(const wxImage& from, wxImage& to) {
  if (!to.Create(from.GetWidth(), from.GetHeight(), false, from.GetChannels(), from.GetBits())) {
    WriteLog(LOG_ERROR, Source, __LINE__, "no memory for a copy of the frame");
    return false;
  }
  memcpy(to.GetData(), from.GetData(), size_t(from.GetDataSize()));
  return true;
}

// The lens setters' steps: nothing when unchanged, else the abort raised,
// the lock taken, the position held at the maximum and driven.
bool MoveLens(std::atomic<int32_t>& current, const std::atomic<int32_t>& maximum, int position,
              bool (*drive)(int)) {
  if (position == current.load()) return true;
  g_bCameraAbort.store(true);
  AutoMutex lock(CameraMutex());
  const int clamped = std::min(position, int(maximum.load()));
  if (CameraOpen()) drive(clamped);
  current.store(clamped);
  return true;
}

// A maximum of the device record; 0 or less is refused.
void TakeMaximum(std::atomic<int32_t>& maximum, int32_t value, const char* name) {
  if (value > 0) {
    maximum.store(value);
    return;
  }
  WriteLog(LOG_ERROR, Source, __LINE__, "device record: %s maximum %d refused, keeping %d", name, int(value),
           int(maximum.load()));
}

}  // namespace

const char* FrameReadText(FrameRead result) {
  switch (result) {
    case FrameRead::Ok:
      return "read";
    case FrameRead::Aborted:
      return "aborted";
    case FrameRead::TimedOut:
      return "no frame in time";
    case FrameRead::WrongMode:
      return "the camera's frames do not match its mode";
    case FrameRead::TransportFailed:
      return "the camera's pipe failed";
  }
  return "unknown";
}

bool Init() {
  char version[16];
  GetSDKVersion(version, sizeof version);
  g_strCameraSDKVersion = wxString::FromUTF8(version);
  AutoMutex lock(CameraMutex());
  if (KMUSBCameraSDK::Init() != KMUSBCameraSDK::CAM_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "no camera; frames are emulated");
    return false;
  }
  unsigned char record[CameraWire::VersionBytes];
  const bool versionRead = KMUSBCameraSDK::GetVersion(record) == KMUSBCameraSDK::CAM_OK;
  if (versionRead) {
    const CameraVersion v = CameraVersion::FromBytes(record);
    g_fCameraFWVersion.store(v.firmware);
    g_fCameraMCUVersion.store(v.mcu);
    g_iCameraFPGAVersion.store(v.fpga);
    g_ucCameraHardwareID.store(v.hardwareId);
    g_ucCameraModelID.store(v.modelId);
  }
  {
    AutoMutex board(IoBoardMutex());
    IOBoardDevice device;
    if (KMUSBIOBoardSDK::GetDevice(device) == KMUSBIOBoardSDK::IO_DONE) {
      TakeMaximum(g_iFocusMax, device.FocusMax(), "focus");
      TakeMaximum(g_iIrisMax, device.IrisMax(), "iris");
      TakeMaximum(g_iZoomMax, device.ZoomMax(), "zoom");
    }
  }
  if (versionRead && g_fCameraFWVersion.load() == 1.0f) ApplyExposure(1);
  KMUSBCameraSDK::SetGain(CameraGain);
  return true;
}

void GetSDKVersion(char* buffer, size_t size) {
  if (buffer && size) snprintf(buffer, size, "%s", SdkVersion);
}

bool SetFocus(int position) { return MoveLens(g_iCurFocus, g_iFocusMax, position, DriveFocus); }
bool SetIris(int position) { return MoveLens(g_iCurIris, g_iIrisMax, position, DriveIris); }
bool SetZoom(int position) { return MoveLens(g_iCurZoom, g_iZoomMax, position, DriveZoom); }

bool SetExposure(int milliseconds) {
  if (g_bExposureHold.load()) return true;
  if (milliseconds == g_iCurExposure.load()) return true;
  g_bCameraAbort.store(true);
  AutoMutex lock(CameraMutex());
  if (CameraOpen()) ApplyExposure(milliseconds);
  g_iCurExposure.store(milliseconds);
  return true;
}

bool IsLensReady() {
  AutoMutex lock(CameraMutex());
  return CameraOpen() ? ReadLensIdle() : true;
}

bool IsCameraOpen() {
  AutoMutex lock(CameraMutex());
  return CameraOpen();
}

void FocusSweep(int* position) {
  g_bCameraAbort.store(true);
  { AutoMutex wait(CameraMutex()); }  // a running grab ends first
  bool camera;
  {
    AutoMutex lock(CameraMutex());
    camera = CameraOpen();
    if (camera) CameraFocusSweepStart(g_iFocusMax.load() / 2);
  }
  if (camera) {
    for (;;) {
      {
        AutoMutex lock(CameraMutex());
        int reached = 0;
        bool written = false;
        const bool ended = CameraFocusSweepStep(&reached, &written);
        // Only a position the step reported is taken.
        if (written) {
          if (position) *position = reached;
          g_iCurFocus.store(reached);
        }
        if (ended) return;
      }
      SleepMs(500);
    }
  }
  auto visit = [position](int focus) {
    if (position) *position = focus;
    g_iCurFocus.store(focus);
    SleepMs(500);
  };
  const int maximum = g_iFocusMax.load();
  for (int focus = 0; focus <= maximum; ++focus) visit(focus);
  for (int focus = maximum - 1; focus >= maximum / 2; --focus) visit(focus);
}

bool SetImageMode(int preview) {
  AutoMutex lock(CameraMutex());
  KMUSBCameraSDK::SetImageMode(preview != 0 ? 1 : 0, 0, 0, 0);
  return true;
}

FrameRead ReadFrame(int mode, unsigned char* destination, int destinationBytes) {
  const int wanted = mode != 0 ? CameraWire::ModePreview : CameraWire::ModeFull;
  if (wanted != g_iReadFrameMode.load()) {
    g_iReadFrameMode.store(wanted);
    KMUSBCameraSDK::SetImageMode(wanted, 0, 0, 0);
  }
  const uint32_t begin = GetTickMs();
  int resends = 0;
  for (;;) {
    uint32_t total = 0;
    uint32_t chunk = 0;
    const int status = KMUSBCameraSDK::GetImageStatus(&total, &chunk);
    if (status == KMUSBCameraSDK::CAM_OK || status == KMUSBCameraSDK::CAM_IMAGE_WAITING) {
      // A frame of the other mode would be refused by every read: the mode
      // is sent again, and a camera that stays in the other mode ends the
      // read.
      const bool otherMode = g_iCameraImageMode.load() != wanted ||
                             (status == KMUSBCameraSDK::CAM_OK && total != uint32_t(RawFrameBytes(wanted)));
      if (otherMode) {
        if (resends >= ModeResendLimit) return FrameRead::WrongMode;
        ++resends;
        KMUSBCameraSDK::SetImageMode(wanted, 0, 0, 0);
      } else if (KMUSBCameraSDK::GetImageData(destination, int(total), int(chunk), destinationBytes) ==
                 KMUSBCameraSDK::CAM_OK) {
        return FrameRead::Ok;
      } else if (g_bCameraAbort.load()) {
        return FrameRead::Aborted;
      }
    } else if (status == KMUSBCameraSDK::CAM_WRITE_FAIL || status == KMUSBCameraSDK::CAM_READ_FAIL) {
      Reopen();
      return FrameRead::TransportFailed;
    } else if (g_bCameraAbort.load()) {
      return FrameRead::Aborted;
    }
    if (GetTickMs() - begin >= FrameWaitLimitMs) return FrameRead::TimedOut;
    SleepMs(PollMs);
  }
}

bool Grab(int mode, int binning, wxImage& output, int zoomIndex, bool lensCorrection, bool resize) {
  // A grab waiting for its frame gives up for a capture; a preview waits
  // its turn instead, so that a live frame asked for just as a capture
  // starts never costs the user the picture.
  if (mode == 0) g_bCameraAbort.store(true);
  AutoMutex lock(CameraMutex());
  g_bCameraAbort.store(false);

  const bool capture = mode == 0;
  const bool camera = CameraOpen();
  // The camera always delivers whole frames: binning is the emulation's.
  if (capture && (binning < 1 || (camera && binning != 1))) {
    WriteLog(LOG_ERROR, Source, __LINE__, "binning %d refused", binning);
    return false;
  }
  const int width = capture ? SensorWidth / binning : PreviewWidth;
  const int height = capture ? SensorHeight / binning : PreviewHeight;
  const int bits = capture ? SensorBits : PreviewBits;
  if (capture) g_fCaptureScale.store(float(SensorWidth) / float(PreviewWidth));
  wxImage& frame = CameraFrameImage();
  if (!frame.Create(width, height, false, 1, bits)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "no memory for a frame of %dx%d", width, height);
    return false;
  }

  if (camera) {
    const FrameRead read = ReadFrame(capture ? 0 : 1, frame.GetData(), frame.GetDataSize());
    if (read != FrameRead::Ok) {
      WriteLog(LOG_ERROR, Source, __LINE__, "%s frame not read: %s", capture ? "capture" : "preview",
               FrameReadText(read));
      // A capture without its frame has nothing to deliver; a preview shows
      // the fallback picture.
      if (capture || g_bCameraAbort.load() || !LoadFallback(frame, width, height, bits)) return false;
    }
    // Also when the frame arrived meanwhile: whoever aborted wants the lock.
    if (g_bCameraAbort.load()) return false;
  } else if (!Emulate(frame, width, height, bits)) {
    return false;
  }

  g_iFrameWidth.store(width);
  g_iFrameHeight.store(height);
  if (mode == 1 && g_iDigitalZoom.load() != 0) {
    DigitalZoom(frame, width, height, g_iDigitalZoom.load());
    int requested = 1;
    g_iDigitalZoomState.compare_exchange_strong(requested, 2);
  }
  if (g_bEngineerMode.load() && !CopyImage(frame, CameraSaveImage())) return false;
  ApplyNoiseFloor(frame, capture);

  if (capture) {
    if (lensCorrection) ApplyLensCorrection(frame, zoomIndex);
    if (resize) {
      const double k = g_bImageResHi.load() ? ScaleHigh : ScaleStandard;
      if (!output.ResampleBilinear(frame, int(width * k), int(height * k), frame.GetBits())) {
        WriteLog(LOG_ERROR, Source, __LINE__, "no memory for the resized capture");
        return false;
      }
      return true;
    }
  }
  return CopyImage(frame, output);
}

bool UpdateFW(unsigned char* data, uint32_t size) {
  AutoMutex lock(CameraMutex());  // a running grab finishes first
  if (!CameraOpen()) return true;
  return WriteFirmware(data, size);
}

void DigitalZoom(wxImage& image, int width, int height, int level) {
  const float factor = DigitalZoomFactor(level);
  g_fDigitalZoomFactor.store(factor);
  // The crop lies inside the image whatever the level and origin.
  const int cropWidth = factor > 1.0f ? std::max(1, int(float(width) / factor)) : width;
  const int cropHeight = factor > 1.0f ? std::max(1, int(float(height) / factor)) : height;
  g_iZoomCropWidth.store(cropWidth);
  g_iZoomCropHeight.store(cropHeight);
  const int x = std::min(std::max(int(g_iZoomOriginX.load()), 0), std::max(width - cropWidth, 0));
  const int y = std::min(std::max(int(g_iZoomOriginY.load()), 0), std::max(height - cropHeight, 0));
  const wxImage crop = image.GetSubImage(wxRect(x, y, cropWidth, cropHeight));
  if (!crop.IsOk()) return;
  image.ResampleNearest(crop, width, height, 8);
}

float DigitalZoomFactor(int level) { return 1.0f + 0.3f * float(level); }

bool DriveFocus(int position) {
  KMUSBIOBoard::SetLens(LENS_FOCUS, 0, position);
  return true;
}

bool DriveIris(int position) {
  KMUSBIOBoard::SetLens(LENS_IRIS, 0, position);
  return true;
}

bool DriveZoom(int position) {
  KMUSBIOBoard::SetLens(LENS_ZOOM, 0, position);
  return true;
}

bool ReadLensIdle() {
  uint8_t state = 0;
  return KMUSBIOBoard::GetLensStatus(state) && state == 0;
}

bool ApplyExposure(int milliseconds) {
  // Microseconds within the camera's signed 32-bit field.
  const int64_t ms = std::min<int64_t>(std::max(milliseconds, 0), INT32_MAX / 1000);
  KMUSBCameraSDK::SetExposureTime(int32_t(ms * 1000));
  SleepMs(100);
  return true;
}

bool WriteFirmware(unsigned char* data, uint32_t size) {
  if (KMUSBCameraSDK::UpdateFW(data, size) != KMUSBCameraSDK::CAM_OK) return false;
  SleepMs((size / FirmwareBytesPerSecond + 1) * 1000u);
  return true;
}

bool CameraDriveFocus(int) { return true; }
bool CameraDriveIris(int) { return true; }
bool CameraDriveZoom(int) { return true; }
void CameraFocusSweepStart(int) {}

bool CameraFocusSweepStep(int*, bool* written) {
  if (written) *written = false;
  return true;
}

bool CameraLensCheck() { return true; }

}  // namespace KMCameraIF

namespace KMState {

bool InitCamera() { return KMCameraIF::Init(); }

}  // namespace KMState

}  // namespace km
