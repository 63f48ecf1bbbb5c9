// The row sink against the screen: the same colour numbers for every file, whatever the ring
// it chooses, and the count of whole rows exactly where the read position says.
#include <fcntl.h>

#include <random>

#include "support/load_fixture.h"
#include "pi/input_buffer.h"
#include "pi/row_sink.h"

namespace orv::test {
namespace {

using pi::RowSink;

// Keeps the rows.
class Rows final : public pi::RowConsumer {
 public:
  void Begin(platform::Machine&, const pi::WorkArea& wa) override { width_ = wa.Word(pi::param::kImageWidth); }
  void Row(const u8* colours) override { pixels.insert(pixels.end(), colours, colours + width_); }
  bool Failed() const override { return false; }
  std::vector<u8> pixels;

 private:
  int width_ = 0;
};

class RowSinkTest : public LoadFixture {
 protected:
  struct Sunk {
    i16 result;
    std::vector<u8> pixels;
    int whole;
    bool truncated;
  };
  // Row by row from the file, or from its bytes in memory at the pace that takes four lines a
  // flush until the end is near.
  Sunk Sink(const std::string& path, pi::Pace pace = pi::Pace::kRowByRow) {
    Rows rows;
    RowSink sink(rows, pace);
    i16 result;
    if (pace == pi::Pace::kRowByRow) {
      const auto handle = pc().dos.AdoptReadOnly(open(path.c_str(), O_RDONLY | O_CLOEXEC), path);
      result = pi::LoadImageInto(pc(), sink, handle.value, 0, pc().memory.Paragraphs(), pi::load_flag::kShowComment);
    } else {
      const std::string bytes = ReadFile(path);
      pi::MemoryInput input{reinterpret_cast<const u8*>(bytes.data()), bytes.size()};
      result = pi::LoadImageFrom(pc(), sink, input, 0, pc().memory.Paragraphs(), pi::load_flag::kShowComment);
    }
    return {result, rows.pixels, sink.WholeRows(), sink.Truncated()};
  }
};

constexpr pi::Pace kPaces[] = {pi::Pace::kRowByRow, pi::Pace::kScreenUntilTheEnd};

struct Shape {
  int width;
  int height;
};

class AnyBytes : public RowSinkTest, public testing::WithParamInterface<Shape> {};

// Random bytes after a header decode to anything the decoder can make, copies of every length
// and from every position included: the sink's rows are the pixels the screen got.
TEST_P(AnyBytes, GiveTheScreensPixels) {
  const auto [width, height] = GetParam();
  std::mt19937 random(static_cast<unsigned>(width * 1000 + height));
  for (int round = 0; round < 3; ++round) {
    std::string data;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / (round + 1) + 16;
    for (std::size_t i = 0; i < bytes; ++i) data.push_back(static_cast<char>(random() >> 3));
    const std::string path = Put("any.pi", HeaderFor(width, height).Bytes() + data);
    ASSERT_EQ(LoadFile(path), 0);
    const std::vector<u8> screen =
        width > 640 ? PlaneCopyImage(0, width, height) : VideoImage(0, 0, width, height);
    for (const pi::Pace pace : kPaces) {
      const Sunk sunk = Sink(path, pace);
      ASSERT_EQ(sunk.result, 0);
      ASSERT_EQ(sunk.pixels, screen) << width << "x" << height << " round " << round << " pace " << int(pace);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, AnyBytes,
                         testing::Values(Shape{2, 9}, Shape{3, 7}, Shape{4, 5}, Shape{5, 11}, Shape{6, 3},
                                         Shape{7, 1}, Shape{15, 6}, Shape{16, 13}, Shape{17, 5}, Shape{18, 2},
                                         Shape{33, 40}, Shape{333, 217}, Shape{640, 61}, Shape{1279, 90},
                                         Shape{1280, 7}),
                         [](const auto& test_case) {
                           return std::to_string(test_case.param.width) + "x" + std::to_string(test_case.param.height);
                         });

// A stream written code by code, with the bit at which each row was complete: the end of the
// code that wrote its last pixel (a literal pair's colours, a copy's length). Its first row is
// made of random codes; from `zeros_from` on its bits are all zero, written as the codes that
// zero bits are (a copy of one unit from position 0, then a literal pair of each table's third
// colour), so that a cut anywhere past that bit decodes as the whole stream does.
struct MarkedStream {
  std::string header;
  std::string data;
  std::vector<u8> pixels;
  std::vector<std::size_t> row_end_bits;
  std::size_t zeros_from = 0;
};

MarkedStream Marked(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  StreamBuilder b(width);
  b.Start(3, 5);
  std::vector<std::pair<std::size_t, std::size_t>> marks;  // bits, pixels written
  int last = -1;
  const auto width_pixels = static_cast<std::size_t>(width);
  while (b.Written() < width_pixels) {
    int position = static_cast<int>(random() % 5);
    if (position == last) position = (position + 1) % 5;
    b.Copy(position, 1 + random() % static_cast<unsigned>(width));
    marks.emplace_back(b.Bits().BitCount(), b.Written());
    last = position;
    if (random() % 2) {
      b.Literal({{static_cast<int>(random() % 16), static_cast<int>(random() % 16)}});
      marks.emplace_back(b.Bits().BitCount() - 1, b.Written());
      last = -1;
    }
  }
  const std::size_t zeros_from = b.Bits().BitCount();
  const std::size_t pixels = width_pixels * static_cast<std::size_t>(height);
  while (b.Written() < pixels) {
    if (last == 0) {
      ColourModel model = b.Model();
      BitWriter scratch;
      const std::vector<u8> so_far = b.Pixels();
      const int left = so_far.empty() ? 5 : so_far.back();
      const int first = model.Table(left)[2];
      model.Colour(scratch, left, first);
      b.Literal({{first, model.Table(first)[2]}});
      marks.emplace_back(b.Bits().BitCount() - 1, b.Written());
      last = -1;
    } else {
      b.Copy(0, 1);
      marks.emplace_back(b.Bits().BitCount(), b.Written());
      last = 0;
    }
  }
  MarkedStream m{HeaderFor(width, height).Bytes(), b.Finish(), FirstPixels(b.Pixels(), pixels), {}, zeros_from};
  for (std::size_t row = 1; row <= static_cast<std::size_t>(height); ++row) {
    const auto mark = std::find_if(marks.begin(), marks.end(), [&](const auto& mk) { return mk.second >= row * width_pixels; });
    m.row_end_bits.push_back(mark->first);
  }
  return m;
}

class Cuts : public RowSinkTest, public testing::WithParamInterface<Shape> {};

// Cut anywhere in its pixels, a file has as many whole rows as were complete before the decoder
// took more than 4 bytes past its end; the PNG's rows are the screen's all the same.
TEST_P(Cuts, CountTheRowsCompleteBeforeTheReadPositionWentPastTheEnd) {
  const auto [width, height] = GetParam();
  const MarkedStream m = Marked(width, height, static_cast<unsigned>(width + height));
  const std::size_t first_zero_byte = (m.zeros_from + 7) / 8;
  ASSERT_EQ(m.data.find_first_not_of('\0', first_zero_byte), std::string::npos);
  const Sunk full = Sink(Put("full.pi", m.header + m.data));
  EXPECT_FALSE(full.truncated);
  EXPECT_EQ(full.pixels, m.pixels);
  for (std::size_t cut = first_zero_byte; cut < m.data.size(); ++cut) {
    const std::string path = Put("cut.pi", m.header + m.data.substr(0, cut));
    const auto whole = std::count_if(m.row_end_bits.begin(), m.row_end_bits.end(),
                                     [&](std::size_t bits) { return bits <= 8 * (cut + pi::kAllowedZeroBytes); });
    for (const pi::Pace pace : kPaces) {
      const Sunk sunk = Sink(path, pace);
      EXPECT_EQ(sunk.whole, whole) << "cut at " << cut << ", pace " << int(pace);
      EXPECT_EQ(sunk.truncated, whole < height) << "cut at " << cut << ", pace " << int(pace);
      ASSERT_EQ(LoadFile(path), 0);
      ASSERT_EQ(sunk.pixels, VideoImage(0, 0, width, height)) << "cut at " << cut << ", pace " << int(pace);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, Cuts, testing::Values(Shape{6, 40}, Shape{7, 33}, Shape{64, 21}, Shape{333, 9}),
                         [](const auto& test_case) {
                           return std::to_string(test_case.param.width) + "x" + std::to_string(test_case.param.height);
                         });

}  // namespace
}  // namespace orv::test
