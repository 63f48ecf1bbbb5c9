#pragma once
// pi-write's encoder behind pi_encode.
#include "orvale/pi.h"

namespace orv::lib {

pi_status Encode(const uint8_t* pixels, size_t stride, const pi_info& info, pi_write_function write, void* user);

}  // namespace orv::lib
