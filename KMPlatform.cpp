/*
 * Keeps the display's power state as a flag and sets the system clock by running a date command;
 * the remaining calls do nothing or give a fixed answer. SetDisplayPower only stores the state for
 * GetDisplayPower to return and switches no hardware itself.
 */
#include "KMPlatform.h"

#include <cstring>

#include "KMCommand.h"
#include "KMDefine.h"
#include "KMLog.h"

namespace km {

namespace {
std::atomic<unsigned char> g_displayPowerState{1};

bool IsCalendarTime(int year, int month, int day, int hour, int minute, int second) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The upper limit keeps the year to the four digits of the date command; the month is checked
  // before it indexes days.
  if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int inMonth = days[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= inMonth && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}
}  // namespace

int PlatformInit() { return PlatformOpenDevices(); }

void SetDisplayPower(unsigned char on) {
  if (on != g_displayPowerState.load()) g_displayPowerState.store(on);
}

unsigned char GetDisplayPower() { return g_displayPowerState.load(); }

// The check comes before the command text is built: 2023-2-30 is logged and no command runs, as
// that February has 28 days.
void SetSystemClock(int year, int month, int day, int hour, int minute, int second) {
  if (!IsCalendarTime(year, month, day, hour, minute, second)) {
    WriteLog(LOG_ERROR, __FILE__, __LINE__, "system clock not set: %d-%d-%d %d:%d:%d is no time", year, month, day,
             hour, minute, second);
    return;
  }
  RunCommand(FormatCLocale("date -s '%04d-%02d-%02d %02d:%02d:%02d'", year, month, day, hour, minute, second));
}

void ResetLcd() {}

// Copies seven characters and the terminating zero, so out must hold at least 8 bytes.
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
