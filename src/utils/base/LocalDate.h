#pragma once

#include <cstdint>

struct LocalDate {
  uint16_t year;
  uint8_t month;  ///< 1 to 12.
  uint8_t day;
};

/// The calling thread's cached date. It is read from the calendar on the first call and whenever
/// `timeOfDay` is given, whose three bytes then receive hour, minute and second.
const LocalDate* getLocalDate(uint8_t* timeOfDay = nullptr);
