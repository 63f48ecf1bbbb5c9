#include "host/terminal/terminal_frames.h"

#include <chafa.h>
#include <png.h>
#include <sixel.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <string_view>

#include "host/terminal/terminal_blocks.h"

namespace orv::host {
namespace {

constexpr int kWidth = ORV_SCREEN_WIDTH;
constexpr int kHeight = ORV_SCREEN_HEIGHT;
constexpr int kBytesPerPixel = 3;

std::string MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

constexpr std::string_view kBase64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const u32 v = static_cast<u32>(static_cast<u8>(bytes[i])) << 16 | static_cast<u32>(static_cast<u8>(bytes[i + 1])) << 8 |
                  static_cast<u8>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kBase64Digits[(v >> shift) & 0x3F]);
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    u32 v = static_cast<u32>(static_cast<u8>(bytes[i])) << 16;
    if (left == 2) v |= static_cast<u32>(static_cast<u8>(bytes[i + 1])) << 8;
    out.push_back(kBase64Digits[(v >> 18) & 0x3F]);
    out.push_back(kBase64Digits[(v >> 12) & 0x3F]);
    out.push_back(left == 2 ? kBase64Digits[(v >> 6) & 0x3F] : '=');
    out.push_back('=');
  }
  return out;
}

// ---- block characters -------------------------------------------------------------------

// The cells' glyphs and colours are fitted here (terminal_blocks); libchafa's canvas turns them
// into the terminal's sequences, in 24-bit or 256 colours. (libchafa's own search over its
// symbols costs some 50 ms a frame of 200 x 60 cells on one core.)

// As libchafa takes a colour: 0xRRGGBB, the alpha byte 0 (a set alpha would make it negative).
gint Packed(const Rgb& c) { return static_cast<gint>(c[0]) << 16 | static_cast<gint>(c[1]) << 8 | c[2]; }

class SymbolEncoder final : public FrameEncoder {
 public:
  explicit SymbolEncoder(bool true_colour) : true_colour_(true_colour) {
    // libchafa's own drawing, which runs on a pool of threads, is not used (see above): no
    // threads for it.
    chafa_set_n_threads(1);
    // The sequences of an xterm: what every terminal with 256 colours understands.
    const gchar* environment[] = {"TERM=xterm-256color", nullptr};
    term_ = chafa_term_db_detect(chafa_term_db_get_default(), const_cast<gchar**>(environment));
  }
  ~SymbolEncoder() override {
    if (canvas_) chafa_canvas_unref(canvas_);
    chafa_term_info_unref(term_);
  }
  SymbolEncoder(const SymbolEncoder&) = delete;
  SymbolEncoder& operator=(const SymbolEncoder&) = delete;

  void Encode(const ScreenPicture& picture, const TerminalSize& size, std::string& out) override {
    const CellPlacement place = PlaceCells(size);
    if (!canvas_ || !(place == placed_)) MakeCanvas(place);
    FitBlocks(picture, place.columns, place.rows, cells_);
    for (int row = 0; row < place.rows; ++row)
      for (int column = 0; column < place.columns; ++column) {
        const BlockCell& cell = cells_[static_cast<std::size_t>(row) * place.columns + column];
        chafa_canvas_set_char_at(canvas_, column, row, cell.glyph);
        chafa_canvas_set_colors_at(canvas_, column, row, Packed(cell.front), Packed(cell.back));
      }
    GString* text = chafa_canvas_print(canvas_, term_);
    std::string_view rows(text->str, text->len);
    for (int row = 0; !rows.empty(); ++row) {
      const std::size_t end = rows.find('\n');
      out += MoveTo(place.row + row, place.column);
      out += rows.substr(0, end);
      if (end == std::string_view::npos) break;
      rows.remove_prefix(end + 1);
    }
    out += "\x1b[0m";
    g_string_free(text, TRUE);
  }

 private:
  void MakeCanvas(const CellPlacement& place) {
    if (canvas_) chafa_canvas_unref(canvas_);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, place.columns, place.rows);
    // Of the 256 colours, the 240 whose values every terminal agrees on: the first 16 are the
    // terminal's own theme (xterm's colour 5 is not the magenta another terminal shows).
    chafa_canvas_config_set_canvas_mode(config, true_colour_ ? CHAFA_CANVAS_MODE_TRUECOLOR : CHAFA_CANVAS_MODE_INDEXED_240);
    // Repeated attributes are left out; the repeat sequence (REP) is not, as not every terminal
    // knows it.
    chafa_canvas_config_set_optimizations(config, CHAFA_OPTIMIZATION_REUSE_ATTRIBUTES);
    ChafaSymbolMap* spaces = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(spaces, CHAFA_SYMBOL_TAG_SPACE);
    chafa_canvas_config_set_symbol_map(config, spaces);
    canvas_ = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(spaces);
    // A canvas prints its cells only once it has been drawn: one black pixel does it, and the
    // cells are set one by one from then on.
    const guint8 black[4] = {0, 0, 0, 0xFF};
    chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_RGBA8_UNASSOCIATED, black, 1, 1, sizeof black);
    placed_ = place;
  }

  bool true_colour_;
  ChafaTermInfo* term_ = nullptr;
  ChafaCanvas* canvas_ = nullptr;
  CellPlacement placed_;
  std::vector<BlockCell> cells_;
};

// ---- sixel --------------------------------------------------------------------------------

class SixelEncoder final : public FrameEncoder {
 public:
  SixelEncoder() {
    sixel_output_new(&output_, &SixelEncoder::Append, this, nullptr);
    sixel_output_set_palette_type(output_, SIXEL_PALETTETYPE_RGB);
    sixel_output_set_encode_policy(output_, SIXEL_ENCODEPOLICY_FAST);
  }
  ~SixelEncoder() override { sixel_output_unref(output_); }
  // A sixel picture never reaches the last row (it would scroll the screen).
  TerminalSize AboveStatusLine(const TerminalSize& size) const override { return size; }
  SixelEncoder(const SixelEncoder&) = delete;
  SixelEncoder& operator=(const SixelEncoder&) = delete;

  void Encode(const ScreenPicture& picture, const TerminalSize& size, std::string& out) override {
    // A sixel picture that reaches the last row would scroll the screen.
    const PixelPlacement place = PlacePixels(size, true);
    ScaleIndices(picture.indices, place.width, place.height, scaled_);
    // The palette is the screen's own colours and the pixels are its colour numbers: nothing
    // to choose, nothing to dither.
    std::vector<u8> palette;
    for (const Rgb& c : picture.palette) palette.insert(palette.end(), c.begin(), c.end());
    sixel_dither_t* dither = nullptr;
    if (SIXEL_FAILED(sixel_dither_new(&dither, static_cast<int>(picture.palette.size()), nullptr))) return;
    sixel_dither_set_palette(dither, palette.data());
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);
    out += MoveTo(place.row, place.column);
    into_ = &out;
    sixel_encode(scaled_.data(), place.width, place.height, 1, dither, output_);
    into_ = nullptr;
    sixel_dither_unref(dither);
  }

 private:
  static int Append(char* data, int size, void* self) {
    static_cast<SixelEncoder*>(self)->into_->append(data, static_cast<std::size_t>(size));
    return size;
  }

  sixel_output_t* output_ = nullptr;
  std::string* into_ = nullptr;
  std::vector<u8> scaled_;
};

// ---- kitty and iTerm2 -------------------------------------------------------------------

// The kitty graphics protocol: one picture, always number 1, replaced by each frame. q=2 keeps
// the terminal from answering (its answers would arrive as keys); C=1 leaves the cursor.
constexpr std::string_view kKittyFirst = "\x1b_Ga=T,f=100,i=1,p=1,q=2,C=1,m=";
constexpr std::string_view kKittyMore = "\x1b_Gm=";
constexpr std::string_view kKittyEnd = "\x1b\\";
constexpr std::size_t kKittyChunk = 4096;  // base64 bytes an escape sequence may carry

class KittyEncoder final : public FrameEncoder {
 public:
  void Encode(const ScreenPicture& picture, const TerminalSize& size, std::string& out) override {
    const PixelPlacement place = PlacePixels(size, false);
    ScaleIndices(picture.indices, place.width, place.height, scaled_);
    const std::string data = Base64(IndexedPng(scaled_.data(), place.width, place.height, picture.palette));
    out += MoveTo(place.row, place.column);
    for (std::size_t at = 0; at < data.size(); at += kKittyChunk) {
      const bool last = at + kKittyChunk >= data.size();
      out += at == 0 ? kKittyFirst : kKittyMore;
      out += last ? '0' : '1';
      out += ';';
      out.append(data, at, kKittyChunk);
      out += kKittyEnd;
    }
  }
  std::string Clear() const override { return FrameEncoder::Clear() + "\x1b_Ga=d,d=A,q=2\x1b\\"; }
  // A picture cut short in its chunks is ended first (a last, empty chunk), so that the
  // terminal takes the deletion as a command and not as more of the picture.
  std::string Farewell() const override { return "\x1b_Gm=0,q=2;\x1b\\\x1b_Ga=d,d=I,i=1,q=2\x1b\\"; }

 private:
  std::vector<u8> scaled_;
};

class ItermEncoder final : public FrameEncoder {
 public:
  // iTerm2's picture never reaches the last row (the cursor goes below it).
  TerminalSize AboveStatusLine(const TerminalSize& size) const override { return size; }
  void Encode(const ScreenPicture& picture, const TerminalSize& size, std::string& out) override {
    // iTerm2 moves the cursor below the picture: one reaching the last row would scroll.
    const PixelPlacement place = PlacePixels(size, true);
    ScaleIndices(picture.indices, place.width, place.height, scaled_);
    const std::string png = IndexedPng(scaled_.data(), place.width, place.height, picture.palette);
    out += MoveTo(place.row, place.column);
    out += "\x1b]1337;File=inline=1;size=" + std::to_string(png.size()) + ";width=" + std::to_string(place.width) +
           "px;height=" + std::to_string(place.height) + "px;preserveAspectRatio=0:";
    out += Base64(png);
    out += '\a';
  }

 private:
  std::vector<u8> scaled_;
};

// ---- indexed PNG ---------------------------------------------------------------------------

constexpr int kPngBitDepth = 4;  // 16 colours: two pixels a byte

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// libpng reports errors by longjmp: nothing with a destructor lives between setjmp and the
// calls that can jump.
bool WriteIndexedPng(std::string* out, png_bytep* rows, int width, int height, const png_color* colours, int count) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, out, AppendPng, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), kPngBitDepth,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, count);
  // Flat 16-colour art compresses well without filters, and the frame must be quick.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_write_info(png, info);
  png_set_packing(png);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string FrameEncoder::Clear() const { return "\x1b[0m\x1b[2J"; }

TerminalSize FrameEncoder::AboveStatusLine(const TerminalSize& whole) const {
  TerminalSize size = whole;
  if (size.height > 0) size.height = size.height * (size.rows - 1) / size.rows;
  --size.rows;
  return size;
}

std::string IndexedPng(const u8* indices, int width, int height, const std::vector<Rgb>& palette) {
  std::vector<png_color> colours;
  for (const Rgb& c : palette) colours.push_back({c[0], c[1], c[2]});
  if (colours.empty()) colours.push_back({0, 0, 0});
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(indices + static_cast<std::size_t>(y) * width);
  std::string out;
  if (!WriteIndexedPng(&out, rows.data(), width, height, colours.data(), static_cast<int>(colours.size()))) out.clear();
  return out;
}

std::unique_ptr<FrameEncoder> MakeFrameEncoder(const FrameOptions& options) {
  switch (options.protocol) {
    case TerminalProtocol::kKitty:
      return std::make_unique<KittyEncoder>();
    case TerminalProtocol::kSixel:
      return std::make_unique<SixelEncoder>();
    case TerminalProtocol::kIterm:
      return std::make_unique<ItermEncoder>();
    case TerminalProtocol::kAuto:
    case TerminalProtocol::kSymbols:
      break;
  }
  return std::make_unique<SymbolEncoder>(options.true_colour);
}

}  // namespace orv::host
