#include "main/window_icon.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdint>
#include <vector>

#include "main/logo_png.h"

namespace kestrave {
namespace {

// A picture whose every pixel tells where it came from: R = x mod 256,
// G = y mod 256, B = 7, A = 255 (never fully transparent).
ui::RgbaImage marked_picture(int w, int h) {
  ui::RgbaImage img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h) * 4)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &img.pixels[static_cast<std::size_t>(y * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x % 256);
      p[1] = static_cast<std::uint8_t>(y % 256);
      p[2] = 7;
      p[3] = 255;
    }
  }
  return img;
}

std::vector<unsigned char> encode_png(const ui::RgbaImage& img) {
  std::vector<unsigned char> out;
  auto append = [](void* context, void* data, int size) {
    auto* v = static_cast<std::vector<unsigned char>*>(context);
    auto* bytes = static_cast<unsigned char*>(data);
    v->insert(v->end(), bytes, bytes + size);
  };
  EXPECT_NE(stbi_write_png_to_func(append, &out, img.width, img.height, 4, img.pixels.data(),
                                   img.width * 4),
            0);
  return out;
}

const std::uint8_t* pixel(const ui::RgbaImage& img, int x, int y) {
  return &img.pixels[static_cast<std::size_t>(y * img.width + x) * 4];
}

TEST(WindowIcon, BuiltInLogoIsA256SquareRgbaPictureUsedUnchanged) {
  // PNG signature and IHDR: 256 x 256, 8 bits, colour type 6 (RGBA), not interlaced.
  ASSERT_GT(LOGO_PNG.size(), 33u);
  EXPECT_EQ(LOGO_PNG[1], 'P');
  EXPECT_EQ(LOGO_PNG[19], 0);  // width 0x00000100
  EXPECT_EQ(LOGO_PNG[18], 1);
  EXPECT_EQ(LOGO_PNG[24], 8);
  EXPECT_EQ(LOGO_PNG[25], 6);
  EXPECT_EQ(LOGO_PNG[28], 0);

  auto decoded = decode_png(LOGO_PNG);
  ASSERT_TRUE(decoded.ok()) << decoded.error().chain();
  const ui::RgbaImage icon = prepare_window_icon();
  EXPECT_EQ(icon.width, 256);
  EXPECT_EQ(icon.height, 256);
  EXPECT_EQ(icon.pixels, decoded.value().pixels);
  // A round logo: transparent corners, opaque centre.
  EXPECT_EQ(pixel(icon, 0, 0)[3], 0);
  EXPECT_EQ(pixel(icon, 128, 128)[3], 255);
}

struct PadCase {
  int w, h;
  int side;
  int left, top;  // where the picture lands
  friend void PrintTo(const PadCase& c, std::ostream* os) { *os << c.w << 'x' << c.h; }
};

class SquareIcon : public ::testing::TestWithParam<PadCase> {};

TEST_P(SquareIcon, CentresThePictureOnATransparentSquare) {
  const PadCase c = GetParam();
  auto decoded = decode_png(encode_png(marked_picture(c.w, c.h)));
  ASSERT_TRUE(decoded.ok());
  const ui::RgbaImage icon = square_icon(std::move(decoded).value());
  ASSERT_EQ(icon.width, c.side);
  ASSERT_EQ(icon.height, c.side);
  ASSERT_EQ(icon.pixels.size(), static_cast<std::size_t>(c.side * c.side) * 4);
  for (int y = 0; y < c.side; ++y) {
    for (int x = 0; x < c.side; ++x) {
      const std::uint8_t* p = pixel(icon, x, y);
      const bool inside = x >= c.left && x < c.left + c.w && y >= c.top && y < c.top + c.h;
      if (inside) {
        ASSERT_EQ(p[0], (x - c.left) % 256) << x << "," << y;
        ASSERT_EQ(p[1], (y - c.top) % 256) << x << "," << y;
        ASSERT_EQ(p[2], 7);
        ASSERT_EQ(p[3], 255);
      } else {
        ASSERT_EQ(p[0] | p[1] | p[2] | p[3], 0)
            << "padding must be transparent black at " << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SquareIcon,
                         ::testing::Values(PadCase{300, 200, 300, 0, 50},  // rows 50..249
                                           PadCase{201, 100, 201, 0, 50},  // rows 50..149
                                           PadCase{100, 201, 201, 50, 0},  // columns 50..149
                                           PadCase{3, 4, 4, 0, 0},         // (4-3)/2 = 0
                                           PadCase{64, 64, 64, 0, 0}));

TEST(WindowIcon, DecodeRejectsWhatIsNoPng) {
  const std::vector<unsigned char> junk{0x89, 'P', 'N', 'G', 1, 2, 3};
  auto decoded = decode_png(junk);
  ASSERT_FALSE(decoded.ok());
  EXPECT_FALSE(decoded.error().chain().empty());
  EXPECT_FALSE(decode_png({}).ok());
}

}  // namespace
}  // namespace kestrave
