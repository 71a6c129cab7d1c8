/*
 * Builds linked libusb 0.1 structures from the test's device specs once, in the constructor, and
 * then answers each bus call from those specs and from scripted results. The calls that stand for
 * bus traffic append an entry to one call log, which tests read back to check order and arguments.
 * A device is known by its position across all busses, and that index links its spec, its
 * usb_device and the handles opened on it. Open hands out handles carrying the index, and the
 * later calls use it to choose between success and a failure code.
 */
#include "platform/CameraFakeUsbBus.h"

#include <cstring>
#include <thread>

namespace km {
namespace test {

// Stands behind the opaque usb_dev_handle pointer. The entry stays in m_handles after Close, so
// the device index can still be read and a second Close can be told from the first.
struct FakeUsbBus::Handle {
  int device;
  bool open = true;
};

// Every spec adds one entry to both m_specs and m_devices, even without descriptors, so the two
// share an index. With busses of one and two devices, the second bus holds indexes 1 and 2.
FakeUsbBus::FakeUsbBus(const std::vector<std::vector<FakeDevice>>& busses) {
  struct usb_bus* previousBus = nullptr;
  for (const std::vector<FakeDevice>& devices : busses) {
    m_busses.push_back(std::make_unique<struct usb_bus>());
    struct usb_bus* bus = m_busses.back().get();
    std::memset(bus, 0, sizeof *bus);
    if (previousBus) previousBus->next = bus;
    bus->prev = previousBus;
    previousBus = bus;
    struct usb_device* previous = nullptr;
    for (const FakeDevice& spec : devices) {
      m_specs.push_back(spec);
      m_devices.push_back(std::make_unique<struct usb_device>());
      struct usb_device* d = m_devices.back().get();
      std::memset(d, 0, sizeof *d);
      d->bus = bus;
      d->descriptor.bLength = USB_DT_DEVICE_SIZE;
      d->descriptor.bDescriptorType = USB_DT_DEVICE;
      d->descriptor.bcdUSB = 0x0200;
      d->descriptor.idVendor = spec.vendor;
      d->descriptor.idProduct = spec.product;
      d->descriptor.bNumConfigurations = 1;
      // Skipping this block leaves d->config null from the memset, which is how a device with an
      // unread configuration appears to the caller.
      if (!spec.noDescriptors) {
        // The spare element keeps the array from having length zero; bNumEndpoints counts only the
        // real endpoints.
        m_endpoints.push_back(
            std::make_unique<struct usb_endpoint_descriptor[]>(spec.endpoints.size() + 1));
        struct usb_endpoint_descriptor* e = m_endpoints.back().get();
        for (size_t k = 0; k < spec.endpoints.size(); ++k) {
          std::memset(&e[k], 0, sizeof e[k]);
          e[k].bLength = USB_DT_ENDPOINT_SIZE;
          e[k].bDescriptorType = USB_DT_ENDPOINT;
          e[k].bEndpointAddress = spec.endpoints[k].address;
          e[k].bmAttributes = spec.endpoints[k].attributes;
          e[k].wMaxPacketSize = 512;
        }
        m_altsettings.push_back(std::make_unique<struct usb_interface_descriptor>());
        struct usb_interface_descriptor* a = m_altsettings.back().get();
        std::memset(a, 0, sizeof *a);
        a->bLength = USB_DT_INTERFACE_SIZE;
        a->bDescriptorType = USB_DT_INTERFACE;
        a->bInterfaceNumber = spec.interfaceNumber;
        a->bNumEndpoints = uint8_t(spec.endpoints.size());
        a->bInterfaceClass = 0xFF;
        a->endpoint = e;
        m_interfaces.push_back(std::make_unique<struct usb_interface>());
        struct usb_interface* itf = m_interfaces.back().get();
        itf->altsetting = a;
        itf->num_altsetting = 1;
        m_configs.push_back(std::make_unique<struct usb_config_descriptor>());
        struct usb_config_descriptor* c = m_configs.back().get();
        std::memset(c, 0, sizeof *c);
        c->bLength = USB_DT_CONFIG_SIZE;
        c->bDescriptorType = USB_DT_CONFIG;
        c->bNumInterfaces = 1;
        c->bConfigurationValue = spec.configurationValue;
        c->MaxPower = 50;
        c->interface = itf;
        d->config = c;
      }
      // previous starts as null for each bus, so the first device becomes that bus's list head and
      // no device list runs on into the next bus.
      if (previous) previous->next = d;
      else bus->devices = d;
      d->prev = previous;
      previous = d;
    }
  }
}

FakeUsbBus::~FakeUsbBus() = default;

// The level goes into the value field of the record, and device is -1 because the call concerns no
// device. Other calls with a single integer argument use value the same way.
void FakeUsbBus::SetDebug(int level) { Record({"set_debug", -1, 0, 0, 0, 0, 0, level, 0}); }

void FakeUsbBus::Init() { Record({"init"}); }

int FakeUsbBus::FindBusses() {
  // Another thread can take the scan lock only when our caller does not hold it.
  bool free = false;
  // The attempt has to come from a second thread, because a try by the thread that owns the lock
  // need not fail. Joining before free is read makes its value final.
  std::thread probe([&free] {
    if (UsbBusMutex().TryLock() == wxMUTEX_NO_ERROR) {
      free = true;
      UsbBusMutex().Unlock();
    }
  });
  probe.join();
  // One unlocked scan clears the flag for good; later locked scans do not set it again.
  if (free) m_scansLocked = false;
  ++m_scans;
  Record({"find_busses"});
  return int(m_busses.size());
}

int FakeUsbBus::FindDevices() {
  Record({"find_devices"});
  return 0;
}

struct usb_bus* FakeUsbBus::GetBusses() {
  return m_busses.empty() ? nullptr : m_busses.front().get();
}

// The attempt is recorded before it can fail, so refused opens show up in the log too. A pointer
// that is not one of this bus's devices is logged as -1 and gives null.
usb_dev_handle* FakeUsbBus::Open(struct usb_device* device) {
  int index = -1;
  for (size_t i = 0; i < m_devices.size(); ++i) {
    if (m_devices[i].get() == device) index = int(i);
  }
  Record({"open", index});
  if (index < 0 || m_specs[size_t(index)].openFails) return nullptr;
  m_handles.push_back(std::make_unique<Handle>(Handle{index}));
  ++m_openHandles;
  return reinterpret_cast<usb_dev_handle*>(m_handles.back().get());
}

int FakeUsbBus::DeviceIndex(usb_dev_handle* handle) const {
  return handle ? reinterpret_cast<const Handle*>(handle)->device : -1;
}

// Only the first close of a handle lowers the open count; a null or already closed handle returns
// -1, though it is still recorded.
int FakeUsbBus::Close(usb_dev_handle* handle) {
  Record({"close", DeviceIndex(handle)});
  Handle* h = reinterpret_cast<Handle*>(handle);
  if (!h || !h->open) return -1;
  h->open = false;
  --m_openHandles;
  return 0;
}

int FakeUsbBus::SetConfiguration(usb_dev_handle* handle, int configuration) {
  const int d = DeviceIndex(handle);
  Record({"set_configuration", d, 0, 0, 0, 0, 0, configuration, 0});
  return m_specs[size_t(d)].configurationFails ? -16 : 0;
}

int FakeUsbBus::ClaimInterface(usb_dev_handle* handle, int interface) {
  const int d = DeviceIndex(handle);
  Record({"claim_interface", d, 0, 0, 0, 0, 0, interface, 0});
  // A bound kernel driver blocks the claim until DetachKernelDriver clears the flag, whereas
  // claimFails refuses it for good.
  return m_specs[size_t(d)].claimFails || m_specs[size_t(d)].kernelDriver ? -16 : 0;
}

int FakeUsbBus::ReleaseInterface(usb_dev_handle* handle, int interface) {
  Record({"release_interface", DeviceIndex(handle), 0, 0, 0, 0, 0, interface, 0});
  return 0;
}

int FakeUsbBus::GetDriver(usb_dev_handle* handle, int interface, char* name, unsigned int size) {
  const int d = DeviceIndex(handle);
  Record({"get_driver", d, 0, 0, 0, 0, 0, interface, 0});
  if (!m_specs[size_t(d)].kernelDriver) return -61;
  // The name has 12 characters, so size must be at least 13 for the copy to end in a zero.
  std::strncpy(name, "usbfs-holder", size);
  return 0;
}

int FakeUsbBus::DetachKernelDriver(usb_dev_handle* handle, int interface) {
  const int d = DeviceIndex(handle);
  Record({"detach_kernel_driver", d, 0, 0, 0, 0, 0, interface, 0});
  // This changes the bus's own copy of the spec, so the detachment lasts across handles while the
  // test's FakeDevice keeps its value.
  m_specs[size_t(d)].kernelDriver = false;
  return 0;
}

int FakeUsbBus::BulkRead(usb_dev_handle* handle, int endpoint, char* bytes, int size,
                         int timeoutMs) {
  Record({"bulk_read", DeviceIndex(handle), endpoint, size, timeoutMs});
  if (reads.empty()) return -110;
  const int result = reads.front().result;
  reads.pop_front();
  // The data is a counting pattern: a result of 16 with size 64 writes bytes 0 to 15. A negative
  // result writes nothing, and a result above size is returned as scripted while the copy stops at
  // size.
  for (int i = 0; i < result && i < size; ++i) bytes[i] = char(i);
  return result;
}

int FakeUsbBus::BulkWrite(usb_dev_handle* handle, int endpoint, const char* /*bytes*/, int size,
                          int timeoutMs) {
  Record({"bulk_write", DeviceIndex(handle), endpoint, size, timeoutMs});
  if (writes.empty()) return size;
  const int result = writes.front().result;
  writes.pop_front();
  return result;
}

int FakeUsbBus::ControlMsg(usb_dev_handle* handle, int requestType, int request, int value,
                           int index, char* /*bytes*/, int size, int timeoutMs) {
  Record({"control_msg", DeviceIndex(handle), 0, size, timeoutMs, requestType, request, value,
          index});
  return controlResult;
}

// Returns copies in call order, so the list does not change when further calls are recorded.
std::vector<FakeCall> FakeUsbBus::CallsNamed(const std::string& name) const {
  std::vector<FakeCall> out;
  for (const FakeCall& c : calls) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

}  // namespace test
}  // namespace km
