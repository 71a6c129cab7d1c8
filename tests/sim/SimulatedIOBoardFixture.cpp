/*
 * Puts the board layers into one known state around each IO-board test, and builds and prints
 * packets for tests to compare. SetUp and TearDown run the same reset, so neither leftovers from
 * before the test nor its own changes carry over. The board is not opened by SetUp: a test that
 * needs the channel calls InitBoard itself.
 */
#include "sim/SimulatedIOBoardFixture.h"

#include <cstdio>
#include <cstring>

namespace km {
namespace test {

// Close comes first, so the values stored below are the ones that remain.
void ResetIOBoardLayers() {
  KMUSBIOBoardSDK::Close();
  g_bIOBoardOpen.store(false);
  g_bIOBoardWasConnected.store(false);
  g_uiLDROMPackNo.store(1);
  SetIOBoardIds(IOBoardDefaultVendorId, IOBoardDefaultProductId);
  g_iCurLight.store(LIGHT_OFF);
  g_iCurFilter.store(-1);
  g_ucPlateType.store(3);
  g_iBoardPlateLight.store(LIGHT_TRANS_UV);
  g_bBoardStatusFlag.store(false);
  g_bBoardShutdownRequest.store(false);
  g_ucBoardAuxFlag.store(1);
  g_iBoardDeviceID.store(0);
  g_ucBoardHardwareID.store(0);
  g_ucBoardModelID.store(0);
  g_strBoardFWVersion.clear();
  g_strBoardSDKVersion = "0.0.0.0";
}

void IOBoardTest::SetUp() {
  TempDirTest::SetUp();
  ResetIOBoardLayers();
}

void IOBoardTest::TearDown() {
  ResetIOBoardLayers();
  TempDirTest::TearDown();
}

void IOBoardTest::InitBoard() {
  ASSERT_TRUE(KMUSBIOBoard::Init());
  board.ClearTraffic();
  log.Clear();
}

// Data beyond 52 bytes is cut and unused bytes stay zero. The checksum adds up every byte before
// its own field, header included, so it has to be computed last.
SimulatedIOBoard::Packet ReplyPacket(uint8_t command, uint8_t length, uint16_t number, uint32_t total,
                                     const uint8_t* data, size_t dataSize) {
  SimulatedIOBoard::Packet p{};
  p[0] = command;
  p[1] = length;
  PutLE16(p.data() + 2, number);
  PutLE32(p.data() + 4, total);
  if (data) memcpy(p.data() + IOBoardHeaderSize, data, dataSize < 52 ? dataSize : 52);
  uint32_t sum = 0;
  for (int i = 0; i < IOBoardChecksumOffset; ++i) sum += p[i];
  PutLE32(p.data() + IOBoardChecksumOffset, sum);
  return p;
}

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string out;
  // Room for a space, two digits and the terminator; bytes 1 and 255 give "01 ff".
  char cell[4];
  for (size_t i = 0; i < count; ++i) {
    snprintf(cell, sizeof cell, i ? " %02x" : "%02x", bytes[i]);
    out += cell;
  }
  return out;
}

}  // namespace test
}  // namespace km
