#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrave {

// What the operating system's own time service says of this computer's clock.
// Only ever read: the program never sets the clock.
struct SystemClockStatus {
  bool readable = false;                      // the system answered at all
  bool synchronised = false;                  // it says a time service keeps the clock in step
  std::optional<double> max_error_s{};        // the most it says the clock may be off
  std::optional<double> estimated_error_s{};  // what it thinks it is off
  std::optional<double> frequency_ppm{};      // the rate correction it applies
  std::string source{};                       // the time source it names, if any
};

// What Linux's ntp_adjtime answers in read mode, as plain numbers.
struct KernelClockAnswer {
  int state = 0;                  // its return value: 5 (TIME_ERROR) when unsynchronised
  bool unsync_flag = false;       // STA_UNSYNC in its status
  long max_error_us = 0;          // maxerror
  long estimated_error_us = 0;    // esterror
  long frequency_scaled_ppm = 0;  // freq: ppm with 16 binary fraction bits
};
SystemClockStatus status_from_kernel(const KernelClockAnswer& answer);

// What Windows says: GetSystemTimeAdjustmentPrecise's "adjustment disabled" (no
// time service is steering the clock) and the Windows Time service's state and
// configured source.
struct WindowsClockAnswer {
  bool adjustment_read = false;
  bool adjustment_disabled = true;
  bool time_service_running = false;
  std::string configured_source{};  // its NtpServer setting, flags left off
};
SystemClockStatus status_from_windows(const WindowsClockAnswer& answer);

// Asks this system: ntp_adjtime on Linux, the calls above on Windows.
SystemClockStatus read_system_clock_status();

}  // namespace kestrave
