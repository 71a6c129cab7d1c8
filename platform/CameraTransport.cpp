/*
 * Supplies the program-wide USB transport as the default camera selection.
 */
#include "platform/CameraTransport.h"

#include "platform/CameraUsbBackend.h"

namespace km {

template <>
CameraTransport& DefaultSelection<CameraTransport>() {
  return ProgramCameraUsbTransport();
}

}  // namespace km
