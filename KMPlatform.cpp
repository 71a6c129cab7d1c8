#include "KMPlatform.h"

#include <cstring>

namespace km {

namespace {
std::atomic<unsigned char> g_displayPowerState{1};
}

int PlatformInit() { return PlatformOpenDevices(); }

void SetDisplayPower(unsigned char on) {
  if (on != g_displayPowerState.load()) g_displayPowerState.store(on);
}

unsigned char GetDisplayPower() { return g_displayPowerState.load(); }

void SetSystemClock(int, int, int, int, int, int) {}

void ResetLcd() {}

void GetPlatformVersion(char* out) { memcpy(out, "0.0.0.1", 8); }

void PlatformLcdOn() {}
void PlatformLcdOff() {}
void PlatformBacklightOn() {}
void PlatformBacklightOff() {}
void PlatformBuzzerOn() {}
void PlatformBuzzerOff() {}
void PlatformWatchdogKick() {}
void PlatformShutdown() {}
int PlatformOpenDevices() { return 0; }
int PlatformCloseDevices() { return 0; }
int PlatformInitDisplay() { return 0; }
int PlatformInitTouch() { return 0; }
int PlatformInitStorage() { return 0; }
int PlatformInitNetwork() { return 0; }

}  // namespace km
