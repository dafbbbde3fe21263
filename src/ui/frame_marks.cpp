/*
 * Describes a frame's draw data as marks, then cuts that same data down to the boxes that need
 * redrawing. mark_frame and FrameCut walk the lists and commands in the same order, and FrameCut
 * finds a command's marks purely by counting, so both must agree on how many marks each command
 * yields. The cut works by swapping buffers between the draw lists and CutRoom, so both must
 * outlive the FrameCut, and the number of lists must not change while it lives.
 */
#include "ui/frame_marks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ui/opaque_fill.h"
#include "ui/spare_room.h"

namespace kestrave::ui {
namespace {

// A 64-bit hash of a mark's words: a multiply-xorshift round per word and
// MurmurHash3's finaliser. Two different marks are taken as the same only when
// their 64-bit keys and their bounds both agree.
class KeyHash {
 public:
  void add(std::uint64_t word) {
    h_ = (h_ ^ word) * 0x9E3779B97F4A7C15ULL;
    h_ ^= h_ >> 29;
  }
  // Takes eight bytes at a time, through memcpy because p need not be aligned. The last 0 to 7
  // bytes go in as one more word with their count in the top byte: a 20-byte vertex gives two
  // whole words and a tail of 4 bytes marked with 4.
  void add_bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (; n >= 8; n -= 8, b += 8) {
      std::uint64_t w;
      std::memcpy(&w, b, 8);
      add(w);
    }
    std::uint64_t w = 0;
    std::memcpy(&w, b, n);
    add(w ^ (static_cast<std::uint64_t>(n) << 56));
  }
  // Works on a copy, so reading the value leaves the running state as it was.
  std::uint64_t value() const {
    std::uint64_t h = h_;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
  }

 private:
  std::uint64_t h_ = 0x243F6A8885A308D3ULL;
};

void add_box(KeyHash& hash, const PixelBox& box) {
  // Packs two coordinates into a word. The cast to 32 unsigned bits stops a negative x0 from
  // spreading its sign over the half that holds y0.
  hash.add(static_cast<std::uint32_t>(box.x0) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(box.y0)) << 32);
  hash.add(static_cast<std::uint32_t>(box.x1) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(box.y1)) << 32);
}

// The pixels a triangle's box may reach: a pixel more on each side than those
// whose centres it holds, for the rasteriser's snapping of vertices.
PixelBox triangle_reach(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c,
                        const PixelBox& within) {
  const float xs[] = {a.pos.x, b.pos.x, c.pos.x};
  const float ys[] = {a.pos.y, b.pos.y, c.pos.y};
  for (int k = 0; k < 3; ++k) {
    // No box can be worked out from an infinite or NaN corner, so the triangle is taken to reach
    // everything it may.
    if (!std::isfinite(xs[k]) || !std::isfinite(ys[k])) return within;
  }
  // Clamping comes before the conversion, as a float out of int's range has no defined result. The
  // limits lie far enough out that a triangle wholly outside stays outside: a highest x of -50
  // becomes -2, then -1, still left of pixel 0. Corners at 10.3, 12 and 20.5 give 9 here and 22
  // from `highest`.
  const auto lowest = [](const float* v, int limit) {
    const float m = std::clamp(std::min({v[0], v[1], v[2]}), -2.0f, static_cast<float>(limit) + 2);
    return static_cast<int>(std::floor(m)) - 1;
  };
  const auto highest = [](const float* v, int limit) {
    const float m = std::clamp(std::max({v[0], v[1], v[2]}), -2.0f, static_cast<float>(limit) + 2);
    return static_cast<int>(std::ceil(m)) + 1;
  };
  return intersection({lowest(xs, within.x1), lowest(ys, within.y1), highest(xs, within.x1),
                       highest(ys, within.y1)},
                      within);
}

PixelBox fill_reach(const OpaqueFill& fill, const PixelBox& within) {
  const PixelBox covered = covered_pixels(fill.min, fill.max);
  return intersection({covered.x0 - 1, covered.y0 - 1, covered.x1 + 1, covered.y1 + 1}, within);
}

}  // namespace

void mark_frame(const ImDrawData& data, FrameMarks& out) {
  out.marks.clear();
  out.width = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
  out.height = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
  // Marks take vertex positions as pixels directly, which holds only at scale 1 with the origin at
  // 0. Otherwise the marks stay empty.
  out.known = data.FramebufferScale.x == 1 && data.FramebufferScale.y == 1 &&
              data.DisplayPos.x == 0 && data.DisplayPos.y == 0;
  if (!out.known) return;
  const PixelBox frame{0, 0, out.width, out.height};
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      const PixelBox scissor = intersection(scissor_box(cmd.ClipRect, out.height), frame);
      if (cmd.UserCallback != nullptr) {
        // Leaves no mark, and FrameCut likewise passes it on without counting one.
        if (cmd.UserCallback == ImDrawCallback_ResetRenderState) continue;
        const std::optional<OpaqueFill> fill = opaque_fill_of(list, cmd);
        if (!fill) {
          // The marks gathered so far stay in `out` but are incomplete: check `known` before using
          // them.
          out.known = false;
          return;
        }
        KeyHash hash;
        hash.add_bytes(&*fill, sizeof *fill);
        add_box(hash, scissor);
        out.marks.push_back(
            {hash.value(), scissor.empty() ? PixelBox{} : fill_reach(*fill, scissor)});
        continue;
      }
      const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
      const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
      const auto texture = reinterpret_cast<std::uintptr_t>(cmd.TextureId);
      // An incomplete last triangle is dropped: 8 indices give 2 marks, the same as ElemCount / 3
      // in FrameCut.
      for (unsigned int t = 0; t + 3 <= cmd.ElemCount; t += 3) {
        if (scissor.empty()) {
          // An empty mark holds the triangle's place, or FrameCut's count would slip for all later
          // commands.
          out.marks.push_back({});
          continue;
        }
        const ImDrawVert& a = vtx[idx[t]];
        const ImDrawVert& b = vtx[idx[t + 1]];
        const ImDrawVert& c = vtx[idx[t + 2]];
        KeyHash hash;
        // The vertices are hashed, not their indices, so a triangle keeps its key when geometry
        // added before it shifts its place in the buffer.
        hash.add_bytes(&a, sizeof a);
        hash.add_bytes(&b, sizeof b);
        hash.add_bytes(&c, sizeof c);
        // The texture counts by its id, not its pixels; GuiSurface::begin_frame therefore forgets
        // the last frame when it uploads a new atlas.
        hash.add(texture);
        add_box(hash, scissor);
        DrawMark m{hash.value(),
                   triangle_reach(a, b, c, scissor),
                   true,
                   {a.pos.x, b.pos.x, c.pos.x},
                   {a.pos.y, b.pos.y, c.pos.y}};
        out.marks.push_back(m);
      }
    }
  }
}

FrameCut::FrameCut(ImDrawData& data, const FrameMarks& marks, std::span<const PixelBox> boxes,
                   CutRoom& room)
    : data_(data), room_(room) {
  const PixelBox frame{0, 0, marks.width, marks.height};
  const auto lists = static_cast<std::size_t>(data.CmdListsCount);
  if (room.kept.size() < lists) room.kept.resize(lists);
  if (room.cut.size() < lists) room.cut.resize(lists);
  std::size_t k = 0;  // the first mark of the command at hand
  for (int l = 0; l < data.CmdListsCount; ++l) {
    ImDrawList& list = *data.CmdLists[l];
    CutRoom::Lists& kept = room.kept[static_cast<std::size_t>(l)];
    CutRoom::Lists& spare = room.cut[static_cast<std::size_t>(l)];
    // The list's own buffers are parked in `kept` and the list takes over the storage of the last
    // cut. Resizing to 0 then empties it without giving up its capacity.
    kept.commands.swap(list.CmdBuffer);
    kept.indices.swap(list.IdxBuffer);
    list.CmdBuffer.swap(spare.commands);
    list.IdxBuffer.swap(spare.indices);
    list.CmdBuffer.resize(0);
    list.IdxBuffer.resize(0);
    for (const ImDrawCmd& cmd : kept.commands) {
      if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
        list.CmdBuffer.push_back(cmd);
        continue;
      }
      const std::size_t count = cmd.UserCallback != nullptr ? 1 : cmd.ElemCount / 3;
      if (k + count > marks.marks.size()) break;  // not the data these marks came from
      const PixelBox scissor = intersection(scissor_box(cmd.ClipRect, marks.height), frame);
      // The boxes do not overlap: each is drawn on its own, in the command's turn.
      for (const PixelBox& box : boxes) {
        const PixelBox cut_scissor = intersection(scissor, box);
        if (cut_scissor.empty()) continue;
        ImDrawCmd cut = cmd;
        // The pixel box can serve as a clip rectangle because marked frames have scale 1 and
        // origin 0.
        cut.ClipRect =
            ImVec4(static_cast<float>(cut_scissor.x0), static_cast<float>(cut_scissor.y0),
                   static_cast<float>(cut_scissor.x1), static_cast<float>(cut_scissor.y1));
        if (cmd.UserCallback != nullptr) {
          if (marks.marks[k].bounds.intersects(box)) list.CmdBuffer.push_back(cut);
          continue;
        }
        // The chosen triangles' indices are appended in their old order: keeping triangles 0 and 2
        // of three gives ElemCount 6. The vertices stay where they are and VtxOffset is copied, so
        // the indices remain valid. A triangle reaching two boxes is copied once for each.
        cut.IdxOffset = static_cast<unsigned int>(list.IdxBuffer.Size);
        cut.ElemCount = 0;
        const ImDrawIdx* idx = kept.indices.Data + cmd.IdxOffset;
        for (std::size_t t = 0; t < count; ++t) {
          if (!marks.marks[k + t].bounds.intersects(box)) continue;
          list.IdxBuffer.push_back(idx[3 * t]);
          list.IdxBuffer.push_back(idx[3 * t + 1]);
          list.IdxBuffer.push_back(idx[3 * t + 2]);
          cut.ElemCount += 3;
        }
        if (cut.ElemCount > 0) list.CmdBuffer.push_back(cut);
      }
      // Moves on once per command, after all boxes, since each box reads the same marks.
      k += count;
    }
  }
}

FrameCut::~FrameCut() {
  for (int l = 0; l < data_.CmdListsCount; ++l) {
    ImDrawList& list = *data_.CmdLists[l];
    CutRoom::Lists& kept = room_.kept[static_cast<std::size_t>(l)];
    CutRoom::Lists& spare = room_.cut[static_cast<std::size_t>(l)];
    // The order matters: the cut buffers must go back to `spare` before the list takes its own
    // from `kept`, or the list would end up with the empty ones.
    list.CmdBuffer.swap(spare.commands);
    list.IdxBuffer.swap(spare.indices);
    list.CmdBuffer.swap(kept.commands);
    list.IdxBuffer.swap(kept.indices);
  }
}

void release_spare_room(CutRoom& room) {
  // Only `cut` holds storage between frames; `kept` is left with empty buffers once a FrameCut is
  // gone.
  for (CutRoom::Lists& lists : room.cut) {
    release_if_roomy(lists.commands);
    release_if_roomy(lists.indices);
  }
}

}  // namespace kestrave::ui
