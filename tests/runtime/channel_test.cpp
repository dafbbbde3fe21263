/*
 * Checks the channel's contract with real threads: sending does not block, each sender's order is
 * kept, and a receive result tells an empty channel from a closed one. Closing depends on which
 * Sender and Receiver handles are still alive, so the tests end handles by scope and by move.
 */
#include "runtime/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace kestrave {
namespace {

using namespace std::chrono_literals;

TEST(Channel, SendersNeverWaitAndEachSendersOrderIsKept) {
  auto [tx, rx] = make_channel<std::pair<int, int>>();
  constexpr int SENDERS = 4;
  constexpr int EACH = 20'000;
  // Nobody receives while the senders run: an unbounded channel must take it all.
  std::vector<std::thread> senders;
  for (int s = 0; s < SENDERS; ++s) {
    // Each thread owns a copy of the sender.
    senders.emplace_back([s, tx = tx] {
      for (int i = 0; i < EACH; ++i) ASSERT_TRUE(tx.send({s, i}));
    });
  }
  for (auto& t : senders) t.join();

  std::vector<int> next(SENDERS, 0);
  int total = 0;
  // All senders have been joined, so an empty result means that the queue is drained. The original
  // `tx` is still alive, so the channel does not close here.
  for (auto r = rx.try_receive(); r.value; r = rx.try_receive()) {
    auto [s, i] = *r.value;
    // Messages of different senders may interleave freely, so the expected number is kept per
    // sender.
    ASSERT_EQ(i, next[s]) << "sender " << s;
    ++next[s];
    ++total;
  }
  EXPECT_EQ(total, SENDERS * EACH);
}

TEST(Channel, ClosesOnlyWhenEverySenderIsGoneAndTheQueueIsEmpty) {
  auto [tx, rx] = make_channel<int>();
  auto r = rx.try_receive();
  EXPECT_FALSE(r.value);
  EXPECT_FALSE(r.closed);

  {
    Sender<int> second = tx;
    // The moved-from `tx` outlives the block, yet the channel must close after it: only `second`
    // and `moved` count as senders.
    Sender<int> moved = std::move(tx);
    ASSERT_TRUE(second.send(1));
    ASSERT_TRUE(moved.send(2));
  }
  r = rx.try_receive();
  ASSERT_TRUE(r.value);
  EXPECT_EQ(*r.value, 1);
  r = rx.try_receive();
  ASSERT_TRUE(r.value);
  EXPECT_EQ(*r.value, 2);
  r = rx.try_receive();
  EXPECT_FALSE(r.value);
  EXPECT_TRUE(r.closed);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<std::shared_ptr<int>>();
  auto payload = std::make_shared<int>(7);
  // The queued copy raises the use count to 2, so a count of 1 below shows that the queue let go
  // of it.
  ASSERT_TRUE(tx.send(payload));
  { auto gone = std::move(rx); }
  EXPECT_EQ(payload.use_count(), 1) << "queued messages are dropped with the receiver";
  EXPECT_FALSE(tx.send(payload));
  EXPECT_EQ(payload.use_count(), 1);
}

TEST(Channel, TimedReceiveWakesForAMessageOrTheLastSenderLeaving) {
  auto [tx, rx] = make_channel<int>();
  // Nothing comes: the wait times out empty.
  auto r = rx.receive_for(20ms);
  EXPECT_FALSE(r.value);
  EXPECT_FALSE(r.closed);
  // Zero only takes what is queued.
  ASSERT_TRUE(tx.send(5));
  r = rx.receive_for(0ms);
  ASSERT_TRUE(r.value);
  EXPECT_EQ(*r.value, 5);

  // The wait ends long before its time-out, in each case. The bound only has to
  // separate "woken" from "waited the whole minute".
  auto t0 = std::chrono::steady_clock::now();
  std::thread sender([&tx] {
    std::this_thread::sleep_for(20ms);
    (void)tx.send(9);
  });
  // Usually already waiting when the message comes, 20 ms after the thread starts.
  r = rx.receive_for(60s);
  sender.join();
  ASSERT_TRUE(r.value);
  EXPECT_EQ(*r.value, 9);

  // The thread takes over the only sender, and `last` ends it when the lambda returns, while the
  // receiver waits.
  std::thread leaver([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(20ms);
    auto last = std::move(tx);
  });
  r = rx.receive_for(60s);
  leaver.join();
  EXPECT_FALSE(r.value);
  EXPECT_TRUE(r.closed);
  // The clock covers both waits, so a single missed wake-up, at 60 s, would exceed the bound.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
}

}  // namespace
}  // namespace kestrave
