#pragma once
// One iconv conversion descriptor, for the build-time table maker and the test that holds the
// tables against iconv: each call converts a short input (one character) from the initial state.
#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace orv::tools {

class IconvConverter {
 public:
  IconvConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvConverter() {
    if (Usable()) iconv_close(cd_);
  }
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;
  bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  struct Result {
    std::string out;
    int error = 0;          // errno that stopped it, 0 when all of the input converted
    std::size_t taken = 0;  // input bytes converted
  };

  Result Convert(std::string_view in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[64];
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    Result r;
    if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) r.error = errno;
    r.out.assign(buffer, static_cast<std::size_t>(dst - buffer));
    r.taken = in.size() - src_left;
    return r;
  }

 private:
  iconv_t cd_;
};

}  // namespace orv::tools
