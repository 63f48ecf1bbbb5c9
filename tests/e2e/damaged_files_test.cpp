// Damaged files through the built program: every picture of the fixtures and the samples cut
// short at every header byte and through its pixel data, with bits flipped, with absurd
// headers, and documents with every kind of damage. Many files go through one run, a pattern
// over a folder of them. Every run ends in time, shows every file under its title with a
// message or a picture, with one line on standard error for each message (status 1 when there
// is one, else 0), writes nothing unsafe to the terminal and changes no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

#include "pi_writer/pi_writer.h"
#include "support/run_orv.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

const std::string kNotPi = "Pi\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\r\n";
const std::string kNot16 = "256\x90\x46\x82\xCD\x83\x54\x83\x7C\x81\x5B\x83\x67\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\r\n";
const std::string kError = "\x83\x47\x83\x89\x81\x5B\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
const std::string kOutsideLimits = kError + "-33\r\n";
constexpr int kRunSeconds = 240;

// Where the fields of a well-formed Pi file lie.
struct Layout {
  std::size_t comment_end;  // the 1Ah
  std::size_t mode;         // H: the byte after the filler's 00h
  std::size_t extension_length;
  std::size_t width;
  std::size_t height;
  std::size_t pixels;  // the first byte of pixel data
  std::string comment;
};

Layout LayoutOf(const std::string& pi) {
  Layout l;
  l.comment_end = pi.find('\x1A', 2);
  l.mode = pi.find('\0', l.comment_end) + 1;
  l.extension_length = l.mode + 8;
  const std::size_t length = static_cast<u8>(pi[l.extension_length]) << 8 | static_cast<u8>(pi[l.extension_length + 1]);
  l.width = l.extension_length + 2 + length;
  l.height = l.width + 2;
  l.pixels = l.height + 2 + ((static_cast<u8>(pi[l.mode]) & 0x80) ? 0 : tools::kPiPaletteBytes);
  l.comment = pi.substr(2, l.comment_end - 2);
  return l;
}

void PutBigEndian(std::string& bytes, std::size_t at, u16 value) {
  bytes[at] = static_cast<char>(value >> 8);
  bytes[at + 1] = static_cast<char>(value);
}

struct Source {
  std::string name;
  std::string bytes;
  Layout layout;
};

// Our samples and the third-party fixtures, smallest first.
std::vector<Source> Sources() {
  std::vector<Source> sources;
  for (const fs::path& dir : {fs::path(ORV_SOURCE_DIR) / "samples", fs::path(ORV_FIXTURES_DIR)}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() != ".pi") continue;
      const std::string bytes = ReadFile(entry.path());
      sources.push_back({entry.path().stem().string(), bytes, LayoutOf(bytes)});
    }
  }
  std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.bytes.size() < b.bytes.size(); });
  return sources;
}

// One damaged file and what the program must show after its title: a message, the comment of a
// picture, or, when nothing can be said in advance, anything safe.
struct Damaged {
  std::string name;
  std::string bytes;
  std::optional<std::string> shown;
  std::string damage;  // for the failure message
};

// The files of one run, named so that the search returns them in the order they were added.
class Batch {
 public:
  void Add(std::string bytes, std::optional<std::string> shown, std::string damage = {}) {
    files_.push_back({NextStem() + ".pi", std::move(bytes), std::move(shown), std::move(damage)});
  }
  // With a document next to it; none as the document makes a folder of that name.
  void AddWithDocument(std::string bytes, std::optional<std::string> document) {
    docs_[NextStem() + ".doc"] = std::move(document);
    Add(std::move(bytes), std::nullopt);
  }
  // Writes the files, runs the program over them and checks what every file showed (or only
  // that every file was shown, when the run's options change what the files show). Gives the
  // program's output.
  std::string RunAndCheck(const std::vector<std::string>& options = {}, const std::string& console = "sjis",
                          bool check_shown = true) const {
    TempDir dir;
    for (const Damaged& f : files_) WriteFile(dir / f.name, f.bytes);
    for (const auto& [name, bytes] : docs_) {
      if (bytes) WriteFile(dir / name, *bytes);
      else fs::create_directory(dir / name);
    }
    std::vector<std::string> args = {"--headless", "--console=" + console};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("*");
    const RunResult r = RunOrv(args, dir.path(), kRunSeconds);
    ExpectSafe(r.out, console == "utf8");
    const std::string report = ExpectEveryFileShown(r.out, check_shown, console == "sjis");
    // A picture shown from a cut file has a line of its own (its count is checked elsewhere).
    static const std::regex kCutLine("orv: f[0-9]+\\.pi: the file ends before the picture does \\([0-9]+ of [0-9]+ lines whole\\)\n");
    const std::string err = std::regex_replace(r.err, kCutLine, "");
    ExpectReport(err, report);
    EXPECT_EQ(r.status, report.empty() && err == r.err ? 0 : 1) << "stderr: " << r.err;
    for (const Damaged& f : files_) EXPECT_EQ(ReadFile(dir / f.name), f.bytes) << f.name << " changed";
    for (const auto& [name, bytes] : docs_)
      if (bytes) {
        EXPECT_EQ(ReadFile(dir / name), *bytes) << name << " changed";
      }
    return r.out;
  }

 private:
  std::string NextStem() const {
    char stem[16];
    std::snprintf(stem, sizeof stem, "f%05zu", files_.size());
    return stem;
  }

  // Only printable text, TAB, CR and LF; as UTF-8, no C1 control either and well-formed.
  static void ExpectSafe(const std::string& out, bool utf8) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      const u8 b = static_cast<u8>(out[i]);
      ASSERT_FALSE((b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F)
          << "control byte " << int{b} << " at " << i;
      if (utf8 && b == 0xC2 && i + 1 < out.size()) {
        ASSERT_GT(static_cast<u8>(out[i + 1]), 0x9F) << "C1 control at " << i;
      }
    }
  }

  // A refusal at the header (-33) is a size outside the limits or a damaged header, as the
  // header says: the screen shows the same message for both.
  static constexpr std::string_view kSizeOrHeader = "<size or header>";
  static void ExpectReport(const std::string& err, const std::string& report) {
    std::istringstream got(err), want(report);
    std::string got_line, want_line;
    while (std::getline(want, want_line)) {
      ASSERT_TRUE(std::getline(got, got_line)) << "missing: " << want_line;
      const std::size_t at = want_line.find(kSizeOrHeader);
      if (at == std::string::npos) {
        EXPECT_EQ(got_line, want_line);
        continue;
      }
      const auto with = [&](std::string_view words) {
        return std::string(want_line).replace(at, kSizeOrHeader.size(), words);
      };
      EXPECT_TRUE(got_line == with("damaged or incomplete header") || got_line == with("a size outside 2..1280 x 1..65535"))
          << got_line;
    }
    EXPECT_FALSE(std::getline(got, got_line)) << "more than the files' lines: " << got_line;
  }

  // The line on standard error that goes with what a file showed on the screen: a message of a
  // failed load (Shift-JIS) has one, a picture none.
  static std::string ReportLine(const std::string& name, const std::string& shown) {
    if (shown.ends_with(kNotPi)) return "orv: " + name + ": not a Pi file\n";
    if (shown.ends_with(kNot16)) return "orv: " + name + ": not a 16-colour Pi picture\n";
    const std::size_t error = shown.rfind(kError);
    if (error == std::string::npos || !shown.ends_with("\r\n")) return {};
    const std::string code = shown.substr(error + kError.size(), shown.size() - 2 - error - kError.size());
    static const std::map<std::string, std::string_view> kWords = {
        {"-33", kSizeOrHeader},
        {"2", "DOS error 2 (file not found)"},
        {"3", "DOS error 3 (path not found)"},
        {"5", "DOS error 5 (access denied)"},
        {"30", "DOS error 30 (read fault)"}};
    const auto words = kWords.find(code);
    return "orv: " + name + ": " + (words != kWords.end() ? std::string(words->second) : "DOS error " + code) + "\n";
  }

  // Each title (the erase sequence shows as a line break) in order, each followed by what its
  // file must show. Gives the standard error that goes with it, when the messages are Shift-JIS.
  std::string ExpectEveryFileShown(const std::string& out, bool check_shown, bool sjis) const {
    std::vector<std::size_t> at;
    std::size_t from = 0;
    for (const Damaged& f : files_) {
      const std::size_t p = out.find("\n" + f.name + "\t", from);
      if (p == std::string::npos) {
        ADD_FAILURE() << f.name << " was not shown";
        return {};
      }
      at.push_back(p);
      from = p + f.name.size() + 2;
    }
    at.push_back(out.size());
    std::string report;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      const std::size_t start = at[i] + files_[i].name.size() + 2;
      const std::string shown = out.substr(start, at[i + 1] - start);
      if (sjis) report += ReportLine(files_[i].name, shown);
      if (!check_shown || !files_[i].shown) continue;
      // The run leaves the terminal at the start of a line, after the last file's text.
      const bool last = i + 1 == files_.size();
      const std::string want = last ? AtRunEnd(out.substr(0, start) + *files_[i].shown).substr(start) : *files_[i].shown;
      EXPECT_EQ(shown, want) << files_[i].name << " " << files_[i].damage;
    }
    return report;
  }

  std::vector<Damaged> files_;
  std::map<std::string, std::optional<std::string>> docs_;
};

// Cut after every byte of the header, up to the first byte of pixel data: a file too short for
// its signature is no Pi file, one without its whole header is refused, once the header is
// complete the picture is shown with whatever pixels there are.
Batch HeaderCuts() {
  Batch batch;
  for (const Source& s : Sources()) {
    for (std::size_t n = 0; n <= s.layout.pixels + 1; ++n) {
      const std::string cut = s.bytes.substr(0, n), damage = s.name + " cut to " + std::to_string(n);
      if (n < 2) batch.Add(cut, kNotPi, damage);
      else if (n <= s.layout.comment_end) batch.Add(cut, kOutsideLimits, damage);
      else if (n <= s.layout.pixels) batch.Add(cut, s.layout.comment + kOutsideLimits, damage);
      else batch.Add(cut, s.layout.comment, damage);
    }
  }
  return batch;
}

TEST(DamagedFiles, CutInTheHeader) { HeaderCuts().RunAndCheck(); }

// The same files in small WorkAreas: an InputBuffer of 39,968 bytes, which holds every header,
// and one of 16 bytes, which holds none.
TEST(DamagedFiles, CutInTheHeaderWithLittleMemory) {
  const Batch batch = HeaderCuts();
  batch.RunAndCheck({"--memory=3000"});
  batch.RunAndCheck({"--memory=507"}, "sjis", false);
}

// Cut at a spread of places in the pixel data, down to the last byte: the picture is shown.
TEST(DamagedFiles, CutInThePixelData) {
  Batch batch;
  for (const Source& s : Sources()) {
    const std::size_t data = s.bytes.size() - s.layout.pixels;
    for (const std::size_t kept : {std::size_t{1}, std::size_t{2}, data / 7, data / 3, data / 2, data - data / 5,
                                   data - 17, data - 1})
      batch.Add(s.bytes.substr(0, s.layout.pixels + kept), s.layout.comment,
                s.name + " with " + std::to_string(kept) + " bytes of pixel data");
  }
  batch.RunAndCheck();
}

// A picture cut in its pixel data is shown, and standard error says how much of it the file
// held, in the library's words; its count of whole lines is pi2png's, or as close as the
// screen's four lines a flush let it be told.
TEST(DamagedFiles, ACutPictureSaysHowManyLinesWereWhole) {
  TempDir dir;
  const std::regex line("orv: cut\\.pi: the file ends before the picture does \\(([0-9]+) of ([0-9]+) lines whole\\)\n");
  for (const Source& s : Sources()) {
    const std::size_t data = s.bytes.size() - s.layout.pixels;
    for (const std::size_t kept : {data / 9, data / 2}) {
      WriteFile(dir / "cut.pi", s.bytes.substr(0, s.layout.pixels + kept));
      const RunResult orv = RunOrv({"--headless", "--keys=", "cut"}, dir.path());
      const RunResult pi2png = RunProgram(ORV_PI2PNG, {"-f", "cut.pi"}, {.cwd = dir.path()});
      std::smatch said, library;
      ASSERT_TRUE(std::regex_match(orv.err, said, line)) << s.name << " " << kept << ": " << orv.err;
      ASSERT_TRUE(std::regex_search(pi2png.err, library, std::regex("\\(([0-9]+) of ([0-9]+) lines whole\\)"))) << pi2png.err;
      EXPECT_EQ(orv.status, 1);
      EXPECT_EQ(said[2].str(), library[2].str()) << s.name;
      const int whole = std::stoi(said[1].str()), library_whole = std::stoi(library[1].str());
      EXPECT_LE(whole, library_whole) << s.name << " " << kept;
      EXPECT_GE(whole, library_whole - 3) << s.name << " " << kept;
    }
    WriteFile(dir / "whole.pi", s.bytes);
    const RunResult whole = RunOrv({"--headless", "--keys=", "whole"}, dir.path());
    EXPECT_EQ(whole.err, "") << s.name;
    EXPECT_EQ(whole.status, 0) << s.name;
  }
}

// One bit flipped, each file at another place. In the pixel data a flip gives other pixels,
// never a refusal; in the header anything may follow, but safely.
TEST(DamagedFiles, BitsFlipped) {
  Batch batch;
  std::mt19937 random(20261222);
  for (const Source& s : Sources()) {
    for (int i = 0; i < 10; ++i) {
      const bool in_header = i < 4;
      const std::size_t from = in_header ? 0 : s.layout.pixels;
      const std::size_t to = in_header ? s.layout.pixels : s.bytes.size();
      const std::size_t at = from + random() % (to - from);
      std::string bytes = s.bytes;
      bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
      batch.Add(bytes, in_header ? std::nullopt : std::optional<std::string>(s.layout.comment),
                s.name + " flipped at " + std::to_string(at));
    }
  }
  batch.RunAndCheck();
}

struct HeaderCase {
  std::string name;
  std::function<void(std::string&, const Layout&)> damage;
  enum class Shows { kPicture, kRefused, kRefusedBeforeComment, kNot16Colours, kNothingToSay } shows;
};

// Headers no writer would make.
TEST(DamagedFiles, AbsurdHeaders) {
  using Shows = HeaderCase::Shows;
  auto width = [](u16 w) { return [w](std::string& b, const Layout& l) { PutBigEndian(b, l.width, w); }; };
  auto height = [](u16 h) { return [h](std::string& b, const Layout& l) { PutBigEndian(b, l.height, h); }; };
  auto mode = [](u8 m) { return [m](std::string& b, const Layout& l) { b[l.mode] = static_cast<char>(m); }; };
  std::vector<HeaderCase> cases = {
      {"width 0", width(0), Shows::kRefused},
      {"width 1", width(1), Shows::kRefused},
      {"width 1281", width(1281), Shows::kRefused},
      {"width 65535", width(65535), Shows::kRefused},
      {"width 2", width(2), Shows::kPicture},
      {"width 1280", width(1280), Shows::kPicture},
      {"height 0", height(0), Shows::kRefused},
      {"planes 8", [](std::string& b, const Layout& l) { b[l.mode + 3] = 8; }, Shows::kNot16Colours},
      {"planes 0", [](std::string& b, const Layout& l) { b[l.mode + 3] = 0; }, Shows::kNot16Colours},
      {"extension past the end", [](std::string& b, const Layout& l) { PutBigEndian(b, l.extension_length, 0xFFFF); },
       Shows::kRefused},
      {"extension to the last byte",
       [](std::string& b, const Layout& l) {
         PutBigEndian(b, l.extension_length, static_cast<u16>(std::min<std::size_t>(b.size() - l.extension_length - 2, 0xFFFF)));
       },
       Shows::kNothingToSay},
      {"position records past the end",
       [](std::string& b, const Layout& l) {
         b.resize(l.extension_length + 2);
         b += std::string(7, '\x01');
         PutBigEndian(b, l.extension_length, 7);
       },
       Shows::kRefused},
      {"comment of 100 KB without its end",
       [](std::string& b, const Layout&) { b = "Pi" + std::string(100 * 1024, 'c'); }, Shows::kRefusedBeforeComment},
      {"comment of 100 KB, then the header",
       [](std::string& b, const Layout& l) { b.insert(l.comment_end, std::string(100 * 1024, 'c')); },
       Shows::kRefusedBeforeComment},
      {"no filler end", [](std::string& b, const Layout& l) { b.resize(l.mode - 1); b += std::string(200, 'f'); },
       Shows::kRefused},
  };
  for (int bit = 0; bit < 8; ++bit) cases.push_back({"mode bit " + std::to_string(bit), mode(static_cast<u8>(1 << bit)), Shows::kPicture});
  cases.push_back({"mode FFh", mode(0xFF), Shows::kPicture});

  Batch batch;
  for (const Source& s : Sources()) {
    for (const HeaderCase& c : cases) {
      std::string bytes = s.bytes;
      c.damage(bytes, s.layout);
      const std::string damage = s.name + ": " + c.name;
      switch (c.shows) {
        case Shows::kPicture: batch.Add(bytes, s.layout.comment, damage); break;
        case Shows::kRefused: batch.Add(bytes, s.layout.comment + kOutsideLimits, damage); break;
        case Shows::kRefusedBeforeComment: batch.Add(bytes, kOutsideLimits, damage); break;
        case Shows::kNot16Colours: batch.Add(bytes, s.layout.comment + kNot16, damage); break;
        case Shows::kNothingToSay: batch.Add(bytes, std::nullopt, damage); break;
      }
    }
  }
  batch.RunAndCheck();
}

// The tallest picture a header can ask for, on the smallest source: every line is decoded and
// output, video memory wraps dozens of times, and the load ends.
TEST(DamagedFiles, TallestHeight) {
  const Source s = Sources().front();
  std::string bytes = s.bytes;
  PutBigEndian(bytes, s.layout.height, 65535);
  Batch batch;
  batch.Add(bytes, s.layout.comment);
  batch.RunAndCheck();
}

// Every picture with a document, each document damaged in its own way; /d shows each after its
// picture and a key is typed at every page.
TEST(DamagedFiles, DamagedDocuments) {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  std::string many_pages;
  for (int i = 0; i < 700; ++i) many_pages += "line " + std::to_string(i) + "\r\n";
  const std::vector<std::string> documents = {
      "",
      "\x1A",
      "\x1A after the end\r\n",
      "lf only\nlines\nthroughout\n",
      std::string(100 * 1024, 'x'),
      std::string(2000, '\r'),
      all_bytes + all_bytes,
      "\x1B[2J\x1B]0;title\x07\x1B[31mred\x1B[0m\x1B" "c\x9B" "31m\r\n",
      "\x82\xA0\x82",  // a lead byte at the very end
      std::string("nul\0inside\r\n", 12),
      many_pages,
      "\r\n\r\n\r\n\x81\x5C\x95\x5C\\\r\n\xFF\xFE\xFD\r\n",
  };
  Batch batch;
  const Source picture = Sources().front();
  for (const std::string& doc : documents) batch.AddWithDocument(picture.bytes, doc);
  // A document that is a folder is no document.
  batch.AddWithDocument(picture.bytes, std::nullopt);
  const std::vector<std::string> options = {"--keys=" + std::string(400, ' '), "/d"};
  for (const std::string console : {"sjis", "utf8"}) {
    SCOPED_TRACE(console);
    const std::string out = batch.RunAndCheck(options, console);
    // The longest document was shown to its last page.
    EXPECT_NE(out.find("line 699\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace orv::test
