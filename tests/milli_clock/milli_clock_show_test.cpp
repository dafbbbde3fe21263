// The clock page over a real clock whose worker asks a fake server.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_query.h"
#include "milli_clock/clock_panel_logic.h"
#include "milli_clock/milli_clock.h"
#include "page_driver.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using harness::ImGuiHarness;
using harness::TextRun;

// The page over a real clock whose worker asks a fake server.
class LiveClockPage : public testing::PageDriver {
 public:
  LiveClockPage(ImGuiHarness& h, MilliClock& clock) : PageDriver(h), clock_(clock) {}

 protected:
  void show(ui::PanelLayout& layout) override { clock_.show(frame, layout, flags, h_.fonts()); }

 private:
  MilliClock& clock_;
};

TEST(MilliClockShow, ControlsReachTheWorkerAndItsStateReachesTheStatusLine) {
  auto h = ImGuiHarness::create();
  ASSERT_TRUE(h.ok()) << h.error().chain();
  testing::FakeQuery fake;  // answers 5 ms ahead, 20 ms round trip
  MilliClockOptions options;
  options.load_servers = [](bool) {
    return Result<std::vector<ServerEntry>>(
        std::vector<ServerEntry>{{"1.A", "a.test"}, {"2.B", "b.test"}});
  };
  options.query = fake.fn();
  options.timing.quick_spacing = 1h;  // only the syncs that are asked for
  MilliClock clock(nullptr, options);
  LiveClockPage page(*h.value(), clock);
  page.settle();
  ASSERT_TRUE(fake.wait_returned(1));

  page.choose("1.A", "2.B");
  EXPECT_EQ(clock.selected, 1u);
  ASSERT_TRUE(fake.wait_returned(2));
  EXPECT_EQ(fake.calls()[1].host, "b.test");

  // The status shows the success once the worker has published it.
  const TextRun* ok = nullptr;
  for (int i = 0; i < 2000 && ok == nullptr; ++i) {
    page.draw();
    ok = page.run_containing("(RTT 20 ms, ");
    if (ok == nullptr) std::this_thread::sleep_for(5ms);
  }
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->colour, STATUS_SUCCESS_COLOUR);
  EXPECT_EQ(ok->text.rfind("Last sync ", 0), 0u);
  EXPECT_EQ(clock.offset_ns(), 5'000'000);
  // Under it, how far off this computer is: 5 ms, within half the 20 ms round
  // trip and the reply's precision (a bound that grows by Φ until a drift is
  // known), so as good as in step.
  const TextRun* offset = page.run_containing("This computer is in step (within \u00B1 10.0");
  ASSERT_NE(offset, nullptr);
  EXPECT_GT(offset->min.y, ok->max.y) << "on a line of its own under the status";

  page.click("Sync Now");
  EXPECT_TRUE(fake.wait_returned(3));
}

}  // namespace
}  // namespace kestrave
