#include "ui/spare_room.h"

namespace kestrave::ui {
namespace {

template <class T>
void release_if_roomy(ImVector<T>& buffer) {
  if (too_roomy(static_cast<std::size_t>(buffer.Size), static_cast<std::size_t>(buffer.Capacity),
                sizeof(T))) {
    buffer.clear();  // ImVector::clear frees its storage
  }
}

}  // namespace

void release_spare_room(ImDrawData& data) {
  for (int l = 0; l < data.CmdListsCount; ++l) {
    ImDrawList& list = *data.CmdLists[l];
    release_if_roomy(list.VtxBuffer);
    release_if_roomy(list.IdxBuffer);
  }
}

}  // namespace kestrave::ui
