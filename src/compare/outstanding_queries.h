#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

namespace kestrave {

// Which servers have a query outstanding (waiting for a permit or in flight), so
// that a cycle skips a server whose previous query has not finished instead of
// queueing another behind it: waiting queries never outnumber the servers,
// however slowly they answer. Safe from any thread.
class OutstandingQueries {
 public:
  // Held while one server's query is outstanding; releases the server when gone.
  class Claim {
   public:
    Claim() = default;
    Claim(Claim&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), index_(other.index_) {}
    Claim& operator=(Claim&& other) noexcept;
    ~Claim() { release(); }
    explicit operator bool() const { return owner_ != nullptr; }

   private:
    friend class OutstandingQueries;
    Claim(std::shared_ptr<OutstandingQueries> owner, std::size_t index)
        : owner_(std::move(owner)), index_(index) {}
    void release();

    std::shared_ptr<OutstandingQueries> owner_;
    std::size_t index_ = 0;
  };

  explicit OutstandingQueries(std::size_t servers);

  // A claim on server `index`, or an empty one when its query is still outstanding
  // (or `index` is out of range).
  static Claim try_claim(const std::shared_ptr<OutstandingQueries>& self, std::size_t index);
  // Queries outstanding now.
  std::size_t count() const { return count_.load(std::memory_order_relaxed); }

 private:
  std::unique_ptr<std::atomic<bool>[]> busy_;
  std::size_t size_;
  std::atomic<std::size_t> count_{0};
};

}  // namespace kestrave
