#include "pi/row_sink.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pi/load_end.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace orv::pi {
namespace {

constexpr int kUnit = 2;
// A ring of one unit moves the two lines of history at every flush: up to this many bytes moved
// in all (a few tens of milliseconds), odd widths get it.
constexpr std::uint64_t kUnitFlushBudget = std::uint64_t{1} << 27;


// Colour numbers from the ring's bytes, which hold them in their high nibble: 16 at a time,
// since every pixel of the picture passes here (the compiler leaves the plain loop a byte at a
// time).
void TakeColours(u8* __restrict to, const u8* __restrict from, int n) {
  int i = 0;
#ifdef __SSE2__
  constexpr int kBlock = 16;
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  for (; i + kBlock <= n; i += kBlock) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibbles));
  }
#endif
  for (; i < n; ++i) to[i] = static_cast<u8>(from[i] >> 4);
}

}  // namespace

u32 BytesPastEnd(const InputBuffer& in) {
  if (in.data_end >= in.end || in.pos <= in.data_end) return 0;
  return in.pos - in.data_end;
}

int FlushSpan(int width, int height) {
  if (width == 2) return layout::kLinesPerFlush * width;
  if (width % kUnit == 0) return width;
  if (std::uint64_t(width) * std::uint64_t(width) * std::uint64_t(height) <= kUnitFlushBudget) return kUnit;
  return 2 * width;
}

void RowSink::Start(platform::Machine& pc, const WorkArea& wa, const InputBuffer& in) {
  in_ = &in;
  width_ = wa.Word(param::kImageWidth);
  height_ = wa.Word(param::kImageHeight);
  // The screen's ring of four lines, as the header step made it, unless rows must go one by one.
  span_ = layout::kLinesPerFlush * width_;
  by_the_row_ = false;
  if (pace_ == Pace::kRowByRow || !in.memory || NearTheEnd()) ByTheRow(wa);
  filled_ = rows_ = whole_rows_ = 0;
  beyond_ = false;
  consumer_.Begin(pc, wa);
  if (consumer_.Failed()) EndLoad(pc);
}

// From here on a flush for each row: the ring ends where the next flush's row does.
void RowSink::ByTheRow(const WorkArea& wa) {
  by_the_row_ = true;
  span_ = FlushSpan(width_, height_);
  wa.SetWord(param::kRingEnd, static_cast<u16>(wa.Word(param::kRingRestart) + span_));
  wa.SetWord(param::kRingStep, static_cast<u16>(span_));
}

// Whether the bytes left might all go in the next four lines: a pixel takes at most a byte, and
// the reader may have taken a few ahead.
bool RowSink::NearTheEnd() const {
  constexpr std::size_t kSlack = 64;
  const std::size_t in_buffer = in_->data_end > in_->pos ? in_->data_end - in_->pos : 0;
  const std::size_t left = in_->memory->size - in_->memory->taken + in_buffer;
  return left <= std::size_t{layout::kLinesPerFlush} * static_cast<std::size_t>(width_) + kAllowedZeroBytes + kSlack;
}

void RowSink::Flush(platform::Machine& pc, const WorkArea& wa) {
  const bool was_beyond = beyond_;
  beyond_ = beyond_ || BytesPastEnd(*in_) > kAllowedZeroBytes;
  const u8* pixels = wa.At(wa.Word(param::kRingRestart));
  for (int i = 0; i < span_;) {
    const int take = std::min(span_ - i, width_ - filled_);
    TakeColours((filled_ == 0 ? RowStart() : row_place_) + filled_, pixels + i, take);
    filled_ += take;
    i += take;
    if (filled_ < width_) break;
    // A row whose last pixel lies in the flush's last unit was complete exactly at this flush;
    // one that ended earlier in it, somewhere between the last flush and this one.
    const bool at_flush = i > span_ - kUnit;
    const bool whole = at_flush ? !beyond_ : !was_beyond;
    if (whole && whole_rows_ == rows_) ++whole_rows_;
    consumer_.Row(row_place_);
    filled_ = 0;
    if (++rows_ == height_ || consumer_.Failed()) EndLoad(pc);
  }
  // The two lines before RingEnd become the history of what follows; with a short ring they
  // reach back into the history itself.
  const std::size_t history = std::size_t{layout::kHistoryLines} * static_cast<std::size_t>(width_);
  std::memmove(wa.At(layout::kLineRing), wa.At(wa.Word(param::kRingEnd)) - history, history);
  if (!by_the_row_ && NearTheEnd()) ByTheRow(wa);
}

// Where the next row's colours go: the consumer's place for it, or the sink's own row.
u8* RowSink::RowStart() {
  u8* place = consumer_.Place(rows_);
  row_place_ = place ? place : row_.data();
  return row_place_;
}

void RowSink::EndLoad(platform::Machine& pc) {
  CloseInput(*in_);
  AbandonLoad(pc, result::kOk);
}

}  // namespace orv::pi
