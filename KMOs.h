// Second operating-system layer: a date-and-time record and file helpers in
// narrow (UTF-8) text.
#pragma once

#include <cstdint>

namespace km {

struct OsDateTime {
  int32_t year = 0;
  int32_t month = 0;  // 1 to 12
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t millisecond = 0;
  int32_t dayOfWeek = 0;  // 0 = Sunday

  bool IsEmpty() const { return year <= 0; }
  // Takes exactly six runs of 1 to 4 digits (longer runs are skipped) as
  // year, month, day, hour, minute and second; otherwise clears all fields.
  bool Parse(const char* text);
  // "%d/%d/%d %d:%d:%d"; out holds at least 64 bytes.
  void Format(char* out) const;
};

void OsGetLocalTime(OsDateTime& out);

// The years a clock may be set to, by the user at the cabinet or by a
// browser.
constexpr int32_t SettableYearFirst = 2017;
constexpr int32_t SettableYearLast = 2099;
// True when the six fields form a real date and time (month 1 to 12, the
// day within its month, leap years counted, 0:00:00 to 23:59:59) in a year
// from SettableYearFirst to SettableYearLast: the one check before a clock
// value typed or sent is written.
bool OsIsSettableDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                          int32_t second);
void OsPrintNow();
uint32_t OsGetTickCount();
void OsSleep(uint32_t ms);
void OsDebugPrint(const char* text);
// Deletes the file (no shell is involved).
bool OsShellDelete(const char* path);
bool OsDeleteFile(const char* path);
bool OsFileExists(const char* path);
// False when the attributes cannot be read or the file is 4 GiB or larger.
bool OsGetFileSize(const char* path, uint64_t& size);
// Bytes available to the caller on the volume of the path.
bool OsGetFreeSpace(const char* path, uint64_t& bytes);
// The native separator is '/': the text is left as it is.
void OsToNativeSeparators(char* text, int length);

// Hooks of the layer: these return true...
bool OsInit();
bool OsInitTimer();
bool OsInitFileSystem();
bool OsInitNetwork();
bool OsInitDisplay();
bool OsInitInput();
bool OsInitSound();
bool OsInitUsb();
bool OsInitPrinter();
// ...and this one does nothing.
void OsExit();

}  // namespace km
