/*
 * Turns ImGui draw data back into shapes, line segments and text that tests can query. read_shapes
 * splits each draw command into pieces of connected triangles and marks the quads that look like
 * glyphs. read_text builds on it, matching those quads with the font atlas and joining them into
 * runs, while shapes_with_colour and as_segment deal with the other shapes. The quad checks depend
 * on read_shapes keeping vertices in the order in which the indices first use them.
 */
#include "support/draw_reader.h"

#include <imgui_internal.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <numeric>
#include <tuple>
#include <unordered_map>

#include "ui/opaque_fill.h"

namespace kestrave::harness {
namespace {

unsigned alpha(ImU32 c) {
  return (c >> IM_COL32_A_SHIFT) & 0xFF;
}

// Union-find lookup: a root is its own parent. Each step also points i at its grandparent, which
// shortens later lookups. With parents {0,0,1,2}, looking up 3 goes to 1, then 0, and leaves 3
// pointing at 1.
int find_root(std::vector<int>& parent, int i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

bool is_glyph_quad(const Shape& s) {
  if (s.vertices.size() != 4 || s.triangles != 2) return false;
  const ImVec2 a = s.vertices[0].uv;
  const ImVec2 c = s.vertices[2].uv;
  // Vertices 0 and 2 are opposite corners. A plain fill has one texture coordinate throughout, and
  // a texture that varies along one axis is not enough either.
  return a.x != c.x && a.y != c.y;
}

void append_utf8(std::string& out, unsigned c) {
  char buf[5] = {};
  ImTextCharToUtf8(buf, c);
  out += buf;
}

}  // namespace

ImVec2 Shape::centre() const {
  ImVec2 sum = {0.0f, 0.0f};
  int n = 0;
  for (const DrawnVertex& v : vertices) {
    // Vertices of another colour, such as the transparent fringe of an anti-aliased edge, would
    // shift the mean. This averages vertices, not area.
    if (v.colour != colour) continue;
    sum.x += v.pos.x;
    sum.y += v.pos.y;
    ++n;
  }
  return n ? ImVec2(sum.x / static_cast<float>(n), sum.y / static_cast<float>(n)) : sum;
}

// Counts every vertex, fringe included, unlike centre() and reach_from(). A shape without vertices
// gives the largest float, so its min lies above its max.
ImVec2 Shape::min() const {
  ImVec2 m = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  for (const DrawnVertex& v : vertices) m = {std::min(m.x, v.pos.x), std::min(m.y, v.pos.y)};
  return m;
}

ImVec2 Shape::max() const {
  // lowest(), because numeric_limits<float>::min() is the smallest positive value and would win
  // over negative coordinates.
  ImVec2 m = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
  for (const DrawnVertex& v : vertices) m = {std::max(m.x, v.pos.x), std::max(m.y, v.pos.y)};
  return m;
}

float Shape::reach_from(ImVec2 p) const {
  float r = 0.0f;
  for (const DrawnVertex& v : vertices) {
    if (v.colour == colour) r = std::max(r, distance(p, v.pos));
  }
  return r;
}

float Segment::length() const {
  return distance(from, to);
}

// Writes `out` only on success. For a line from (0,0) to (10,0) with n = (0,1), corners 0 and 3
// are (0,1) and (0,-1), giving the end (0,0) and the width 2. Any non-glyph quad passes, so a
// filled rectangle reads as a segment too.
bool as_segment(const Shape& s, Segment* out) {
  if (s.glyph || s.vertices.size() != 4 || s.triangles != 2) return false;
  // ImGui's quad for a line p1→p2: p1+n, p2+n, p2−n, p1−n.
  const auto mid = [](ImVec2 a, ImVec2 b) {
    return ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
  };
  const auto& v = s.vertices;
  *out = {mid(v[0].pos, v[3].pos), mid(v[1].pos, v[2].pos), distance(v[0].pos, v[3].pos)};
  return true;
}

// For width 2 at coordinate 1000 a float step is about 0.000061, so the result is 0.00073 +
// 0.00024, roughly 0.001. Pass the largest coordinate involved, as the step grows with it.
float stroke_width_tolerance(float width, float coordinate) {
  constexpr float RSQRT_RELATIVE_ERROR = 1.5f / 4096.0f;
  const float a = std::fabs(coordinate);
  const float ulp = std::nextafter(a, std::numeric_limits<float>::infinity()) - a;
  // Two corners, each off by half an ulp in each axis, plus the width's own rounding.
  return std::fabs(width) * RSQRT_RELATIVE_ERROR + 4.0f * ulp;
}

std::vector<Shape> read_shapes(const ImDrawData& data) {
  std::vector<Shape> shapes;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      // Asked before the skip below, so a recognised fill yields a shape even if its command has a
      // callback or no elements.
      if (const std::optional<ui::OpaqueFill> fill = ui::opaque_fill_of(list, cmd)) {
        // Read as the two triangles of the rectangle it paints.
        Shape& shape = shapes.emplace_back();
        shape.clip_rect = cmd.ClipRect;
        shape.colour = fill->colour;
        shape.triangles = 2;
        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        for (const ImVec2 corner : {fill->min, ImVec2(fill->max.x, fill->min.y), fill->max,
                                    ImVec2(fill->min.x, fill->max.y)}) {
          shape.vertices.push_back({corner, white, fill->colour});
        }
        continue;
      }
      if (cmd.UserCallback != nullptr || cmd.ElemCount == 0) continue;
      // Union the vertices of each triangle; pieces that share no vertex are separate shapes.
      std::unordered_map<int, int> slot;  // vertex index -> local slot
      std::vector<int> vertex_of_slot;
      std::vector<int> parent;
      // Numbers vertices 0, 1, 2... by first use and makes each new one its own root, so `parent`
      // covers just the vertices of this command.
      const auto local = [&](int v) {
        auto [it, added] = slot.try_emplace(v, static_cast<int>(vertex_of_slot.size()));
        if (added) {
          vertex_of_slot.push_back(v);
          parent.push_back(it->second);
        }
        return it->second;
      };
      for (unsigned i = 0; i < cmd.ElemCount; i += 3) {
        int t[3];
        for (int k = 0; k < 3; ++k) {
          t[k] = local(static_cast<int>(cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i + k]));
        }
        // Hangs the other two corners' groups under the first one's. Triangles 0,1,2 and 0,2,3
        // thus become one shape with four vertices.
        parent[find_root(parent, t[1])] = find_root(parent, t[0]);
        parent[find_root(parent, t[2])] = find_root(parent, t[0]);
      }
      std::map<int, std::size_t> shape_of_root;  // keeps first-appearance order below
      const std::size_t first = shapes.size();
      // Slots follow first use, so a quad indexed 0,1,2,0,2,3 keeps its corners as 0,1,2,3.
      for (std::size_t s = 0; s < vertex_of_slot.size(); ++s) {
        const int root = find_root(parent, static_cast<int>(s));
        auto [it, added] = shape_of_root.try_emplace(root, shapes.size());
        if (added) {
          shapes.emplace_back();
          shapes.back().clip_rect = cmd.ClipRect;
        }
        const ImDrawVert& v = list.VtxBuffer[vertex_of_slot[s]];
        Shape& shape = shapes[it->second];
        shape.vertices.push_back({v.pos, v.uv, v.col});
        // The most opaque vertex gives the shape its colour, so a transparent fringe does not; on
        // a tie the earlier vertex stays.
        if (shape.vertices.size() == 1 || alpha(v.col) > alpha(shape.colour)) shape.colour = v.col;
      }
      for (unsigned i = 0; i < cmd.ElemCount; i += 3) {
        // One corner is enough, since all three now share a root. Every vertex already has a slot,
        // so local() adds none here.
        const int s = local(static_cast<int>(cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i]));
        shapes[shape_of_root[find_root(parent, s)]].triangles++;
      }
      // Needs the final vertex and triangle counts, hence a separate pass over this command's
      // shapes.
      for (std::size_t s = first; s < shapes.size(); ++s)
        shapes[s].glyph = is_glyph_quad(shapes[s]);
    }
  }
  return shapes;
}

// The pointers refer to the caller's shapes, which must outlive the result. Text of the same
// colour is left out.
std::vector<const Shape*> shapes_with_colour(std::span<const Shape> shapes, ImU32 colour) {
  std::vector<const Shape*> out;
  for (const Shape& s : shapes) {
    if (!s.glyph && s.colour == colour) out.push_back(&s);
  }
  return out;
}

std::vector<TextRun> read_text(const ImDrawData& data, const ImFontAtlas& atlas) {
  // A glyph's place in the atlas, in texels, names the font and the glyph.
  using Key = std::tuple<int, int, int, int>;
  // Rounding to whole texels absorbs float error: u = 0.25 in an atlas 512 wide gives 128.
  const auto key = [&](float u0, float v0, float u1, float v1) {
    const auto tx = [&](float u) {
      return static_cast<int>(std::lround(u * static_cast<float>(atlas.TexWidth)));
    };
    const auto ty = [&](float v) {
      return static_cast<int>(std::lround(v * static_cast<float>(atlas.TexHeight)));
    };
    return Key{tx(u0), ty(v0), tx(u1), ty(v1)};
  };
  std::map<Key, std::pair<const ImFont*, const ImFontGlyph*>> glyphs;
  for (const ImFont* font : atlas.Fonts) {
    for (const ImFontGlyph& g : font->Glyphs) {
      // try_emplace keeps the first entry if two glyphs share a rectangle. The stored pointers
      // lead into the atlas, which must be the one the data was drawn with.
      if (g.Visible) glyphs.try_emplace(key(g.U0, g.V0, g.U1, g.V1), font, &g);
    }
  }

  std::vector<TextRun> runs;
  float pen_end = 0.0f;  // where the last run's next glyph would start
  for (const Shape& s : read_shapes(data)) {
    if (!s.glyph) continue;
    const auto found = glyphs.find(
        key(s.vertices[0].uv.x, s.vertices[0].uv.y, s.vertices[2].uv.x, s.vertices[2].uv.y));
    if (found == glyphs.end()) continue;
    const auto [font, g] = found->second;
    // If the glyph is 10 high in the font and 20 on screen, scale is 2, and a 16 px font reads as
    // size 32. Removing the glyph's scaled offsets then gives the pen position and line top, which
    // neighbouring letters share although their outlines differ.
    const float scale = (s.vertices[2].pos.y - s.vertices[0].pos.y) / (g->Y1 - g->Y0);
    const float size = scale * font->FontSize;
    const float pen_x = s.vertices[0].pos.x - g->X0 * scale;
    const float top = s.vertices[0].pos.y - g->Y0 * scale;
    const float advance = g->AdvanceX * scale;

    TextRun* run = runs.empty() ? nullptr : &runs.back();
    const float tolerance = 0.01f + 1e-4f * size;
    if (run != nullptr && run->colour == s.colour && std::fabs(run->size - size) < tolerance &&
        std::fabs(run->min.y - top) < tolerance && pen_x > pen_end - tolerance) {
      // Glyphs that do not draw (spaces) leave gaps of their advance.
      const ImFontGlyph* space = font->FindGlyphNoFallback(' ');
      const float gap = pen_x - pen_end;
      int spaces = 0;
      if (space != nullptr && gap > tolerance) {
        const float space_advance = space->AdvanceX * scale;
        // A gap must be a whole number of spaces. With 4 px spaces, 8 px gives two; 6 px rounds to
        // two but misses by 2 px, so a new run starts.
        spaces = static_cast<int>(std::lround(gap / space_advance));
        if (spaces == 0 || std::fabs(gap - static_cast<float>(spaces) * space_advance) > tolerance)
          run = nullptr;
      } else if (gap > tolerance) {
        // Without a space glyph the gap cannot be measured, so it ends the run.
        run = nullptr;
      }
      if (run != nullptr) run->text.append(static_cast<std::size_t>(spaces), ' ');
    } else {
      run = nullptr;
    }
    // Colour, size, font and clip rectangle come from the first glyph; later ones extend only the
    // text and `max`.
    if (run == nullptr) {
      runs.push_back({});
      run = &runs.back();
      run->colour = s.colour;
      run->size = size;
      run->font = font;
      run->min = {pen_x, top};
      run->clip_rect = s.clip_rect;
    }
    append_utf8(run->text, g->Codepoint);
    // Uses the advance rather than the quad's right edge, so side bearings are not taken for gaps.
    pen_end = pen_x + advance;
    run->max = {pen_end, top + size};
  }
  return runs;
}

// Degrees clockwise from straight up, with y growing downwards; hence the swapped atan2 arguments
// and negated y. A point to the right gives 90, one to the left -90, returned as 270.
float clock_angle(ImVec2 from, ImVec2 to) {
  const float deg =
      std::atan2(to.x - from.x, -(to.y - from.y)) * 180.0f / std::numbers::pi_v<float>;
  return deg < 0.0f ? deg + 360.0f : deg;
}

float distance(ImVec2 a, ImVec2 b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

}  // namespace kestrave::harness
