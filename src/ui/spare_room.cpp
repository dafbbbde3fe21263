/*
 * Applies release_if_roomy to the vertex and index buffers of each draw list in turn.
 */
#include "ui/spare_room.h"

namespace kestrave::ui {

void release_spare_room(ImDrawData& data) {
  for (int l = 0; l < data.CmdListsCount; ++l) {
    ImDrawList& list = *data.CmdLists[l];
    release_if_roomy(list.VtxBuffer);
    release_if_roomy(list.IdxBuffer);
  }
}

}  // namespace kestrave::ui
