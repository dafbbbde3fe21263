#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "config/settings_file.h"
#include "milli_clock/clock_command.h"
#include "milli_clock/clock_panel.h"
#include "milli_clock/clock_sync_state.h"
#include "milli_clock/clock_view_mode.h"
#include "milli_clock/sync_worker.h"
#include "nts/query_server.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "time/local_date_time.h"

namespace kestrave {

namespace ui {
class Frame;
class PanelLayout;
}  // namespace ui
struct DisplayFlags;
class FontSet;

// What the clock is built from. The program uses the defaults; tests replace
// the network and the settings file and shrink the timing.
struct MilliClockOptions {
  std::function<Result<std::vector<ServerEntry>>(bool include_system)> load_servers =
      load_server_list;
  NtpQueryFn query = query_server;
  SyncTiming timing;
  std::function<SystemClockStatus()> read_system_clock = read_system_clock_status;
};

// The millisecond clock: the local wall clock corrected by the offset to one
// NTP server, kept up to date by a worker thread that this object owns. The
// GUI thread copies the offset under a lock held only for the copy, and never
// waits on the network.
class MilliClock {
 public:
  // `runtime` (may be null) runs the queries on its blocking pool and must
  // outlive the clock. Starts the worker, which synchronises at once.
  explicit MilliClock(Runtime* runtime, MilliClockOptions options = {});
  // Stops the worker and waits for it: at most until a query in progress returns.
  ~MilliClock();
  MilliClock(const MilliClock&) = delete;
  MilliClock& operator=(const MilliClock&) = delete;

  // The local date-time now, moved by the current offset: the newest filtered
  // one, moved on by this computer's drift since it was measured.
  LocalDateTime corrected_now() const;

  std::int64_t offset_ns() const { return shared_->offset_ns.load(); }
  // A copy of the worker's published state, taken under its lock.
  ClockSyncState sync_state() const;
  const std::vector<ServerEntry>& servers() const { return shared_->servers; }

  // The clock page, once per frame while it is shown: paces the next frame, draws
  // the controls (while the menu is visible) and the clock. GUI thread only.
  void show(ui::Frame& frame, ui::PanelLayout& layout, const DisplayFlags& flags,
            const FontSet& fonts);

  // Hands a command to the worker; dropped when the worker has ended.
  void send(ClockCommand command) { (void)commands_.send(std::move(command)); }

  // The panel's own settings; the worker holds the effective (clamped) ones.
  std::size_t selected = 0;
  std::uint64_t interval_secs = DEFAULT_SYNC_INTERVAL_SECS;
  float size = 1.0f;  // of the digital readout
  bool performance_max = false;
  ClockViewMode view_mode = ClockViewMode::Split;

 private:
  MilliClock(Runtime* runtime, MilliClockOptions options,
             std::pair<Sender<ClockCommand>, Receiver<ClockCommand>> channel);

  LabelWidthCache server_label_width_;
  DialNumeralPixels dial_pixels_;
  std::unique_ptr<ClockShared> shared_;  // outlives the worker: joined first
  Sender<ClockCommand> commands_;
  std::thread worker_;
};

}  // namespace kestrave
