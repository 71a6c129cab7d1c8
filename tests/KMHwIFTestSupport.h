// Fixture of the camera-interface and hardware-service tests: virtual time,
// the simulated IO board and camera installed as the transports (the camera
// opened only when a test asks for it, so that grabs emulate until then),
// the diagnostic log captured, and every process-wide value of the camera
// interface, the wanted hardware state, the shell's digital zoom and the
// focus tables as at start-up.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "KMCameraIF.h"
#include "KMHwIF.h"
#include "platform/CameraTransport.h"
#include "sim/SimulatedCamera.h"
#include "sim/SimulatedIOBoardFixture.h"

namespace km {
namespace test {

// Puts every value named above back to its start-up value and closes the
// camera link.
void ResetHardwareInterface();

class HwTest : public IOBoardTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the board, then the camera through KMCameraIF::Init; forgets the
  // start-up traffic of both.
  void OpenCamera();
  // The build's emulation pictures as "./emu" and its fallback pictures as
  // "./res/pie" in the working folder.
  void UseRuntimePictures();

  SimulatedCamera camera;
  Selection<CameraTransport>::Scoped useCamera{camera};
};

// Requests of one command code that the camera received.
std::vector<CameraRequest> RequestsWithCode(const SimulatedCamera& camera, uint8_t code);

// The sample at (x, y) of a one-channel image of 8 or 16 bits.
uint32_t SampleAt(const wxImage& image, int x, int y);
// Mean of the samples of a one-channel image in the rectangle.
double MeanIn(const wxImage& image, int x, int y, int width, int height);

// The live view's autofocus sweep: every position from low to high moved to
// (KMHwIF::MoveFocus), a preview each, its sharpness over the centred
// 400 x 300 of a 640 x 480 copy; the sharpest position.
int SharpestFocus(int low, int high);

}  // namespace test
}  // namespace km
