#include <sys/timex.h>

#include "time/system_clock_status.h"

namespace kestrave {

SystemClockStatus read_system_clock_status() {
  timex tx{};
  tx.modes = 0;  // read only
  const int state = ntp_adjtime(&tx);
  return status_from_kernel({.state = state,
                             .unsync_flag = (tx.status & STA_UNSYNC) != 0,
                             .max_error_us = tx.maxerror,
                             .estimated_error_us = tx.esterror,
                             .frequency_scaled_ppm = tx.freq});
}

}  // namespace kestrave
