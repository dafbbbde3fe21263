#include "time/system_clock_status.h"

namespace kestrave {
namespace {

constexpr int KERNEL_TIME_ERROR = 5;

}  // namespace

SystemClockStatus status_from_kernel(const KernelClockAnswer& a) {
  SystemClockStatus s;
  s.readable = a.state >= 0;
  if (!s.readable) return s;
  s.synchronised = a.state != KERNEL_TIME_ERROR && !a.unsync_flag;
  s.frequency_ppm = static_cast<double>(a.frequency_scaled_ppm) / 65536.0;
  // Unsynchronised, the kernel's bounds only grow towards its 16 s ceiling.
  if (s.synchronised) {
    s.max_error_s = static_cast<double>(a.max_error_us) / 1e6;
    s.estimated_error_s = static_cast<double>(a.estimated_error_us) / 1e6;
  }
  return s;
}

SystemClockStatus status_from_windows(const WindowsClockAnswer& a) {
  SystemClockStatus s;
  s.readable = a.adjustment_read;
  if (!s.readable) return s;
  // Windows Time steers the clock through the adjustment; with it disabled,
  // nothing is keeping the clock in step.
  s.synchronised = a.time_service_running && !a.adjustment_disabled;
  s.source = a.configured_source;
  return s;
}

}  // namespace kestrave
