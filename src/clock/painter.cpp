#include "clock/painter.h"

#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <numbers>

namespace kestrave {

void Painter::stroke_circle(ImVec2 centre, float radius, float width, ImU32 colour) {
  const int segments = list_._CalcCircleAutoSegmentCount(radius);
  const float last = 2.0f * std::numbers::pi_v<float> * static_cast<float>(segments - 1) /
                     static_cast<float>(segments);
  list_.PathArcTo(centre, radius, 0.0f, last, segments - 1);
  list_.PathStroke(colour, ImDrawFlags_Closed, width);
}

void Painter::text(ImFont& font, float size, ImVec2 pos, ImU32 colour, std::string_view text) {
  if ((colour & IM_COL32_A_MASK) == 0 || text.empty()) return;
  if (font.ContainerAtlas->TexID != list_._CmdHeader.TextureId) {
    list_.PushTextureID(font.ContainerAtlas->TexID);
    this->text(font, size, pos, colour, text);
    list_.PopTextureID();
    return;
  }
  const float scale = size / font.FontSize;
  float x = pos.x;
  const char* s = text.data();
  const char* end = s + text.size();
  while (s < end) {
    unsigned int c = 0;
    s += ImTextCharFromUtf8(&c, s, end);
    if (c == 0) break;
    const ImFontGlyph* glyph = font.FindGlyph(static_cast<ImWchar>(c));
    if (glyph == nullptr) continue;
    if (glyph->Visible) {
      list_.PrimReserve(6, 4);
      list_.PrimRectUV({x + glyph->X0 * scale, pos.y + glyph->Y0 * scale},
                       {x + glyph->X1 * scale, pos.y + glyph->Y1 * scale}, {glyph->U0, glyph->V0},
                       {glyph->U1, glyph->V1}, colour);
    }
    x += glyph->AdvanceX * scale;
  }
}

ImVec2 Painter::text_size(ImFont& font, float size, std::string_view text) {
  return font.CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

void Painter::text_centred(const FontLadder& fonts, float size, ImVec2 centre, ImU32 colour,
                           std::string_view text, std::span<const ImVec2> offsets) {
  ImFont& font = *fonts.pick(size);
  const ImVec2 box = text_size(font, size, text);
  const ImVec2 origin = {std::round(centre.x - box.x * 0.5f), std::round(centre.y - box.y * 0.5f)};
  for (const ImVec2& d : offsets)
    this->text(font, size, {origin.x + d.x, origin.y + d.y}, colour, text);
}

}  // namespace kestrave
