#pragma once

#include <optional>

namespace kestrave::ui {

// Whether something kept between frames must be made again: it was made from a
// key (a revision of the data, a view) and stays good while the key does. Work
// that goes over every sample then runs once per change, not once per frame.
template <class Key>
class ChangeWatch {
 public:
  // True the first time and whenever `key` differs from the key given last,
  // which it remembers: the caller makes the thing again from it.
  bool changed(const Key& key) {
    if (key_ && *key_ == key) return false;
    key_ = key;
    return true;
  }

 private:
  std::optional<Key> key_;
};

}  // namespace kestrave::ui
