// make_font <unifont_jp.hex> <out.cpp>
//
// Turns GNU Unifont's Japanese glyph set into the console font's tables: an 8x16 glyph for each
// single-byte Shift-JIS character and a 16x16 glyph for each double-byte one, found through the
// CP932 -> Unicode mapping. The tables are compiled in, so that the program reads no font at
// start-up.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../src/platform/font_data.h"

namespace {

using Glyph = std::vector<unsigned char>;
namespace data = orv::platform::font::data;

constexpr int kGlyphRows = 16;
constexpr std::uint32_t kLastBmpCodePoint = 0xFFFF;

std::optional<std::uint32_t> ParseHex(const std::string& digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    const char* at = std::strchr("0123456789ABCDEFabcdef", c);
    if (c == 0 || at == nullptr) return std::nullopt;
    const int d = static_cast<int>(at - "0123456789ABCDEFabcdef");
    value = value << 4 | static_cast<std::uint32_t>(d < 16 ? d : d - 6);
  }
  return value;
}

// Unifont's hex format: "XXXX:" then 32 hex digits (8 wide) or 64 (16 wide), one glyph a line.
std::optional<std::map<std::uint32_t, Glyph>> ReadHexFile(const char* path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::map<std::uint32_t, Glyph> glyphs;
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string digits = line.substr(colon + 1);
    if (digits.size() != 2 * data::kHalfBytes && digits.size() != 2 * data::kFullBytes) continue;
    const auto code = ParseHex(line.substr(0, colon));
    if (!code || *code > kLastBmpCodePoint) continue;
    Glyph glyph;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
      const auto byte = ParseHex(digits.substr(i, 2));
      if (!byte) break;
      glyph.push_back(static_cast<unsigned char>(*byte));
    }
    if (glyph.size() * 2 == digits.size()) glyphs[*code] = std::move(glyph);
  }
  if (in.bad()) return std::nullopt;
  return glyphs;
}

class Cp932ToUnicode {
 public:
  Cp932ToUnicode() : cd_(iconv_open("UTF-32LE", "CP932")) {}
  ~Cp932ToUnicode() {
    if (Usable()) iconv_close(cd_);
  }
  bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The one code point that these bytes stand for, if they stand for exactly one.
  std::optional<std::uint32_t> Map(const std::string& bytes) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(bytes.data());
    std::size_t src_left = bytes.size();
    unsigned char out[8];
    char* dst = reinterpret_cast<char*>(out);
    std::size_t dst_left = sizeof out;
    if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) return std::nullopt;
    if (src_left != 0 || sizeof out - dst_left != 4) return std::nullopt;
    return static_cast<std::uint32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
  }

 private:
  iconv_t cd_;
};

// An 8-wide glyph where a full-width one is wanted sits in the middle of the 16-wide cell.
Glyph Widen(const Glyph& narrow) {
  Glyph wide;
  for (int row = 0; row < kGlyphRows; ++row) {
    wide.push_back(static_cast<unsigned char>(narrow[row] >> 4));
    wide.push_back(static_cast<unsigned char>(narrow[row] << 4));
  }
  return wide;
}

bool IsHalfWidthCode(int b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF); }

int LeadByte(int lead_index) { return lead_index < 31 ? 0x81 + lead_index : 0xE0 + lead_index - 31; }
int TrailByte(int trail_index) { return trail_index < 63 ? 0x40 + trail_index : 0x80 + trail_index - 63; }

void AppendEscaped(std::string& out, const Glyph& glyph) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char b : glyph) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

struct Tables {
  std::array<bool, 256> half_present{};
  std::array<Glyph, 256> half;
  std::array<std::array<int, data::kTrailBytes>, data::kLeadBytes> full_index{};
  std::vector<Glyph> full;
};

void FillHalf(Tables& t, const std::map<std::uint32_t, Glyph>& glyphs, Cp932ToUnicode& cp932) {
  for (int b = 0; b < 256; ++b) {
    t.half[b] = Glyph(data::kHalfBytes, 0);
    if (!IsHalfWidthCode(b)) continue;
    const auto code = cp932.Map(std::string(1, static_cast<char>(b)));
    if (!code) continue;
    const auto found = glyphs.find(*code);
    if (found == glyphs.end() || found->second.size() != data::kHalfBytes) continue;
    t.half[b] = found->second;
    t.half_present[b] = true;
  }
}

void FillFull(Tables& t, const std::map<std::uint32_t, Glyph>& glyphs, Cp932ToUnicode& cp932) {
  std::map<std::uint32_t, int> index_of;  // codes that CP932 maps twice share one glyph
  for (int l = 0; l < data::kLeadBytes; ++l) {
    for (int r = 0; r < data::kTrailBytes; ++r) {
      const std::string bytes{static_cast<char>(LeadByte(l)), static_cast<char>(TrailByte(r))};
      const auto code = cp932.Map(bytes);
      if (!code) continue;
      const auto found = glyphs.find(*code);
      if (found == glyphs.end()) continue;
      auto [slot, fresh] = index_of.try_emplace(*code, static_cast<int>(t.full.size()));
      if (fresh) {
        const Glyph& g = found->second;
        t.full.push_back(g.size() == data::kFullBytes ? g : Widen(g));
      }
      t.full_index[l][r] = slot->second + 1;
    }
  }
}

std::string Emit(const Tables& t, const char* source) {
  std::ostringstream out;
  out << "// Generated by make_font from " << source << ". Do not edit.\n"
      << "#include \"platform/font_data.h\"\n\n"
      << "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n\n"
      << "namespace orv::platform::font::data {\n\n"
      << "const unsigned char kHalfPresent[256] = {";
  for (int b = 0; b < 256; ++b) out << (b ? "," : "") << (t.half_present[b] ? 1 : 0);
  out << "};\n\nconst char kHalfGlyphs[] =\n";
  for (int b = 0; b < 256; b += 16) {
    std::string line;
    for (int i = b; i < b + 16; ++i) AppendEscaped(line, t.half[i]);
    out << "\"" << line << "\"\n";
  }
  out << ";\n\nconst unsigned short kFullIndex[kLeadBytes][kTrailBytes] = {\n";
  for (const auto& row : t.full_index) {
    out << "{";
    for (std::size_t r = 0; r < row.size(); ++r) out << (r ? "," : "") << row[r];
    out << "},\n";
  }
  out << "};\n\nconst char kFullGlyphs[] =\n";
  for (std::size_t g = 0; g < t.full.size(); g += 8) {
    std::string line;
    for (std::size_t i = g; i < std::min(g + 8, t.full.size()); ++i) AppendEscaped(line, t.full[i]);
    out << "\"" << line << "\"\n";
  }
  out << (t.full.empty() ? "\"\"" : "") << ";\n\n}  // namespace orv::platform::font::data\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_font <unifont_jp.hex> <out.cpp>\n";
    return 2;
  }
  const auto glyphs = ReadHexFile(argv[1]);
  if (!glyphs || glyphs->empty()) {
    std::cerr << "make_font: cannot read the Unifont glyphs from " << argv[1]
              << " (install Debian's package 'unifont')\n";
    return 1;
  }
  Cp932ToUnicode cp932;
  if (!cp932.Usable()) {
    std::cerr << "make_font: this system's iconv has no CP932 conversion\n";
    return 1;
  }
  Tables tables;
  FillHalf(tables, *glyphs, cp932);
  FillFull(tables, *glyphs, cp932);
  const std::string text = Emit(tables, argv[1]);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!(out << text) || !out.flush()) {
    std::cerr << "make_font: cannot write " << argv[2] << "\n";
    return 1;
  }
  std::cerr << "make_font: " << std::count(tables.half_present.begin(), tables.half_present.end(), true)
            << " half-width and " << tables.full.size() << " full-width glyphs\n";
  return 0;
}
