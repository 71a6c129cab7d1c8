/*
 * Opens the camera over libusb and moves bulk bytes through it. Open scans the bus; OpenDevice
 * picks the endpoints, claims the interface and fills the handle, interface and endpoint fields
 * only once the claim has succeeded. The transfers need that handle and report trouble as 0 bytes.
 * Close gives the interface back and resets the fields, after which Open may scan again.
 */
#include "platform/CameraUsbBackend.h"

#include "KMLog.h"

namespace km {

namespace {

// Zero and negative values both become 200 ms; a positive one passes unchanged, so 50 stays 50.
int EffectiveTimeout(int timeoutMs) {
  return timeoutMs > 0 ? timeoutMs : CameraUsbTransport::DefaultTimeoutMs;
}

bool IsBulk(const struct usb_endpoint_descriptor& e) {
  return (e.bmAttributes & USB_ENDPOINT_TYPE_MASK) == USB_ENDPOINT_TYPE_BULK;
}

}  // namespace

CameraUsbTransport::CameraUsbTransport(UsbBus& bus) : m_ownBus(&bus) {}

CameraUsbTransport::~CameraUsbTransport() { Close(); }

bool CameraUsbTransport::Open() {
  // An open camera is kept as it is: a repeated call neither scans nor claims again.
  if (m_handle) return true;
  // The bus is fixed here for the life of the handle, so a later change of selection cannot send
  // this handle to another bus.
  m_bus = m_ownBus ? m_ownBus : &Selection<UsbBus>::Get();
  return ScanUsbBus(*m_bus, [this](struct usb_device* device) {
           return device->descriptor.idVendor == CameraVendorId &&
                  device->descriptor.idProduct == CameraProductId && OpenDevice(device);
         }) != nullptr;
}

bool CameraUsbTransport::OpenDevice(struct usb_device* device) {
  const struct usb_config_descriptor* config = device->config;
  // Each count and pointer is tested before the index that relies on it.
  if (!config || device->descriptor.bNumConfigurations < 1 || config->bNumInterfaces < 1 ||
      !config->interface || config->interface[0].num_altsetting < 1 ||
      !config->interface[0].altsetting) {
    KM_LOG(LOG_ERROR, "Camera USB device without descriptors");
    return false;
  }
  const struct usb_interface_descriptor& itf = config->interface[0].altsetting[0];
  // -1 marks a direction not found yet, and the tests for it keep the first bulk endpoint each
  // way: addresses 0x81, 0x02, 0x83 give in 0x81 and out 0x02.
  int in = -1;
  int out = -1;
  for (int k = 0; itf.endpoint && k < itf.bNumEndpoints; ++k) {
    const struct usb_endpoint_descriptor& e = itf.endpoint[k];
    if (!IsBulk(e)) continue;
    if ((e.bEndpointAddress & USB_ENDPOINT_DIR_MASK) && in < 0) in = e.bEndpointAddress;
    if (!(e.bEndpointAddress & USB_ENDPOINT_DIR_MASK) && out < 0) out = e.bEndpointAddress;
  }
  if (in < 0 || out < 0) {
    KM_LOG(LOG_ERROR, "Camera USB device without bulk endpoints");
    return false;
  }

  usb_dev_handle* handle = m_bus->Open(device);
  if (!handle) {
    KM_LOG(LOG_ERROR, "Camera USB open failed: %s", m_bus->StrError());
    return false;
  }
  // A kernel driver bound to the interface would refuse us the claim.
  char driver[64] = {0};
  if (m_bus->GetDriver(handle, itf.bInterfaceNumber, driver, sizeof driver - 1) == 0) {
    // A failed detach is only logged; the claim below decides.
    if (m_bus->DetachKernelDriver(handle, itf.bInterfaceNumber) < 0) {
      KM_LOG(LOG_ERROR, "Camera USB detach of driver %s failed: %s", driver, m_bus->StrError());
    }
  }
  // The camera usually runs in this configuration already; a refusal is
  // only fatal when the claim fails as well.
  if (m_bus->SetConfiguration(handle, config->bConfigurationValue) < 0) {
    KM_LOG(LOG_WARNING, "Camera USB set configuration failed: %s", m_bus->StrError());
  }
  if (m_bus->ClaimInterface(handle, itf.bInterfaceNumber) < 0) {
    KM_LOG(LOG_ERROR, "Camera USB claim interface failed: %s", m_bus->StrError());
    // m_handle is not set yet, so Close() would not find this handle: it has to be closed here.
    m_bus->Close(handle);
    return false;
  }
  m_handle = handle;
  m_interface = itf.bInterfaceNumber;
  m_inEndpoint = in;
  m_outEndpoint = out;
  return true;
}

bool CameraUsbTransport::Close() {
  if (m_handle) {
    // The release needs the handle still open, so it comes before the close.
    m_bus->ReleaseInterface(m_handle, m_interface);
    m_bus->Close(m_handle);
    m_handle = nullptr;
  }
  m_interface = m_inEndpoint = m_outEndpoint = -1;
  return true;
}

int CameraUsbTransport::BulkRead(unsigned char* buffer, int n, int timeoutMs) {
  if (!m_handle || !buffer || n <= 0) return 0;
  const int got = m_bus->BulkRead(m_handle, m_inEndpoint, reinterpret_cast<char*>(buffer), n,
                                 EffectiveTimeout(timeoutMs));
  // libusb reports errors as negative numbers, while callers of the transport expect 0.
  if (got < 0) return 0;
  return got > n ? n : got;
}

int CameraUsbTransport::BulkWrite(const unsigned char* buffer, int n, int timeoutMs) {
  if (!m_handle || !buffer || n <= 0) return 0;
  const int put = m_bus->BulkWrite(m_handle, m_outEndpoint, reinterpret_cast<const char*>(buffer), n,
                                  EffectiveTimeout(timeoutMs));
  if (put < 0) return 0;
  return put > n ? n : put;
}

CameraUsbTransport& ProgramCameraUsbTransport() {
  static CameraUsbTransport* transport = new CameraUsbTransport;  // outlives every user
  return *transport;
}

}  // namespace km
