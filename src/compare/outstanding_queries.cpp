#include "compare/outstanding_queries.h"

#include <utility>

namespace kestrave {

OutstandingQueries::OutstandingQueries(std::size_t servers)
    : busy_(std::make_unique<std::atomic<bool>[]>(servers)), size_(servers) {}

OutstandingQueries::Claim OutstandingQueries::try_claim(
    const std::shared_ptr<OutstandingQueries>& self, std::size_t index) {
  if (index >= self->size_ || self->busy_[index].exchange(true, std::memory_order_acq_rel)) {
    return {};
  }
  self->count_.fetch_add(1, std::memory_order_relaxed);
  return Claim(self, index);
}

OutstandingQueries::Claim& OutstandingQueries::Claim::operator=(Claim&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
    index_ = other.index_;
  }
  return *this;
}

void OutstandingQueries::Claim::release() {
  if (owner_ == nullptr) return;
  owner_->count_.fetch_sub(1, std::memory_order_relaxed);
  owner_->busy_[index_].store(false, std::memory_order_release);
  owner_ = nullptr;
}

}  // namespace kestrave
