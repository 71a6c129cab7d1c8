// The one door to the camera and the lens: focus, iris and zoom (their
// motors sit on the IO board), the exposure, the start-up of the camera,
// its firmware update and the frame grab. A grab reads a frame from the
// camera, or without a camera makes one from the emulation pictures in
// "./emu"; it then applies the preview's digital zoom, clears the noise
// floor and, for captures, the lens-distortion correction and the scaling.
//
// Every operation that touches the camera, the lens or the frame images
// holds CameraMutex (taken before IoBoardMutex, never after it). A grab
// holds it for the whole frame; the setters raise g_bCameraAbort before
// they wait for it, so that a grab waiting for its frame gives up.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <wx/string.h>
#include <wx/thread.h>

#include "image/image.h"

namespace km {

// The camera lock (recursive; built on first use, never destroyed).
wxMutex& CameraMutex();

// Raised by every lens and exposure setter, by the focus sweep and by a new
// grab before they take the lock; a grab clears it once it holds the lock.
extern std::atomic<bool> g_bCameraAbort;
// While set, SetExposure ignores requests (the screens hold it around a
// capture).
extern std::atomic<bool> g_bExposureHold;
// Position last sent to each lens motor (in emulation: last accepted) and
// the exposure in ms last sent to the camera.
extern std::atomic<int32_t> g_iCurFocus;
extern std::atomic<int32_t> g_iCurIris;
extern std::atomic<int32_t> g_iCurZoom;
extern std::atomic<int32_t> g_iCurExposure;
// Motor maxima: 24, 19 and 22 until Init reads the IO board's device record.
extern std::atomic<int32_t> g_iFocusMax;
extern std::atomic<int32_t> g_iIrisMax;
extern std::atomic<int32_t> g_iZoomMax;
// The camera's version record, read by Init.
extern std::atomic<float> g_fCameraFWVersion;
extern std::atomic<float> g_fCameraMCUVersion;
extern std::atomic<int32_t> g_iCameraFPGAVersion;
extern std::atomic<uint8_t> g_ucCameraHardwareID;
extern std::atomic<uint8_t> g_ucCameraModelID;
// This interface's version: "0.0.0.0", "1.0.0.1" once Init ran. Written by
// Init only, before the service threads start.
extern wxString g_strCameraSDKVersion;
// The image mode the frame read last asked the camera for (1 preview).
extern std::atomic<int32_t> g_iReadFrameMode;

// Written by the grab for the screens: the size of the last frame, the
// scale of capture frames over previews (4.0), the digital-zoom factor and
// crop.
extern std::atomic<int32_t> g_iFrameWidth;
extern std::atomic<int32_t> g_iFrameHeight;
extern std::atomic<float> g_fCaptureScale;
extern std::atomic<float> g_fDigitalZoomFactor;
extern std::atomic<int32_t> g_iZoomCropWidth;
extern std::atomic<int32_t> g_iZoomCropHeight;

// The frame being grabbed, the engineer-mode copy of the last frame and the
// emulation picture being scaled; use them under CameraMutex.
wxImage& CameraFrameImage();
wxImage& CameraSaveImage();
wxImage& CameraEmulationImage();

// Where the grab finds its pictures.
constexpr const char* EmulationFolder = "./emu";
constexpr const char* FallbackFolder = "./res/pie";

namespace KMCameraIF {

// Bounds of the waits of this module.
// A frame that is not ready this long after the read began (well beyond the
// longest exposure, 20 s) ends the read: FrameRead::TimedOut.
constexpr uint32_t FrameWaitLimitMs = 30000;
// The camera announces a frame of another mode (or size) again after its
// mode was sent again: FrameRead::WrongMode.
constexpr int ModeResendLimit = 1;

// How a camera read of the grab ended.
enum class FrameRead {
  Ok = 0,
  Aborted,          // g_bCameraAbort was raised
  TimedOut,         // no frame within FrameWaitLimitMs
  WrongMode,        // the camera delivers frames of another mode or size
  TransportFailed,  // the pipe failed; the camera was opened again (or not)
};
const char* FrameReadText(FrameRead result);

// Start-up (after the IO board was opened, whose device record gives the
// motor maxima): false when no camera could be opened; the system then runs
// on emulation frames.
bool Init();
// Copies "1.0.0.1" into the buffer (cut to size bytes with its zero byte).
void GetSDKVersion(char* buffer, size_t size);

// Lens motors: a position above the maximum becomes the maximum (there is no
// lower bound); with a camera the motor is driven. Always true: a failed
// motor command is logged by the IO-board layer.
bool SetFocus(int position);
bool SetIris(int position);
bool SetZoom(int position);
// Ignored while g_bExposureHold is set and when unchanged; always true.
bool SetExposure(int milliseconds);
// True when no lens motor is moving (always without a camera).
bool IsLensReady();
// True while a camera is open; taken under the lock, since a grab may open
// the camera again on another thread.
bool IsCameraOpen();
// Runs the focus through its range; the position reached goes to the
// output (and g_iCurFocus) each step.
void FocusSweep(int* position);
// Preview (nonzero) or full mode on the camera; always true.
bool SetImageMode(int preview);

// One frame: mode 0 a capture frame (SensorWidth / binning x SensorHeight /
// binning at 16 bits), any other a preview (684 x 480 at 8 bits), into
// output. Captures apply the lens correction of the zoom index when asked,
// then the resize to 1.07 (high resolution) or 0.535 of the frame when
// asked. False when aborted, when a capture frame could not be read, when a
// preview could be neither read nor replaced by "Preview.tif", or when the
// emulation picture is missing or unusable. With a camera only binning 1 is
// served.
bool Grab(int mode, int binning, wxImage& output, int zoomIndex, bool lensCorrection, bool resize);

// Camera firmware update (data inside a buffer with 17 free bytes in front
// and 4 behind): true without a camera; false when the camera refused it;
// after a transfer the camera takes size / 5120 + 1 seconds to program
// itself, and the call waits for it.
bool UpdateFW(unsigned char* data, uint32_t size);

// Crops a preview to its width and height divided by the level's factor at
// (g_iZoomOriginX, g_iZoomOriginY), kept inside the image, and scales the
// crop back to width x height at 8 bits.
void DigitalZoom(wxImage& image, int width, int height, int level);
// 1 + 0.3 x level.
float DigitalZoomFactor(int level);

// Steps of the operations above, used by the iris calibration too. Callers
// hold CameraMutex.
bool DriveFocus(int position);
bool DriveIris(int position);
bool DriveZoom(int position);
bool ReadLensIdle();
// The exposure to the camera in microseconds, then 100 ms for it to take.
bool ApplyExposure(int milliseconds);
FrameRead ReadFrame(int mode, unsigned char* destination, int destinationBytes);
bool WriteFirmware(unsigned char* data, uint32_t size);

// Lens drives through the camera's own lens commands and the camera's focus
// sweep: this camera drives no lens itself, so they do nothing.
bool CameraDriveFocus(int position);
bool CameraDriveIris(int position);
bool CameraDriveZoom(int position);
// Starts the camera's focus sweep; nothing to start.
void CameraFocusSweepStart(int position);
// One step of the camera's sweep: true when it has ended (at once). Writes
// the position reached to position and sets written when it has one.
bool CameraFocusSweepStep(int* position, bool* written);
bool CameraLensCheck();

}  // namespace KMCameraIF

namespace KMState {

// Start-up forwarder to the camera's start-up (KMCameraIF::Init).
bool InitCamera();

}  // namespace KMState

}  // namespace km
