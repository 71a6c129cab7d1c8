// Helpers shared by the tests of the stored data.
#pragma once

#include <cstdint>

#include "data/KMCaptureRecord.h"

namespace km {
namespace test {

// A new record of that date and number of the day, every other field as a
// new record has it.
inline KMCaptureRecord Dated(uint16_t year, uint8_t month, uint8_t day, uint16_t number) {
  KMCaptureRecord r;
  r.year = year;
  r.month = month;
  r.day = day;
  r.number = number;
  return r;
}

}  // namespace test
}  // namespace km
