#pragma once

#include <imgui.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace kestrave::ui {

// Buffers reused from frame to frame keep the room of their largest frame: a
// page that opens with thousands of chart triangles, before the charts are kept
// as pixels, would leave megabytes reserved for the rest of the day. A buffer
// gives its room back once it holds a quarter of it or less, and only when that
// room is worth the reallocations of growing again.
inline constexpr std::size_t SPARE_ROOM_BYTES = 256 * 1024;

// Whether a buffer with room for `capacity` elements of `element_bytes` that
// holds `size` of them should give its room back.
constexpr bool too_roomy(std::size_t size, std::size_t capacity, std::size_t element_bytes) {
  return capacity * element_bytes >= SPARE_ROOM_BYTES && size <= capacity / 4;
}

// Frees a buffer's storage when it is too roomy for what it holds, which goes too.
template <class T>
void release_if_roomy(ImVector<T>& buffer) {
  if (too_roomy(static_cast<std::size_t>(buffer.Size), static_cast<std::size_t>(buffer.Capacity),
                sizeof(T))) {
    buffer.clear();  // ImVector::clear frees its storage
  }
}
template <class T>
void release_if_roomy(std::vector<T>& buffer) {
  if (too_roomy(buffer.size(), buffer.capacity(), sizeof(T))) {
    buffer.clear();
    buffer.shrink_to_fit();
  }
}

// Frees the vertex and index buffers of `data`'s draw lists that are too roomy
// for what they hold. Only once the frame has been drawn: Dear ImGui refills the
// lists from scratch for the next frame.
void release_spare_room(ImDrawData& data);

// What a frame allocates and frees stays resident until the heap is told to give
// its free pages back (free_memory.h); the loop does so this often, right after a
// frame, so that the memory of a frame far larger than the usual ones goes back.
inline constexpr std::chrono::seconds MEMORY_RETURN_INTERVAL{5};

// Whether free memory is due to go back at `now`, the last time being `last`.
constexpr bool memory_return_due(std::chrono::steady_clock::time_point last,
                                 std::chrono::steady_clock::time_point now) {
  return now - last >= MEMORY_RETURN_INTERVAL;
}

}  // namespace kestrave::ui
