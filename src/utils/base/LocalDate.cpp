#include "utils/base/LocalDate.h"

#include <ctime>

const LocalDate* getLocalDate(uint8_t* timeOfDay) {
  thread_local LocalDate cached{};
  if (timeOfDay == nullptr && cached.year != 0) return &cached;

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  cached = {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
            static_cast<uint8_t>(local.tm_mday)};
  if (timeOfDay != nullptr) {
    timeOfDay[0] = static_cast<uint8_t>(local.tm_hour);
    timeOfDay[1] = static_cast<uint8_t>(local.tm_min);
    timeOfDay[2] = static_cast<uint8_t>(local.tm_sec);
  }
  return &cached;
}
