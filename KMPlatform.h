// Platform hooks: where the cabinet's platform layer would set the clock,
// switch the display and reset the panel. In this edition they switch
// nothing; SetDisplayPower only records the wanted state.
#pragma once

#include <atomic>

namespace km {

int PlatformInit();
void SetDisplayPower(unsigned char on);
unsigned char GetDisplayPower();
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
