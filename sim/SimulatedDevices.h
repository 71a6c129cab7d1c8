// The program's simulated-devices option: one simulated camera and one
// simulated IO board for the whole run, put in as the camera's and the IO
// board's transports through the same selections the tests use.
#pragma once

#include <cstdint>

#include "sim/SimulatedCamera.h"
#include "sim/SimulatedIOBoard.h"

namespace km {

// The two devices of the option (built on first use, never destroyed).
SimulatedCamera& ProgramSimulatedCamera();
SimulatedIOBoard& ProgramSimulatedIOBoard();

// Selects both for the rest of the run: Selection<CameraTransport> and
// Selection<HidTransport>. The board's application enumerates with the ids
// the IO-board layer looks for (its settings). Call it at start-up, before
// the devices are opened.
void InstallSimulatedDevices(uint16_t boardVendorId, uint16_t boardProductId);

}  // namespace km
