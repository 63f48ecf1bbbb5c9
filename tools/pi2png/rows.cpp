/*
 * Bridges the library's row callback to a RowConsumer: DecodeInto passes a small struct on its own
 * stack through the callback's user pointer, and TakeRow unpacks it for each row.
 */
#include "pi2png/rows.h"

namespace orv::pi2png {
namespace {

struct ToConsumer {
  RowConsumer& consumer;
  const pi_info& info;
};

int TakeRow(void* user, uint32_t y, const uint8_t* row) {
  const ToConsumer& to = *static_cast<const ToConsumer*>(user);
  if (y == 0) to.consumer.Begin(PictureInfoOf(to.info));
  // Begin itself may fail, as for too tall a PNG, and then the first row must not reach the
  // consumer.
  if (!to.consumer.Failed()) to.consumer.Row(row);
  return to.consumer.Failed() ? 1 : 0;
}

}  // namespace

pi_status DecodeInto(pi_decoder* decoder, const u8* bytes, std::size_t size, pi_info& info, RowConsumer& consumer) {
  ToConsumer to{consumer, info};
  return pi_decode_rows(decoder, bytes, size, &info, &TakeRow, &to);
}

std::string DecodeMessage(pi_status status, const pi_info& info) {
  std::string message = pi_status_text(status);
  if (status == PI_TRUNCATED)
    message += " (" + std::to_string(info.rows_complete) + " of " + std::to_string(info.height) + " lines whole)";
  return message;
}

}  // namespace orv::pi2png
