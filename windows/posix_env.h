#pragma once

// Forced into every test program cross-built for Windows: the POSIX setenv and
// unsetenv that tests use to pin the time zone (TZ=UTC; Windows' C run time reads
// TZ in its own "NAME[+-]HH" form, which "UTC" already is).
#ifdef __cplusplus
#include <cstdlib>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
#endif
