/*
 * Supplies the program's hidapi transport as the default HID selection.
 */
#include "platform/HidTransport.h"

#include "platform/HidapiTransport.h"

namespace km {

template <>
HidTransport& DefaultSelection<HidTransport>() {
  return ProgramHidapiTransport();
}

}  // namespace km
