/*
 * Answers questions about time, files and disk space through direct POSIX calls, and hands ticks
 * and sleeping on to the clock functions. The file queries return false on failure and leave their
 * output parameter untouched, whereas a failed Parse clears its record. The functions share no
 * state, and the initialisation hooks do no work, so no order of calls is needed.
 */
#include "KMOs.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>

#include "KMClock.h"
#include "KMDefine.h"

namespace km {

// Whatever is not a digit separates the numbers, so "2024-03-05 07:08:09" and "2024/3/5 7:8:9"
// give the same record. Ranges are not checked: month 13 passes, so OsIsSettableDateTime has to
// follow before the values set a clock. A null text fails like an empty one.
bool OsDateTime::Parse(const char* text) {
  int32_t numbers[6] = {0, 0, 0, 0, 0, 0};
  int found = 0;
  bool tooMany = false;
  const char* p = text ? text : "";
  while (*p) {
    if (!isdigit(static_cast<unsigned char>(*p))) {
      ++p;
      continue;
    }
    const char* start = p;
    int32_t value = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
      // Only the first four digits are added, so a long run cannot overflow value; the loop still
      // consumes the run to its end.
      if (p - start < 4) value = value * 10 + (*p - '0');
      ++p;
    }
    if (p - start > 4) continue;  // longer runs do not count
    if (found == 6) {
      tooMany = true;
      break;
    }
    numbers[found++] = value;
  }
  if (found != 6 || tooMany) {
    *this = OsDateTime();
    return false;
  }
  year = numbers[0];
  month = numbers[1];
  day = numbers[2];
  hour = numbers[3];
  minute = numbers[4];
  second = numbers[5];
  millisecond = 0;
  dayOfWeek = 0;
  return true;
}

void OsDateTime::Format(char* out) const {
  snprintf(out, 64, "%d/%d/%d %d:%d:%d", year, month, day, hour, minute, second);
}

void OsGetLocalTime(OsDateTime& out) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  const time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &local);
  // tm counts years from 1900 and months from 0, the record in calendar numbers: 124 and 2 become
  // 2024 and 3.
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  out.second = local.tm_sec;
  out.millisecond = static_cast<int32_t>(tv.tv_usec / 1000);
  out.dayOfWeek = local.tm_wday;
}

bool OsIsSettableDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                          int32_t second) {
  static const int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked first because month - 1 indexes the table below.
  if (year < SettableYearFirst || year > SettableYearLast || month < 1 || month > 12 || day < 1) return false;
  // 2024 divides by 4 but not by 100, so its February gets 28 + 1 = 29 days.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int32_t inMonth = days[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= inMonth && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

void OsPrintNow() {
  OsDateTime now;
  OsGetLocalTime(now);
  char text[80];
  now.Format(text);
  char line[96];
  snprintf(line, sizeof line, "%s\n", text);  // the text goes nowhere
  (void)line;
}

uint32_t OsGetTickCount() { return GetTickMs(); }

void OsSleep(uint32_t ms) { SleepMs(ms); }

void OsDebugPrint(const char* text) { fprintf(stderr, "system %s\n", text ? text : ""); }

bool OsShellDelete(const char* path) { return path && unlink(path) == 0; }

bool OsDeleteFile(const char* path) { return path && unlink(path) == 0; }

bool OsFileExists(const char* path) {
  struct stat st {};
  return path && stat(path, &st) == 0;
}

bool OsGetFileSize(const char* path, uint64_t& size) {
  struct stat st {};
  if (!path || stat(path, &st) != 0) return false;
  const uint64_t bytes = static_cast<uint64_t>(st.st_size);
  if (bytes >= (uint64_t(1) << 32)) return false;
  size = bytes;
  return true;
}

bool OsGetFreeSpace(const char* path, uint64_t& bytes) {
  struct statvfs vfs {};
  if (!path || statvfs(path, &vfs) != 0) return false;
  // f_bavail counts blocks of f_frsize bytes; both are widened first so that the product is formed
  // in 64 bits.
  bytes = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
  return true;
}

void OsToNativeSeparators(char*, int) {}

bool OsInit() { return true; }
bool OsInitTimer() { return true; }
bool OsInitFileSystem() { return true; }
bool OsInitNetwork() { return true; }
bool OsInitDisplay() { return true; }
bool OsInitInput() { return true; }
bool OsInitSound() { return true; }
bool OsInitUsb() { return true; }
bool OsInitPrinter() { return true; }
void OsExit() {}

}  // namespace km
