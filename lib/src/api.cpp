// The C entry points: arguments checked, C++ failures turned into statuses, nothing thrown out.
#include <new>

#include "comment_text.h"
#include "decoder.h"
#include "encoder.h"
#include "orvale/pi.h"

namespace {

using orv::lib::RowTarget;

// Runs `f` on the caller's decoder, or on one made for this call.
template <class F>
pi_status WithDecoder(pi_decoder* decoder, F f) {
  try {
    if (decoder) return f(decoder->decoder);
    orv::lib::Decoder temporary;
    return f(temporary);
  } catch (const std::bad_alloc&) {
    return PI_NO_MEMORY;
  } catch (...) {
    // No other failure is known to come out of a decode; one would still reach a C caller as a
    // status, never as an exception through its frames.
    return PI_BAD_ARGUMENT;
  }
}

bool BadInput(const void* data, size_t size) { return data == nullptr && size != 0; }

}  // namespace

extern "C" {

pi_decoder* pi_decoder_new(void) {
  try {
    return new pi_decoder;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void pi_decoder_free(pi_decoder* decoder) { delete decoder; }

pi_status pi_read_info(pi_decoder* decoder, const void* data, size_t size, pi_info* info) {
  if (!info || BadInput(data, size)) return PI_BAD_ARGUMENT;
  return WithDecoder(decoder, [&](orv::lib::Decoder& d) { return d.Run(data, size, *info, RowTarget{}); });
}

pi_status pi_decode(pi_decoder* decoder, const void* data, size_t size, pi_info* info, uint8_t* pixels,
                    size_t stride) {
  if (!pixels || BadInput(data, size)) return PI_BAD_ARGUMENT;
  pi_info own;
  pi_info& out = info ? *info : own;
  return WithDecoder(decoder, [&](orv::lib::Decoder& d) { return d.Run(data, size, out, RowTarget{pixels, stride}); });
}

pi_status pi_decode_rows(pi_decoder* decoder, const void* data, size_t size, pi_info* info,
                         pi_row_function function, void* user) {
  if (!function || BadInput(data, size)) return PI_BAD_ARGUMENT;
  pi_info own;
  pi_info& out = info ? *info : own;
  return WithDecoder(decoder, [&](orv::lib::Decoder& d) { return d.Run(data, size, out, RowTarget{nullptr, 0, function, user}); });
}

size_t pi_comment_utf8(const pi_info* info, char* buffer, size_t size) {
  if (!info || (!info->comment && info->comment_size != 0)) {
    if (buffer && size) buffer[0] = '\0';
    return 0;
  }
  return orv::lib::CommentUtf8(info->comment, info->comment_size, buffer, size);
}

pi_status pi_comment_from_utf8(const char* text, size_t text_size, char* buffer, size_t size, size_t* length,
                               size_t* at) {
  if ((!text && text_size != 0) || (!buffer && size != 0)) return PI_BAD_ARGUMENT;
  const orv::lib::CommentShiftJisResult result =
      orv::lib::CommentShiftJis(std::string_view(text ? text : "", text_size), buffer, size);
  if (length) *length = result.length;
  if (!result.refusal) return PI_OK;
  if (at) *at = result.refusal->at;
  return result.refusal->status;
}

pi_status pi_encode(const uint8_t* pixels, size_t stride, const pi_info* info, pi_write_function write,
                    void* user) {
  if (!info || !write) return PI_BAD_ARGUMENT;
  try {
    return orv::lib::Encode(pixels, stride, *info, write, user);
  } catch (const std::bad_alloc&) {
    return PI_NO_MEMORY;
  }
}

}  // extern "C"
