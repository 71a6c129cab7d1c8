/*
 * Reaches USB devices through libusb 0.1, behind a bus interface that a test or another build can
 * replace through Selection<UsbBus>. Finding a device goes through ScanUsbBus, which refreshes
 * libusb's device lists under one process-wide lock and offers each device to a visitor until one
 * is accepted. Opening happens inside that visitor, while the lock keeps the lists still; the
 * resulting handle then does its bulk and control transfers without the lock. A handle must be
 * opened before it transfers, since opening also finds its endpoints, and its destructor closes
 * it.
 */
#include "KMUSB.h"

#include <atomic>
#include <mutex>

#include "KMLog.h"
#include "KMThread.h"

namespace km {

namespace {

// Forwards to libusb and passes its results on unchanged, so negative error codes reach the
// callers. It takes no lock of its own: ScanUsbBus guards the bus and device lists.
class RealUsbBus : public UsbBus {
 public:
  void SetDebug(int level) override { usb_set_debug(level); }
  void Init() override {
    // libusb 0.1 keeps one global context; set it up once per process.
    std::call_once(m_initOnce, [] { usb_init(); });
  }
  int FindBusses() override { return usb_find_busses(); }
  int FindDevices() override { return usb_find_devices(); }
  struct usb_bus* GetBusses() override { return usb_get_busses(); }
  usb_dev_handle* Open(struct usb_device* device) override { return usb_open(device); }
  int Close(usb_dev_handle* handle) override { return usb_close(handle); }
  int SetConfiguration(usb_dev_handle* handle, int configuration) override {
    return usb_set_configuration(handle, configuration);
  }
  int ClaimInterface(usb_dev_handle* handle, int interface) override {
    return usb_claim_interface(handle, interface);
  }
  int ReleaseInterface(usb_dev_handle* handle, int interface) override {
    return usb_release_interface(handle, interface);
  }
  int GetDriver(usb_dev_handle* handle, int interface, char* name, unsigned int size) override {
    return usb_get_driver_np(handle, interface, name, size);
  }
  int DetachKernelDriver(usb_dev_handle* handle, int interface) override {
    return usb_detach_kernel_driver_np(handle, interface);
  }
  int BulkRead(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeoutMs) override {
    return usb_bulk_read(handle, endpoint, bytes, size, timeoutMs);
  }
  int BulkWrite(usb_dev_handle* handle, int endpoint, const char* bytes, int size,
                int timeoutMs) override {
    return usb_bulk_write(handle, endpoint, bytes, size, timeoutMs);
  }
  int ControlMsg(usb_dev_handle* handle, int requestType, int request, int value, int index,
                 char* bytes, int size, int timeoutMs) override {
    return usb_control_msg(handle, requestType, request, value, index, bytes, size, timeoutMs);
  }
  const char* StrError() override {
    // The text goes straight into "%s" log formats, so a null pointer becomes an empty string
    // here.
    const char* text = usb_strerror();
    return text ? text : "";
  }

 private:
  // The flag belongs to the object, not to the class. Initialisation happens once per process
  // because LibUsbBus creates a single instance.
  std::once_flag m_initOnce;
};

// Set by the first KMUSB::Init: the bus is scanned and logged once per run.
std::atomic<bool> g_scanned{false};

// The print path's printer object; nothing in this system creates one.
struct PrinterObject {
  virtual ~PrinterObject() = default;
};
std::unique_ptr<PrinterObject> g_printer;
std::mutex g_printerMutex;

// libusb reports a bulk time-out as one of these.
constexpr int UsbTimeoutA = -116;
constexpr int UsbTimeoutB = -110;

// Logs the whole descriptor tree and, on the way, finds the bulk endpoints for KMUSBHandle::Open.
// The two references are written only when an endpoint of that direction turns up; a later one
// replaces an earlier one. Most numbers are logged in decimal: a bcdUSB of 0x0200 (USB 2.0)
// appears as 512. Endpoint addresses are in hex.
void LogDescriptors(const struct usb_device* device, int& inEndpoint, int& outEndpoint) {
  const struct usb_device_descriptor& d = device->descriptor;
  KM_LOG(LOG_MESSAGE, "descriptor");
  KM_LOG(LOG_MESSAGE, "--bLength=%d", d.bLength);
  KM_LOG(LOG_MESSAGE, "--bDescriptorType=%d", d.bDescriptorType);
  KM_LOG(LOG_MESSAGE, "--bcdUSB=%d", d.bcdUSB);
  KM_LOG(LOG_MESSAGE, "--bDeviceClass=%d", d.bDeviceClass);
  KM_LOG(LOG_MESSAGE, "--bDeviceSubClass=%d", d.bDeviceSubClass);
  KM_LOG(LOG_MESSAGE, "--bDeviceProtocol=%d", d.bDeviceProtocol);
  KM_LOG(LOG_MESSAGE, "--bMaxPacketSize0=%d", d.bMaxPacketSize0);
  KM_LOG(LOG_MESSAGE, "--idVendor=%d", d.idVendor);
  KM_LOG(LOG_MESSAGE, "--idProduct=%d", d.idProduct);
  KM_LOG(LOG_MESSAGE, "--bcdDevice=%d", d.bcdDevice);
  KM_LOG(LOG_MESSAGE, "--iManufacturer=%d", d.iManufacturer);
  KM_LOG(LOG_MESSAGE, "--iProduct=%d", d.iProduct);
  KM_LOG(LOG_MESSAGE, "--iSerialNumber=%d", d.iSerialNumber);
  KM_LOG(LOG_MESSAGE, "--bNumConfigurations=%d", d.bNumConfigurations);
  if (!device->config) return;  // the descriptors could not be read
  for (int i = 0; i < d.bNumConfigurations; ++i) {
    const struct usb_config_descriptor& c = device->config[i];
    KM_LOG(LOG_MESSAGE, "--config %d", i);
    KM_LOG(LOG_MESSAGE, "----bLength %d", c.bLength);
    KM_LOG(LOG_MESSAGE, "----bDescriptorType %d", c.bDescriptorType);
    KM_LOG(LOG_MESSAGE, "----wTotalLength %d", c.wTotalLength);
    KM_LOG(LOG_MESSAGE, "----bNumInterfaces %d", c.bNumInterfaces);
    KM_LOG(LOG_MESSAGE, "----bConfigurationValue %d", c.bConfigurationValue);
    KM_LOG(LOG_MESSAGE, "----iConfiguration %d", c.iConfiguration);
    KM_LOG(LOG_MESSAGE, "----bmAttributes %d", c.bmAttributes);
    KM_LOG(LOG_MESSAGE, "----MaxPower %d", c.MaxPower);
    if (!c.interface) continue;
    for (int j = 0; j < c.bNumInterfaces; ++j) {
      const struct usb_interface& itf = c.interface[j];
      if (itf.num_altsetting < 1 || !itf.altsetting) continue;
      // Only the first alternate setting is logged and searched for endpoints.
      const struct usb_interface_descriptor& a = itf.altsetting[0];
      KM_LOG(LOG_MESSAGE, "----interface %d", j);
      KM_LOG(LOG_MESSAGE, "------bLength %d", a.bLength);
      KM_LOG(LOG_MESSAGE, "------bDescriptorType %d", a.bDescriptorType);
      KM_LOG(LOG_MESSAGE, "------bInterfaceNumber %d", a.bInterfaceNumber);
      KM_LOG(LOG_MESSAGE, "------bAlternateSetting %d", a.bAlternateSetting);
      KM_LOG(LOG_MESSAGE, "------bNumEndpoints %d", a.bNumEndpoints);
      KM_LOG(LOG_MESSAGE, "------bInterfaceClass %d", a.bInterfaceClass);
      KM_LOG(LOG_MESSAGE, "------bInterfaceSubClass %d", a.bInterfaceSubClass);
      KM_LOG(LOG_MESSAGE, "------bInterfaceProtocol %d", a.bInterfaceProtocol);
      KM_LOG(LOG_MESSAGE, "------iInterface %d", a.iInterface);
      if (!a.endpoint) continue;
      for (int k = 0; k < a.bNumEndpoints; ++k) {
        const struct usb_endpoint_descriptor& e = a.endpoint[k];
        KM_LOG(LOG_MESSAGE, "------endpoint %d", k);
        KM_LOG(LOG_MESSAGE, "--------bLength %d", e.bLength);
        KM_LOG(LOG_MESSAGE, "--------bDescriptorType %d", e.bDescriptorType);
        KM_LOG(LOG_MESSAGE, "--------bEndpointAddress %02x", e.bEndpointAddress);
        KM_LOG(LOG_MESSAGE, "--------bmAttributes %d", e.bmAttributes);
        KM_LOG(LOG_MESSAGE, "--------wMaxPacketSize %d", e.wMaxPacketSize);
        KM_LOG(LOG_MESSAGE, "--------bInterval %d", e.bInterval);
        KM_LOG(LOG_MESSAGE, "--------bRefresh %d", e.bRefresh);
        KM_LOG(LOG_MESSAGE, "--------bSynchAddress %02x", e.bSynchAddress);
        // Bit 7 of an endpoint address is its direction: 0x81 & 0x80 is non-zero, so 0x81 is read
        // from (device to host); 0x02 & 0x80 is 0, so 0x02 is written to.
        if (e.bEndpointAddress & 0x80) {
          inEndpoint = e.bEndpointAddress;
        } else {
          outEndpoint = e.bEndpointAddress;
        }
      }
    }
  }
}

}  // namespace

UsbBus& LibUsbBus() {
  static RealUsbBus* bus = new RealUsbBus;  // outlives every user
  return *bus;
}

// What Selection<UsbBus>::Get returns while no replacement is set.
template <>
UsbBus& DefaultSelection<UsbBus>() {
  return LibUsbBus();
}

// Recursive because KMUSB::Init holds it while calling ScanUsbBus, which locks it again on the
// same thread; a plain mutex would block there.
wxMutex& UsbBusMutex() {
  static RecursiveMutex* mutex = new RecursiveMutex;  // outlives every user
  return *mutex;
}

// Rescans on each call, so devices plugged in since the last scan are seen. The visitor runs with
// the lock held and ends the walk by returning true. The returned device belongs to libusb's list,
// and a later scan may free it once it is unplugged; use it inside the visitor, and treat the
// result as found or not found.
struct usb_device* ScanUsbBus(UsbBus& bus, const std::function<bool(struct usb_device*)>& visit) {
  AutoMutex lock(UsbBusMutex());
  bus.Init();
  bus.FindBusses();
  bus.FindDevices();
  for (struct usb_bus* b = bus.GetBusses(); b; b = b->next) {
    for (struct usb_device* device = b->devices; device; device = device->next) {
      if (visit(device)) return device;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------

KMUSBHandle::KMUSBHandle() : m_bus(Selection<UsbBus>::Get()) {}

KMUSBHandle::~KMUSBHandle() { Close(); }

// Stores the handle only after every required step has succeeded, so a failed open leaves m_handle
// as it was. Each failure after the device was opened goes through refuse, which closes it.
bool KMUSBHandle::Open(struct usb_device* device) {
  if (!device) return false;
  usb_dev_handle* handle = m_bus.Open(device);
  if (!handle) {
    KM_LOG(LOG_ERROR, "Couldn't open device: %s", m_bus.StrError());
    return false;
  }
  // A device whose interface cannot be claimed cannot be used: it is closed
  // again and the open fails.
  const auto refuse = [&](const char* reason) {
    // Logged before the close, because closing may change libusb's last error text.
    KM_LOG(LOG_ERROR, "Couldn't claim interface: %s", reason);
    m_bus.Close(handle);
    return false;
  };
  const struct usb_config_descriptor* config = device->config;
  if (!config || device->descriptor.bNumConfigurations < 1) {
    KM_LOG(LOG_ERROR, "Couldn't set configuration: %s", "no configuration descriptor");
    return refuse("no interface descriptor");
  }
  // Comes before the claim, since an interface is claimed within the active configuration. A
  // failure is only logged: the device may still be usable as configured, and the claim below
  // decides.
  if (m_bus.SetConfiguration(handle, config->bConfigurationValue) < 0) {
    KM_LOG(LOG_ERROR, "Couldn't set configuration: %s", m_bus.StrError());
  }
  if (config->bNumInterfaces < 1 || !config->interface ||
      config->interface[0].num_altsetting < 1 || !config->interface[0].altsetting) {
    return refuse("no interface descriptor");
  }
  if (m_bus.ClaimInterface(handle, config->interface[0].altsetting[0].bInterfaceNumber) < 0) {
    return refuse(m_bus.StrError());
  }
  // Not just logging: this call sets the endpoints that BulkRead and BulkWrite use.
  LogDescriptors(device, m_inEndpoint, m_outEndpoint);
  m_handle = handle;
  return true;
}

bool KMUSBHandle::Close() {
  if (m_handle) {
    KM_LOG(LOG_MESSAGE, "usb_close-start");
    m_bus.Close(m_handle);
    KM_LOG(LOG_MESSAGE, "usb_close-end");
    // Cleared so that a second Close, or the destructor after an explicit Close, does nothing.
    m_handle = nullptr;
  }
  return true;
}

// Collects pieces until n bytes have arrived, the device sends nothing or a read times out; what
// came before a time-out is kept. With n = 100, a piece of 64 bytes followed by a time-out returns
// 64. Any other error returns 0, even if earlier pieces are already in the buffer. The time-out
// applies to each read, so the whole call can take longer than timeoutMs.
int KMUSBHandle::BulkRead(unsigned char* buffer, int n, int timeoutMs) {
  if (!m_handle || !buffer || n <= 0) return 0;
  int total = 0;
  while (total < n) {
    const int got = m_bus.BulkRead(m_handle, m_inEndpoint, reinterpret_cast<char*>(buffer + total),
                                   n - total, timeoutMs);
    if (got == UsbTimeoutA || got == UsbTimeoutB) break;
    if (got < 0) {
      KM_LOG(LOG_ERROR, "ReturnLen=%d Fail=%s", got, m_bus.StrError());
      return 0;
    }
    // An empty read is the device's end of the transfer: asking again would
    // spin for as long as the device keeps sending nothing.
    if (got == 0) break;
    // Capped so that total never passes n: with n = 100 and total = 90, a reported 16 counts as
    // 10.
    total += got > n - total ? n - total : got;
  }
  return total;
}

// Makes a single transfer, without BulkRead's loop, so the result can be less than n. A time-out
// code is an error here like any other negative result and gives 0.
int KMUSBHandle::BulkWrite(const unsigned char* buffer, int n, int timeoutMs) {
  if (!m_handle || !buffer || n <= 0) return 0;
  const int put =
      m_bus.BulkWrite(m_handle, m_outEndpoint, reinterpret_cast<const char*>(buffer), n, timeoutMs);
  if (put < 0) {
    KM_LOG(LOG_ERROR, "ReturnLen=%d Fail=%s", put, m_bus.StrError());
    return 0;
  }
  return put;
}

bool KMUSBHandle::ControlTransfer(int requestType, int request, uint16_t value, uint16_t index,
                                  uint16_t size, unsigned char* buffer, int timeoutMs) {
  if (!m_handle) return false;
  const int result = m_bus.ControlMsg(m_handle, requestType, request, value, index,
                                      reinterpret_cast<char*>(buffer), size, timeoutMs);
  // Only a negative result is a failure. A transfer shorter than size also returns true, and the
  // caller does not learn its length.
  if (result < 0) {
    KM_LOG(LOG_ERROR, "iRet=%d fail=%s", result, m_bus.StrError());
    return false;
  }
  return true;
}

bool KMUSBHandle::ClassRequestIn(uint8_t request, uint16_t value, uint16_t index, uint16_t size,
                                 unsigned char* buffer, int timeoutMs) {
  // 0xA1 is 0x80 (device to host) + 0x20 (class request) + 0x01 (addressed to an interface).
  return ControlTransfer(0xA1, request, value, index, size, buffer, timeoutMs);
}

bool KMUSBHandle::GetReport(uint16_t value, uint16_t index, uint16_t size, unsigned char* buffer,
                            int timeoutMs) {
  // Request 1 of the HID class is GET_REPORT. Its value carries the report type in the high byte
  // and the report ID in the low byte: 0x0300 asks for feature report 0.
  return ControlTransfer(0xA1, 1, value, index, size, buffer, timeoutMs);
}

bool KMUSBHandle::VendorRequestOut(uint16_t value, uint16_t index, uint16_t size,
                                   unsigned char* buffer, int timeoutMs) {
  // 0x40 is a vendor request from host to device, addressed to the device itself; the buffer holds
  // the data to send.
  return ControlTransfer(0x40, 12, value, index, size, buffer, timeoutMs);
}

// ---------------------------------------------------------------------------

namespace KMUSB {

bool Init() {
  // The exchange lets exactly one caller scan. A second caller returns true at once, possibly
  // while the first scan is still running.
  if (g_scanned.exchange(true)) return true;
  UsbBus& bus = Selection<UsbBus>::Get();
  AutoMutex lock(UsbBusMutex());
  bus.SetDebug(1);
  KM_LOG(LOG_MESSAGE, "Start USB Device");
  ScanUsbBus(bus, [](struct usb_device* device) {
    KM_LOG(LOG_MESSAGE, "Find USB Device PID=%d VID=%d", device->descriptor.idProduct,
           device->descriptor.idVendor);
    // Accepts no device, so the walk reaches and logs them all.
    return false;
  });
  KM_LOG(LOG_MESSAGE, "End USB Device");
  return true;
}

bool Exit() { return true; }

// Scans afresh without opening anything. The product ID comes first; both are plain ints, so
// swapped arguments compile and simply find nothing that matches.
bool IsDevicePresent(int productId, int vendorId) {
  return ScanUsbBus(Selection<UsbBus>::Get(), [&](struct usb_device* device) {
           return device->descriptor.idVendor == vendorId &&
                  device->descriptor.idProduct == productId;
         }) != nullptr;
}

// Returns the first matching device that opens, or an empty pointer. The product ID comes first
// here too.
std::unique_ptr<KMUSBHandle> Open(int productId, int vendorId) {
  std::unique_ptr<KMUSBHandle> opened;
  ScanUsbBus(Selection<UsbBus>::Get(), [&](struct usb_device* device) {
    if (device->descriptor.idVendor != vendorId || device->descriptor.idProduct != productId) {
      return false;
    }
    auto handle = std::make_unique<KMUSBHandle>();
    handle->SetIds(device->descriptor.idProduct, device->descriptor.idVendor);
    // A match that cannot be opened does not end the search: the handle is dropped and the scan
    // goes on to the next device with the same IDs.
    if (!handle->Open(device)) return false;
    KM_LOG(LOG_MESSAGE, "Get USB Device PID=%d VID=%d", device->descriptor.idProduct,
           device->descriptor.idVendor);
    opened = std::move(handle);
    return true;
  });
  return opened;
}

bool IsPrinterReady() { return true; }

bool ReleasePrinter() {
  std::lock_guard<std::mutex> lock(g_printerMutex);
  // Does nothing when the pointer is already empty, so repeated calls are harmless.
  g_printer.reset();
  return true;
}

bool IsPrinterPresent() { return true; }

}  // namespace KMUSB

}  // namespace km
