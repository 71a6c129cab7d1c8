/*
 * Builds one camera and one board on first call and registers them as the transports; the board
 * receives its ids before it is selected, so it enumerates under them from the start.
 */
#include "sim/SimulatedDevices.h"

namespace km {

SimulatedCamera& ProgramSimulatedCamera() {
  static SimulatedCamera* camera = new SimulatedCamera;  // outlives every thread
  return *camera;
}

SimulatedIOBoard& ProgramSimulatedIOBoard() {
  static SimulatedIOBoard* board = new SimulatedIOBoard;  // outlives every thread
  return *board;
}

void InstallSimulatedDevices(uint16_t boardVendorId, uint16_t boardProductId) {
  SimulatedIOBoard& board = ProgramSimulatedIOBoard();
  board.SetApplicationIds(boardVendorId, boardProductId);
  Selection<CameraTransport>::Set(&ProgramSimulatedCamera());
  Selection<HidTransport>::Set(&board);
}

}  // namespace km
