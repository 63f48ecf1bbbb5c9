#include "pi/row_sink.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pi/load_end.h"

namespace orv::pi {
namespace {

constexpr int kUnit = 2;
// A ring of one unit moves the two lines of history at every flush: up to this many bytes moved
// in all (a few tens of milliseconds), odd widths get it.
constexpr std::uint64_t kUnitFlushBudget = std::uint64_t{1} << 27;

// Bytes taken past the file's end so far. The file has ended when a fill came up short; a
// refill of nothing (a file that ends where a fill does) starts the count at the buffer's start.
u32 PastEnd(const InputBuffer& in) {
  if (in.data_end >= in.end || in.pos <= in.data_end) return 0;
  return in.pos - in.data_end;
}

}  // namespace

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
  span_ = FlushSpan(width_, height_);
  wa.SetWord(param::kRingEnd, static_cast<u16>(wa.Word(param::kRingRestart) + span_));
  wa.SetWord(param::kRingStep, static_cast<u16>(span_));
  filled_ = rows_ = whole_rows_ = 0;
  beyond_ = false;
  consumer_.Begin(pc, wa);
  if (consumer_.Failed()) EndLoad(pc);
}

void RowSink::Flush(platform::Machine& pc, const WorkArea& wa) {
  const bool was_beyond = beyond_;
  beyond_ = beyond_ || PastEnd(*in_) > kAllowedZeroBytes;
  const u8* pixels = wa.At(wa.Word(param::kRingRestart));
  for (int i = 0; i < span_;) {
    const int take = std::min(span_ - i, width_ - filled_);
    for (int j = 0; j < take; ++j) row_[static_cast<std::size_t>(filled_ + j)] = pixels[i + j] >> 4;
    filled_ += take;
    i += take;
    if (filled_ < width_) break;
    // A row whose last pixel lies in the flush's last unit was complete exactly at this flush;
    // one that ended earlier in it, somewhere between the last flush and this one.
    const bool at_flush = i > span_ - kUnit;
    const bool whole = at_flush ? !beyond_ : !was_beyond;
    if (whole && whole_rows_ == rows_) ++whole_rows_;
    consumer_.Row(row_.data());
    filled_ = 0;
    if (++rows_ == height_ || consumer_.Failed()) EndLoad(pc);
  }
  // The two lines before RingEnd become the history of what follows; with a short ring they
  // reach back into the history itself.
  const std::size_t history = std::size_t{layout::kHistoryLines} * static_cast<std::size_t>(width_);
  std::memmove(wa.At(layout::kLineRing), wa.At(wa.Word(param::kRingEnd)) - history, history);
}

void RowSink::EndLoad(platform::Machine& pc) {
  CloseInput(*in_);
  AbandonLoad(pc, result::kOk);
}

}  // namespace orv::pi
