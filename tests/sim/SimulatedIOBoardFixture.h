// Fixture of the IO-board tests: virtual time, a simulated board installed
// as the HID transport, the diagnostic log captured, and the board layers
// set back to their state at start-up.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KMClock.h"
#include "KMTestSupport.h"
#include "KMUSBIOBoard.h"
#include "KMUSBIOBoardSDK.h"
#include "platform/HidTransport.h"
#include "sim/SimulatedIOBoard.h"

namespace km {
namespace test {

// Puts the protocol layer and the board interface back to their initial
// state (channel closed, staging buffer freed, cached values as at start).
void ResetIOBoardLayers();

class IOBoardTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the board through the interface and forgets the start-up traffic.
  void InitBoard();
  // Lines of the captured log that contain the text.
  size_t LogCount(const std::string& text) const { return log.Count(text); }

  VirtualClock clock{1000};
  ScopedClock useClock{clock};
  SimulatedIOBoard board{IOBoardDefaultVendorId, IOBoardDefaultProductId};
  Selection<HidTransport>::Scoped useBoard{board};
  LogCapture log;
};

// One reply packet as a board would send it (checksum filled in).
SimulatedIOBoard::Packet ReplyPacket(uint8_t command, uint8_t length, uint16_t number, uint32_t total,
                                     const uint8_t* data = nullptr, size_t dataSize = 0);

// The bytes of a packet as a printable hexadecimal row.
std::string Hex(const uint8_t* bytes, size_t count);

}  // namespace test
}  // namespace km
