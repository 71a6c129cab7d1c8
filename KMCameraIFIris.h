// The iris calibration: engineering routines of the camera interface that
// tune and check the step timing of the iris motor, whose driver on the IO
// board moves the iris by timed steps. A calibration run loads fixed
// reversing-time tables into the board and verifies them; the verification
// measures the mean image brightness at a series of iris positions, many
// times over; three bisection searches find single step times. All of them
// judge the iris by the mean sample of full camera frames and append
// tab-separated logs in folders below "./storage".
//
// A run holds the camera lock from start to end and the IO-board lock around
// each board call. Meanwhile it holds the light (g_bLightHold) and wants the
// empty filter slot 0, so that the IO-board service thread leaves its light
// and filter alone; both are restored at the end. Every wait is bounded: a
// wait that runs out fails its measurement, and since the device waited for
// does not answer, it also ends the run (false).
#pragma once

#include <cstdint>

#include "KMFrameGeometry.h"
#include "KMUSBIOBoardSDK.h"

namespace km {

// The frame buffer of a measurement: one capture frame of 16-bit samples.
constexpr int CaptureFrameBytes = SensorWidth * SensorHeight * 2;

// The folders of the logs (the calibration run verifies into the second).
constexpr const char* IrisCalibrateFolder = "./storage/TestIRIS/IRIS_Calibrate/";
constexpr const char* IrisVerifyFolder = "./storage/TestIRIS/IRIS_Verify/";

// The mean the forward-step search aims at for iris position 1 (a mean
// summed in single precision, as MeasureIrisMean sums it).
constexpr float IrisForwardStepTarget = 13000.0f;

// The reversing times the calibration run loads: entry p of the forward
// table goes to index p + 2, entry p of the backward table to index p + 3.
constexpr int IrisReversingEntries = 15;
extern const uint16_t IrisForwardReversingTimes[IrisReversingEntries];
extern const uint16_t IrisBackwardReversingTimes[IrisReversingEntries];

// A verification mode: loops over a series of iris positions, each measured
// at its exposure (ms) and light (a LightCode).
struct IrisVerifyMode {
  int loops;
  int count;
  const int* positions;
  const int* exposures;
  const int* lights;
};
constexpr int IrisVerifyModeCount = 6;
extern const IrisVerifyMode IrisVerifyModes[IrisVerifyModeCount];

// The iris fields of the board's device record: the one-step times and the
// tables that receive the searches' results (0 for a step outside them;
// writes outside them are ignored).
int32_t IrisForwardOneStepTime(const IOBoardDevice& record);
int32_t IrisBackwardOneStepTime(const IOBoardDevice& record);
uint16_t IrisForwardStepResult(const IOBoardDevice& record, int step);
uint16_t IrisBackwardStepResult(const IOBoardDevice& record, int step);
void SetIrisForwardStepResult(IOBoardDevice& record, int step, uint16_t value);
void SetIrisBackwardStepResult(IOBoardDevice& record, int step, uint16_t value);

namespace KMCameraIF {

// Pause between two polls of the lens or the filter wheel.
constexpr uint32_t IrisPollUs = 500;
// A lens or filter wheel that has not stopped after this long ends the run.
constexpr uint32_t IrisMotorWaitMs = 10000;
// Failed frame reads a measurement repeats before it fails (each read is
// bounded by FrameWaitLimitMs).
constexpr int IrisFrameRetries = 3;

// The calibration run: the filter wheel to slot 0, the zoom to the record's
// maximum and the focus to 0, the fixed reversing tables into the board
// (backward then forward for each entry), then VerifyIris in mode 5 into a
// folder below IrisVerifyFolder. False without a camera or a board, when
// the board does not answer (its record, a wait, a write) or when the
// verification fails.
bool CalibrateIris();

// The mean at each position of the mode, loop after loop, appended to
// "<base>IRIS_Verify_Mode<mode>_<stamp>/IRIS_Verify_Mode<mode>_<stamp>.txt"
// (without "_<stamp>" when the stamp is null) under a header of the board's
// iris step times. A failed measurement ends its loop ("-" stands for each
// position it left unmeasured); a board or camera that is gone or does not
// answer ends the run. True when every position of every loop was measured.
bool VerifyIris(const char* timeStamp, const IOBoardDevice& record, const char* baseFolder, int mode);

// The iris to the position, then a full, a preview and a full frame read;
// the mean of the last one's samples, summed in single precision, goes to
// mean. With a file name the frame is also written to it as raw bytes. False
// when the buffer cannot be had, the lens does not stop in time, or the
// frames cannot be read.
bool MeasureIrisMean(int position, float* mean, const char* fileName);

// The bisection searches. Each appends its log to
// "<base><name>_<stamp>/<name>_<stamp>.txt" and stores its best values in
// the record's result tables (the record is the caller's copy; the board
// keeps the last value tried). A failed measurement ends its step's search
// with the best value so far; a board or camera that does not answer ends
// the run. False unless every round was measured.
// The forward one-step time of index 1, aiming at IrisForwardStepTarget.
bool CalibrateForwardStep(const char* timeStamp, IOBoardDevice& record, const char* baseFolder);
// The backward one-step times of steps 18 down to 1: the step reached from
// above as bright as from below.
bool CalibrateBackwardStep(const char* timeStamp, IOBoardDevice& record, const char* baseFolder);
// The backward reversing time of step 18 and the forward one of step 2: a
// position left and reached again through a reversal as bright as before.
bool CalibrateReversing(const char* timeStamp, IOBoardDevice& record, const char* baseFolder);

}  // namespace KMCameraIF

}  // namespace km
