#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "runtime/channel.h"
#include "runtime/runtime.h"

namespace kestrave::testing {

inline std::unique_ptr<Runtime> make_runtime(Runtime::Options options = {}) {
  auto rt = Runtime::create(options);
  EXPECT_TRUE(rt.ok());
  return rt.ok() ? std::move(rt).value() : nullptr;
}

// Waits for the next message, failing the test instead of hanging (a wait that
// never ends usually means a worker thread is blocked).
template <class T>
T next(Receiver<T>& rx) {
  auto r = rx.receive_for(std::chrono::seconds(30));
  EXPECT_TRUE(r.value) << "nothing arrived in 30 s";
  return r.value ? std::move(*r.value) : T{};
}

}  // namespace kestrave::testing
