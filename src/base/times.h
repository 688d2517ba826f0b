// Broken-down time without the shared buffer of std::localtime / std::gmtime, which another
// thread may overwrite. POSIX and Windows spell the thread-safe forms differently.
#pragma once

#include <ctime>

namespace velmora::times {

inline std::tm local(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

inline std::tm utc(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  return tm;
}

}  // namespace velmora::times
