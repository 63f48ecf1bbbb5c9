// make_icon <out.svg> <size> <out.png> [<size> <out.png>...]
//
// Orvale's icon: a monitor of the DOS/V years showing a 12 x 10 picture of EGA colours (a
// mountain under a sun, a meadow). It is drawn once here, as a list of filled shapes on a
// 256-unit square, and written both as the scalable SVG and as RGBA PNGs of the sizes asked for,
// so that the pictures of every size are the same drawing. The picture's cells are 16 units
// wide and start at unit 32, so that at 48 px (and every size that divides 256 by 16ths) they
// fall on whole pixels and stay crisp.
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr double kCanvas = 256;

struct Colour {
  std::uint8_t r, g, b;
};

// A rounded rectangle; radius 0 gives a plain one.
struct Shape {
  double x0, y0, x1, y1, radius;
  Colour colour;
};

constexpr Colour kCasing{0xC8, 0xC4, 0xB8};
constexpr Colour kCasingShade{0x8A, 0x86, 0x7C};
constexpr Colour kScreen{0x10, 0x10, 0x18};
constexpr Colour kLamp{0x55, 0xFF, 0x55};

// The picture, one letter a cell, from the sixteen colours of the EGA palette.
constexpr std::array<std::string_view, 10> kPicture = {
    "BBBBBBBBYYBB",  //
    "bbbbbbbYYYYb",  //
    "bbbbWWbbYYbb",  //
    "cccWWWWccccc",  //
    "ccWWmmWWcccc",  //
    "cmmmmmmmmccc",  //
    "mmmmmmmmmmmc",  //
    "gggggggggggg",  //
    "gGgggPgggGgg",  //
    "GGGGPPPGGGGG",  //
};
constexpr double kCell = 16;
constexpr double kPictureX = 32;
constexpr double kPictureY = 32;

Colour CellColour(char letter) {
  switch (letter) {
    case 'B': return {0x00, 0x00, 0xAA};
    case 'b': return {0x55, 0x55, 0xFF};
    case 'c': return {0x55, 0xFF, 0xFF};
    case 'Y': return {0xFF, 0xFF, 0x55};
    case 'W': return {0xFF, 0xFF, 0xFF};
    case 'm': return {0x00, 0x00, 0xAA};
    case 'g': return {0x00, 0xAA, 0x00};
    case 'G': return {0x55, 0xFF, 0x55};
    case 'P': return {0xFF, 0x55, 0xFF};
    default: return {0x00, 0x00, 0x00};
  }
}

// Back to front: what a later shape covers, it hides.
std::vector<Shape> Drawing() {
  std::vector<Shape> shapes = {
      {14, 18, 246, 244, 26, kCasingShade},  // the casing's lower edge, showing under it
      {10, 12, 246, 238, 24, kCasing},
      {24, 24, 232, 200, 8, kScreen},
      {200, 214, 218, 222, 3, kLamp},
  };
  for (std::size_t row = 0; row < kPicture.size(); ++row)
    for (std::size_t column = 0; column < kPicture[row].size(); ++column) {
      const double x = kPictureX + kCell * static_cast<double>(column);
      const double y = kPictureY + kCell * static_cast<double>(row);
      shapes.push_back({x, y, x + kCell, y + kCell, 0, CellColour(kPicture[row][column])});
    }
  return shapes;
}

bool Inside(const Shape& s, double x, double y) {
  if (x < s.x0 || x >= s.x1 || y < s.y0 || y >= s.y1) return false;
  const double cx = x < s.x0 + s.radius ? s.x0 + s.radius : x > s.x1 - s.radius ? s.x1 - s.radius : x;
  const double cy = y < s.y0 + s.radius ? s.y0 + s.radius : y > s.y1 - s.radius ? s.y1 - s.radius : y;
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= s.radius * s.radius;
}

std::string Hex(Colour c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

bool WriteSvg(const char* path, const std::vector<Shape>& shapes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\""
      << " shape-rendering=\"crispEdges\">\n"
      << "  <title>Orvale</title>\n";
  for (const Shape& s : shapes) {
    out << "  <rect x=\"" << Number(s.x0) << "\" y=\"" << Number(s.y0) << "\" width=\"" << Number(s.x1 - s.x0)
        << "\" height=\"" << Number(s.y1 - s.y0) << "\"";
    if (s.radius > 0) out << " rx=\"" << Number(s.radius) << "\" shape-rendering=\"geometricPrecision\"";
    out << " fill=\"" << Hex(s.colour) << "\"/>\n";
  }
  out << "</svg>\n";
  out.close();
  return static_cast<bool>(out);
}

// Each pixel is the average of a grid of samples, so that edges and corners are smooth and the
// cells that meet the pixel grid stay single colours.
std::vector<std::uint8_t> Render(const std::vector<Shape>& shapes, int size) {
  constexpr int kSamples = 8;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  const double unit = kCanvas / size;
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (px + (sx + 0.5) / kSamples) * unit;
          const double y = (py + (sy + 0.5) / kSamples) * unit;
          for (auto s = shapes.rbegin(); s != shapes.rend(); ++s) {
            if (!Inside(*s, x, y)) continue;
            r += s->colour.r, g += s->colour.g, b += s->colour.b, a += 1;
            break;
          }
        }
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
      // Colours are averaged over the covered samples only: alpha carries the coverage.
      p[0] = static_cast<std::uint8_t>(a > 0 ? r / a + 0.5 : 0);
      p[1] = static_cast<std::uint8_t>(a > 0 ? g / a + 0.5 : 0);
      p[2] = static_cast<std::uint8_t>(a > 0 ? b / a + 0.5 : 0);
      p[3] = static_cast<std::uint8_t>(255 * a / (kSamples * kSamples) + 0.5);
    }
  return rgba;
}

bool WritePng(const char* path, const std::vector<std::uint8_t>& rgba, int size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path, 0, rgba.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fputs("usage: make_icon OUT.svg SIZE OUT.png [SIZE OUT.png...]\n", stderr);
    return 2;
  }
  const std::vector<Shape> shapes = Drawing();
  if (!WriteSvg(argv[1], shapes)) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  for (int i = 2; i + 1 < argc; i += 2) {
    const int size = std::atoi(argv[i]);
    if (size < 16 || size > 1024) {
      std::fprintf(stderr, "make_icon: size %s is not from 16 to 1024\n", argv[i]);
      return 2;
    }
    if (!WritePng(argv[i + 1], Render(shapes, size), size)) {
      std::fprintf(stderr, "make_icon: cannot write %s\n", argv[i + 1]);
      return 1;
    }
  }
  return 0;
}
