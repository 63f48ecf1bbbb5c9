#pragma once
// The decoder's rows, one at a time, handed on as colour numbers, with the count of rows that
// were whole: decoded before the read position went more than 4 bytes past the file's end.
#include <array>
#include <vector>

#include "pi/line_sink.h"

namespace orv::pi {

// Whoever takes the rows: a PNG file, a thumbnail.
class RowConsumer {
 public:
  virtual ~RowConsumer() = default;
  // The header has been read: size, palette and HeaderFacts are in the WorkArea and the decoder
  // state, and the comment still lies in the first fill.
  virtual void Begin(platform::Machine& pc, const WorkArea& wa) = 0;
  // Where row `y` goes, `width` bytes, or null for the sink's own row: a consumer that keeps the
  // picture takes its rows in place instead of copying them.
  virtual u8* Place(int) { return nullptr; }
  // One row, from the top: `width` colour numbers 0 to 15 (at its Place when it gave one).
  virtual void Row(const u8* colours) = 0;
  // The consumer cannot go on (its output failed): the load ends at once.
  virtual bool Failed() const = 0;
};

// Bytes of zeros that a complete file may need past its end: its writer may leave out up to 32
// zero bits.
inline constexpr u32 kAllowedZeroBytes = 4;

// Bytes taken past the file's end so far. The file has ended when a fill came up short; a
// refill of nothing (a file that ends where a fill does) starts the count at the buffer's start.
u32 BytesPastEnd(const InputBuffer& in);

// The pixels a flush takes, for a picture of this size. A ring of one line (even widths), or of
// one unit (odd widths, up to a budget of work), ends every row at a flush, where the read
// position is known; at width 2 a copy takes the byte that it overwrites, four lines back in
// the screen's ring, so that ring stays.
int FlushSpan(int width, int height);

// How often the sink takes rows.
enum class Pace {
  // Each row at a flush of its own (FlushSpan), so that every row's end is known: for a file,
  // whose end is known only once a read comes up short.
  kRowByRow,
  // For input in memory, whose end is known from the start: the screen's four lines a flush
  // while more bytes are left than four lines can take (a unit takes at most 16 bits: a position
  // code, a literal pair and its continuation bit), so that no row of those is cut; row by row
  // from there.
  kScreenUntilTheEnd,
};

class RowSink final : public LineSink {
 public:
  explicit RowSink(RowConsumer& consumer, Pace pace = Pace::kRowByRow) : consumer_(consumer), pace_(pace) {}

  void Start(platform::Machine& pc, const WorkArea& wa, const InputBuffer& in) override;
  void Flush(platform::Machine& pc, const WorkArea& wa) override;

  int Height() const { return height_; }
  // Rows decoded before the read position went too far past the end (a row that ends inside a
  // flush in which it went too far counts as whole: only the rows known to be cut are not).
  int WholeRows() const { return whole_rows_; }
  bool Truncated() const { return whole_rows_ < height_; }

 private:
  [[noreturn]] void EndLoad(platform::Machine& pc);
  void ByTheRow(const WorkArea& wa);
  bool NearTheEnd() const;
  u8* RowStart();

  RowConsumer& consumer_;
  Pace pace_;
  bool by_the_row_ = true;
  u8* row_place_ = nullptr;  // where the current row goes
  const InputBuffer* in_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int span_ = 0;
  int filled_ = 0;  // colours of the current row so far
  int rows_ = 0;    // rows handed on
  int whole_rows_ = 0;
  bool beyond_ = false;  // the read position has gone too far past the end
  std::array<u8, layout::kMaxWidth> row_{};
};

}  // namespace orv::pi
