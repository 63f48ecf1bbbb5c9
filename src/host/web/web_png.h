#pragma once
// "Save PNG" on the page: the picture of a Pi file as pi2png writes it (the same chunks, the same
// rows, decoded through liborvale-pi as pi2png decodes), with the image data's compression left to the
// browser (CompressionStream 'deflate'), since the web build has no zlib.
#include <string>
#include <vector>

#include "platform/types.h"

namespace orv::host {

class WebPng {
 public:
  // Decodes the picture at `host_path`: false, with a message, when it does not decode.
  bool Decode(const std::string& host_path);
  // The image data before compression: each row a filter byte (none) and its 4-bit colours.
  const std::vector<u8>& Rows() const { return rows_; }
  // The whole PNG file around the compressed image data (a zlib stream of Rows()).
  const std::vector<u8>& Finish(const u8* compressed, std::size_t size);
  const std::vector<u8>& File() const { return file_; }
  // Why the picture did not decode, or what was wrong with it (a file that ends early).
  const std::string& Message() const { return message_; }

 private:
  friend class PngPartsWriter;

  std::vector<u8> head_;  // signature and the chunks before the image data
  std::vector<u8> rows_;
  std::vector<u8> file_;
  std::string message_;
};

}  // namespace orv::host
