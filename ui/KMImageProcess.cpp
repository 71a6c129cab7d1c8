#include "ui/KMImageProcess.h"

#include <cstdio>
#include <cstring>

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

bool CheckCorrectionTable(const CorrectionNotice& notice) {
  wxString serial;
  KMUSBIOBoard::GetSerialNo(serial);
  const bool tell = notice && CameraOpen();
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
  if (!fgets(line, sizeof line, file)) line[0] = 0;
  fclose(file);
  if (wxString::FromUTF8(line) == serial) return false;
  if (tell) notice(CorrectionMissingNotice);
  return true;
}

}  // namespace km
