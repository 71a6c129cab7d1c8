/*
 * Hands the command layer's byte transfers to the transport selected at Open, kept as a pointer
 * that is closed here but never deleted.
 */
#include "platform/CameraUsbInterface.h"

namespace km {

CUSBInterface::~CUSBInterface() { Close(); }

bool CUSBInterface::Open() {
  // IsOpen asks the transport too, so one that closed by itself is opened again.
  if (IsOpen()) return true;
  CameraTransport& transport = Selection<CameraTransport>::Get();
  if (!transport.Open()) return false;
  m_handle = &transport;
  m_productId = CameraProductId;
  m_vendorId = CameraVendorId;
  return true;
}

bool CUSBInterface::Close() {
  if (m_handle) m_handle->Close();
  m_handle = nullptr;
  return true;
}

int CUSBInterface::BulkRead(unsigned char* buffer, int n, int timeoutMs) {
  if (!IsOpen() || !buffer || n <= 0) return 0;
  return m_handle->BulkRead(buffer, n, timeoutMs);
}

int CUSBInterface::BulkWrite(const unsigned char* buffer, int n, int timeoutMs) {
  if (!IsOpen() || !buffer || n <= 0) return 0;
  return m_handle->BulkWrite(buffer, n, timeoutMs);
}

}  // namespace km
