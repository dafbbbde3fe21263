#include "support/soft_raster.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

#include "ui/opaque_fill.h"

namespace kestrave::harness {
namespace {

struct Rgbaf {
  float r, g, b, a;
};

Rgbaf unpack(ImU32 c) {
  return {static_cast<float>((c >> IM_COL32_R_SHIFT) & 0xFF) / 255.0f,
          static_cast<float>((c >> IM_COL32_G_SHIFT) & 0xFF) / 255.0f,
          static_cast<float>((c >> IM_COL32_B_SHIFT) & 0xFF) / 255.0f,
          static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f};
}

struct Texture {
  const std::uint8_t* rgba;
  int w, h;

  // GL_LINEAR with clamp to edge.
  Rgbaf sample(float u, float v) const {
    const float x = u * static_cast<float>(w) - 0.5f;
    const float y = v * static_cast<float>(h) - 0.5f;
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    Rgbaf out = {0, 0, 0, 0};
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i) {
        const int xi = std::clamp(x0 + i, 0, w - 1);
        const int yj = std::clamp(y0 + j, 0, h - 1);
        const float weight = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
        const std::uint8_t* p = rgba + (static_cast<std::size_t>(yj) * w + xi) * 4;
        out.r += weight * p[0] / 255.0f;
        out.g += weight * p[1] / 255.0f;
        out.b += weight * p[2] / 255.0f;
        out.a += weight * p[3] / 255.0f;
      }
    }
    return out;
  }
};

float edge(ImVec2 a, ImVec2 b, float px, float py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Whether pixel centres exactly on edge a→b count as inside. Two triangles of one
// orientation run a shared edge in opposite directions, so exactly one takes it.
bool owns_edge(ImVec2 a, ImVec2 b) {
  return b.y > a.y || (b.y == a.y && b.x < a.x);
}

void triangle(Image& img, const Texture& tex, const ImDrawVert& v0, const ImDrawVert& v1_in,
              const ImDrawVert& v2_in, const ImVec4& clip) {
  float area = edge(v0.pos, v1_in.pos, v2_in.pos.x, v2_in.pos.y);
  if (std::fabs(area) < 1e-12f) return;
  const bool flip = area < 0;
  const ImDrawVert& v1 = flip ? v2_in : v1_in;
  const ImDrawVert& v2 = flip ? v1_in : v2_in;
  area = std::fabs(area);
  const bool own0 = owns_edge(v1.pos, v2.pos);
  const bool own1 = owns_edge(v2.pos, v0.pos);
  const bool own2 = owns_edge(v0.pos, v1.pos);
  const int x_lo =
      std::max({0, static_cast<int>(std::floor(std::min({v0.pos.x, v1.pos.x, v2.pos.x}))),
                static_cast<int>(std::floor(clip.x))});
  const int y_lo =
      std::max({0, static_cast<int>(std::floor(std::min({v0.pos.y, v1.pos.y, v2.pos.y}))),
                static_cast<int>(std::floor(clip.y))});
  const int x_hi = std::min({img.width - 1,
                             static_cast<int>(std::ceil(std::max({v0.pos.x, v1.pos.x, v2.pos.x}))),
                             static_cast<int>(std::ceil(clip.z)) - 1});
  const int y_hi = std::min({img.height - 1,
                             static_cast<int>(std::ceil(std::max({v0.pos.y, v1.pos.y, v2.pos.y}))),
                             static_cast<int>(std::ceil(clip.w)) - 1});
  const Rgbaf c0 = unpack(v0.col), c1 = unpack(v1.col), c2 = unpack(v2.col);
  for (int y = y_lo; y <= y_hi; ++y) {
    for (int x = x_lo; x <= x_hi; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float py = static_cast<float>(y) + 0.5f;
      float w0 = edge(v1.pos, v2.pos, px, py) / area;
      float w1 = edge(v2.pos, v0.pos, px, py) / area;
      float w2 = edge(v0.pos, v1.pos, px, py) / area;
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      if ((w0 == 0 && !own0) || (w1 == 0 && !own1) || (w2 == 0 && !own2)) continue;
      const float u = w0 * v0.uv.x + w1 * v1.uv.x + w2 * v2.uv.x;
      const float v = w0 * v0.uv.y + w1 * v1.uv.y + w2 * v2.uv.y;
      const Rgbaf t = tex.sample(u, v);
      const float r = (w0 * c0.r + w1 * c1.r + w2 * c2.r) * t.r;
      const float g = (w0 * c0.g + w1 * c1.g + w2 * c2.g) * t.g;
      const float b = (w0 * c0.b + w1 * c1.b + w2 * c2.b) * t.b;
      const float a = (w0 * c0.a + w1 * c1.a + w2 * c2.a) * t.a;
      std::uint8_t* d = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
      const auto blend = [&](std::uint8_t dst, float src) {
        const float out = src * a * 255.0f + static_cast<float>(dst) * (1.0f - a);
        return static_cast<std::uint8_t>(std::clamp(out + 0.5f, 0.0f, 255.0f));
      };
      d[0] = blend(d[0], r);
      d[1] = blend(d[1], g);
      d[2] = blend(d[2], b);
      d[3] = 255;
    }
  }
}

// What the OpenGL renderer's scissored clear paints for ui::fill_opaque.
void opaque_fill(Image& img, const ui::OpaqueFill& fill, ImVec2 off, ImVec2 fb,
                 const ImVec4& clip) {
  const ui::PixelBox box =
      ui::covered_pixels({(fill.min.x - off.x) * fb.x, (fill.min.y - off.y) * fb.y},
                         {(fill.max.x - off.x) * fb.x, (fill.max.y - off.y) * fb.y});
  const int x0 = std::max({0, box.x0, static_cast<int>(std::floor(clip.x))});
  const int y0 = std::max({0, box.y0, static_cast<int>(std::floor(clip.y))});
  const int x1 = std::min({img.width, box.x1, static_cast<int>(std::ceil(clip.z))});
  const int y1 = std::min({img.height, box.y1, static_cast<int>(std::ceil(clip.w))});
  const std::uint8_t rgba[4] = {static_cast<std::uint8_t>((fill.colour >> IM_COL32_R_SHIFT) & 0xFF),
                                static_cast<std::uint8_t>((fill.colour >> IM_COL32_G_SHIFT) & 0xFF),
                                static_cast<std::uint8_t>((fill.colour >> IM_COL32_B_SHIFT) & 0xFF),
                                255};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      std::copy(rgba, rgba + 4,
                img.rgba.begin() + (static_cast<std::size_t>(y) * img.width + x) * 4);
    }
  }
}

}  // namespace

Image rasterise(const ImDrawData& data, const std::uint8_t* atlas_rgba, int atlas_width,
                int atlas_height, ImU32 clear_colour) {
  Image img;
  img.width = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
  img.height = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
  img.rgba.resize(static_cast<std::size_t>(img.width) * img.height * 4);
  const Rgbaf clear = unpack(clear_colour);
  for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
    img.rgba[i] = static_cast<std::uint8_t>(clear.r * 255.0f + 0.5f);
    img.rgba[i + 1] = static_cast<std::uint8_t>(clear.g * 255.0f + 0.5f);
    img.rgba[i + 2] = static_cast<std::uint8_t>(clear.b * 255.0f + 0.5f);
    img.rgba[i + 3] = 255;
  }
  const Texture tex{atlas_rgba, atlas_width, atlas_height};
  const ImVec2 off = data.DisplayPos;
  const ImVec2 fb = data.FramebufferScale;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      const ImVec4 clip = {(cmd.ClipRect.x - off.x) * fb.x, (cmd.ClipRect.y - off.y) * fb.y,
                           (cmd.ClipRect.z - off.x) * fb.x, (cmd.ClipRect.w - off.y) * fb.y};
      if (const std::optional<ui::OpaqueFill> fill = ui::opaque_fill_of(list, cmd)) {
        opaque_fill(img, *fill, off, fb, clip);
        continue;
      }
      if (cmd.UserCallback != nullptr) continue;
      for (unsigned i = 0; i < cmd.ElemCount; i += 3) {
        ImDrawVert v[3];
        for (int k = 0; k < 3; ++k) {
          v[k] = list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i + k]];
          v[k].pos = {(v[k].pos.x - off.x) * fb.x, (v[k].pos.y - off.y) * fb.y};
        }
        triangle(img, tex, v[0], v[1], v[2], clip);
      }
    }
  }
  return img;
}

Status write_png(const Image& image, const std::string& path) {
  if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                     image.width * 4) == 0) {
    return Error("cannot write " + path);
  }
  return {};
}

}  // namespace kestrave::harness
