// Platform hooks: where the cabinet's platform layer sets the clock,
// switches the display and resets the panel. In this edition only the clock
// is set (through the command layer, so a desktop build and the tests only
// record it); SetDisplayPower only records the wanted state.
#pragma once

#include <atomic>

namespace km {

int PlatformInit();
void SetDisplayPower(unsigned char on);
unsigned char GetDisplayPower();
// Sets the operating system's clock ("date -s", through RunCommand); a value
// that is no calendar time is logged and ignored.
void SetSystemClock(int year, int month, int day, int hour, int minute, int second);
void ResetLcd();
// Writes "0.0.0.1" and its terminating zero (8 bytes).
void GetPlatformVersion(char* out);

// The remaining hooks of the platform layer: the first group does nothing,
// the second returns 0.
void PlatformLcdOn();
void PlatformLcdOff();
void PlatformBacklightOn();
void PlatformBacklightOff();
void PlatformBuzzerOn();
void PlatformBuzzerOff();
void PlatformWatchdogKick();
void PlatformShutdown();
int PlatformOpenDevices();
int PlatformCloseDevices();
int PlatformInitDisplay();
int PlatformInitTouch();
int PlatformInitStorage();
int PlatformInitNetwork();

}  // namespace km
