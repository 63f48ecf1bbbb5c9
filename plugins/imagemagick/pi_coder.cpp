// The Pi format for ImageMagick 6: a coder module "PI" that reads and writes 16-colour Pi
// pictures through liborvale-pi. A picture reads as a PseudoClass image of its 16 colours, its
// comment as the "comment" property, its position as the page offset and its aspect as the
// resolution; a picture of at most 16 colours writes back, anything more is refused (reducing the
// colours is the user's choice: -colors 16).
#include <magick/MagickCore.h>

#include <orvale/pi.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/pixel_shape.h"
#include "common/shift_jis_comment.h"

// ImageMagick exports its blob calls but Debian installs only the public headers, which leave
// them out: these are the declarations of magick/blob-private.h in 6.9.
extern "C" {
typedef enum {
  UndefinedBlobMode,
  ReadBlobMode,
  ReadBinaryBlobMode,
  WriteBlobMode,
  WriteBinaryBlobMode,
  AppendBlobMode,
  AppendBinaryBlobMode
} BlobMode;
MagickExport MagickBooleanType OpenBlob(const ImageInfo*, Image*, const BlobMode, ExceptionInfo*);
MagickExport ssize_t ReadBlob(Image*, const size_t, unsigned char*);
MagickExport ssize_t WriteBlob(Image*, const size_t, const unsigned char*);
MagickExport MagickBooleanType CloseBlob(Image*);  // see WritePIImage for its result
}

namespace {

constexpr const char* kFormat = "PI";
constexpr const char* kDescription = "Pi 16-colour picture";
constexpr const char* kMimeType = "image/x-pi";
constexpr std::size_t kColours = 16;
// The header lies within the decoder's first fill, which is at most 64 KB.
constexpr std::size_t kHeaderBytes = 65536;
constexpr std::size_t kReadChunk = 65536;
// The signature, and the comment's end byte within the first kilobyte: the MIME type's rule.
constexpr unsigned char kSignature[] = {'P', 'i'};
constexpr unsigned char kCommentEnd = 0x1A;
constexpr std::size_t kCommentEndWithin = 1024;
constexpr long kPositionMax = 65535;

struct DecoderFree {
  void operator()(pi_decoder* d) const { pi_decoder_free(d); }
};
using Decoder = std::unique_ptr<pi_decoder, DecoderFree>;

// An 8-bit component as a quantum: the scale that ImageMagick keeps in a header it does not
// install (exact for every quantum depth, 255 dividing each range).
Quantum FromByte(uint8_t c) { return static_cast<Quantum>(c * (static_cast<unsigned long long>(QuantumRange) / 255u)); }

MagickBooleanType IsPI(const unsigned char* magick, const size_t length) {
  if (length < sizeof kSignature || std::memcmp(magick, kSignature, sizeof kSignature) != 0) return MagickFalse;
  const unsigned char* end = magick + std::min(length, kCommentEndWithin);
  return std::find(magick + sizeof kSignature, end, kCommentEnd) != end ? MagickTrue : MagickFalse;
}

// Appends up to `limit` more bytes of the blob; false when the blob failed.
bool ReadMore(Image* image, std::vector<unsigned char>& bytes, std::size_t limit) {
  while (limit > 0) {
    const std::size_t want = std::min(limit, kReadChunk);
    const std::size_t had = bytes.size();
    bytes.resize(had + want);
    const ssize_t got = ReadBlob(image, want, bytes.data() + had);
    if (got < 0) return false;
    bytes.resize(had + static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < want) break;
    limit -= want;
  }
  return true;
}

bool WithinLimits(const pi_info& info) {
  const MagickSizeType area = MagickSizeType{info.width} * info.height;
  return info.width <= GetMagickResourceLimit(WidthResource) && info.height <= GetMagickResourceLimit(HeightResource) &&
         area <= GetMagickResourceLimit(AreaResource);
}

void SetColourMap(Image* image, const pi_info& info) {
  for (std::size_t i = 0; i < kColours; ++i) {
    image->colormap[i].red = FromByte(info.palette[i][0]);
    image->colormap[i].green = FromByte(info.palette[i][1]);
    image->colormap[i].blue = FromByte(info.palette[i][2]);
    image->colormap[i].opacity = OpaqueOpacity;
  }
}

void SetProperties(Image* image, const pi_info& info) {
  const std::size_t length = pi_comment_utf8(&info, nullptr, 0);
  if (length > 0) {
    std::string text(length + 1, '\0');
    pi_comment_utf8(&info, text.data(), text.size());
    text.resize(length);
    SetImageProperty(image, "comment", text.c_str());
  }
  if (info.has_position) {
    image->page.x = info.x;
    image->page.y = info.y;
    image->page.width = info.x + info.width;
    image->page.height = info.y + info.height;
  }
  if (!orv::plugins::SquarePixels(info.aspect[0], info.aspect[1])) {
    const auto resolution = orv::plugins::ResolutionOfAspect(info.aspect[0], info.aspect[1]);
    image->x_resolution = resolution.x;
    image->y_resolution = resolution.y;
    image->units = PixelsPerInchResolution;
  }
}

// Each decoded row goes straight into the pixel cache: no picture-sized buffer of our own.
struct RowTarget {
  Image* image;
  ExceptionInfo* exception;
};

int StoreRow(void* user, uint32_t y, const uint8_t* row) {
  auto* target = static_cast<RowTarget*>(user);
  Image* image = target->image;
  PixelPacket* q = QueueAuthenticPixels(image, 0, static_cast<ssize_t>(y), image->columns, 1, target->exception);
  if (q == nullptr) return 1;
  IndexPacket* indexes = GetAuthenticIndexQueue(image);
  for (std::size_t x = 0; x < image->columns; ++x) {
    SetPixelIndex(indexes + x, row[x]);
    SetPixelRGBO(q + x, image->colormap + row[x]);
  }
  return SyncAuthenticPixels(image, target->exception) ? 0 : 1;
}

void Throw(ExceptionInfo* exception, ExceptionType severity, const std::string& message, const char* filename) {
  ThrowMagickException(exception, GetMagickModule(), severity, message.c_str(), "`%s'", filename);
}

Image* Fail(Image* image, ExceptionInfo* exception, ExceptionType severity, const std::string& message) {
  Throw(exception, severity, message, image->filename);
  CloseBlob(image);
  return DestroyImageList(image);
}

std::string StatusWords(pi_status status) { return std::string("Pi: ") + pi_status_text(status); }

Image* ReadPIImage(const ImageInfo* image_info, ExceptionInfo* exception) {
  Image* image = AcquireImage(image_info);
  if (OpenBlob(image_info, image, ReadBinaryBlobMode, exception) == MagickFalse) return DestroyImageList(image);
  std::vector<unsigned char> bytes;
  if (!ReadMore(image, bytes, kHeaderBytes)) return Fail(image, exception, CorruptImageError, "Pi: cannot read the file");
  Decoder decoder(pi_decoder_new());
  if (!decoder) return Fail(image, exception, ResourceLimitError, StatusWords(PI_NO_MEMORY));
  pi_info info;
  pi_status status = pi_read_info(decoder.get(), bytes.data(), bytes.size(), &info);
  if (status < 0) return Fail(image, exception, CorruptImageError, StatusWords(status));
  // A decompression bomb stops here, before the rest is read or any pixel decoded.
  if (!WithinLimits(info)) return Fail(image, exception, ResourceLimitError, "Pi: the picture's size exceeds this system's limits");
  image->columns = info.width;
  image->rows = info.height;
  image->depth = 8;
  if (AcquireImageColormap(image, kColours) == MagickFalse) return Fail(image, exception, ResourceLimitError, StatusWords(PI_NO_MEMORY));
  SetColourMap(image, info);
  SetProperties(image, info);
  if (image_info->ping != MagickFalse) {
    CloseBlob(image);
    return GetFirstImageInList(image);
  }
  if (SetImageExtent(image, image->columns, image->rows) == MagickFalse) {
    InheritException(exception, &image->exception);
    CloseBlob(image);
    return DestroyImageList(image);
  }
  if (!ReadMore(image, bytes, SIZE_MAX)) return Fail(image, exception, CorruptImageError, "Pi: cannot read the file");
  RowTarget target{image, exception};
  status = pi_decode_rows(decoder.get(), bytes.data(), bytes.size(), &info, StoreRow, &target);
  // The comment pointed into the bytes, which the properties have copied.
  if (status < 0) return Fail(image, exception, CorruptImageError, StatusWords(status));
  if (status == PI_TRUNCATED)
    Throw(exception, CorruptImageWarning,
          StatusWords(status) + ": " + std::to_string(info.rows_complete) + " of " + std::to_string(info.height) + " lines were whole",
          image->filename);
  CloseBlob(image);
  return GetFirstImageInList(image);
}

// The picture's colours as numbers 0-15 with their palette: a colour map of at most 16 entries is
// kept in its order; otherwise the colours are taken in the order they first appear.
struct Indexed {
  std::vector<uint8_t> pixels;
  uint8_t palette[kColours][3] = {};
};

bool FromColourMap(Image* image, Indexed& out) {
  for (std::size_t i = 0; i < image->colors; ++i) {
    out.palette[i][0] = ScaleQuantumToChar(image->colormap[i].red);
    out.palette[i][1] = ScaleQuantumToChar(image->colormap[i].green);
    out.palette[i][2] = ScaleQuantumToChar(image->colormap[i].blue);
  }
  for (std::size_t y = 0; y < image->rows; ++y) {
    const PixelPacket* p = GetVirtualPixels(image, 0, static_cast<ssize_t>(y), image->columns, 1, &image->exception);
    if (p == nullptr) return false;
    const IndexPacket* indexes = GetVirtualIndexQueue(image);
    for (std::size_t x = 0; x < image->columns; ++x) {
      const std::size_t index = GetPixelIndex(indexes + x);
      if (index >= image->colors) return false;
      out.pixels[y * image->columns + x] = static_cast<uint8_t>(index);
    }
  }
  return true;
}

// false when a 17th colour appears (or the pixels cannot be read).
bool FromColours(Image* image, Indexed& out) {
  std::array<uint32_t, kColours> seen{};
  std::size_t count = 0;
  for (std::size_t y = 0; y < image->rows; ++y) {
    const PixelPacket* p = GetVirtualPixels(image, 0, static_cast<ssize_t>(y), image->columns, 1, &image->exception);
    if (p == nullptr) return false;
    for (std::size_t x = 0; x < image->columns; ++x) {
      const uint8_t rgb[3] = {ScaleQuantumToChar(GetPixelRed(p + x)), ScaleQuantumToChar(GetPixelGreen(p + x)),
                              ScaleQuantumToChar(GetPixelBlue(p + x))};
      const uint32_t key = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
      std::size_t i = std::find(seen.begin(), seen.begin() + count, key) - seen.begin();
      if (i == count) {
        if (count == kColours) return false;
        seen[count++] = key;
        std::memcpy(out.palette[i], rgb, 3);
      }
      out.pixels[y * image->columns + x] = static_cast<uint8_t>(i);
    }
  }
  return true;
}

// Refused before the file is opened: a picture that cannot be written leaves nothing behind.
MagickBooleanType Refuse(Image* image, ExceptionType severity, const std::string& message) {
  Throw(&image->exception, severity, message, image->filename);
  return MagickFalse;
}

int AppendBytes(void* user, const void* bytes, size_t n) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), n);
  return 0;
}

MagickBooleanType WritePIImage(const ImageInfo* image_info, Image* image) {
  if (image->columns < PI_MIN_WIDTH || image->columns > PI_MAX_WIDTH || image->rows < PI_MIN_HEIGHT || image->rows > PI_MAX_HEIGHT)
    return Refuse(image, ImageError, StatusWords(PI_TOO_LARGE));
  Indexed indexed;
  indexed.pixels.resize(image->columns * image->rows);
  const bool mapped = image->storage_class == PseudoClass && image->colors <= kColours;
  if (!(mapped ? FromColourMap(image, indexed) : FromColours(image, indexed)))
    return Refuse(image, ImageError,
                  "Pi: a Pi picture holds at most 16 colours and this one has more (reduce them first, as with -colors 16)");
  pi_info info{};
  info.width = static_cast<uint32_t>(image->columns);
  info.height = static_cast<uint32_t>(image->rows);
  info.has_palette = 1;
  std::memcpy(info.palette, indexed.palette, sizeof info.palette);
  std::string comment;
  if (const char* text = GetImageProperty(image, "comment")) {
    auto converted = orv::plugins::ShiftJisComment(text);
    if (auto* problem = std::get_if<orv::plugins::CommentProblem>(&converted))
      return Refuse(image, ImageError, "Pi: " + problem->message);
    comment = std::get<orv::plugins::CommentBytes>(converted).sjis;
    info.comment = reinterpret_cast<const uint8_t*>(comment.data());
    info.comment_size = comment.size();
  }
  if (image->page.x != 0 || image->page.y != 0) {
    if (image->page.x < 0 || image->page.y < 0 || image->page.x > kPositionMax || image->page.y > kPositionMax)
      return Refuse(image, ImageError, "Pi: the page offset is outside 0..65535, which a Pi position cannot hold");
    info.has_position = 1;
    info.x = static_cast<uint16_t>(image->page.x);
    info.y = static_cast<uint16_t>(image->page.y);
  }
  const auto aspect = orv::plugins::AspectOfResolution(image->x_resolution, image->y_resolution);
  info.aspect[0] = aspect.first;
  info.aspect[1] = aspect.second;
  std::string file;
  const pi_status status = pi_encode(indexed.pixels.data(), image->columns, &info, AppendBytes, &file);
  if (status != PI_OK) return Refuse(image, ImageError, StatusWords(status));
  if (OpenBlob(image_info, image, WriteBinaryBlobMode, &image->exception) == MagickFalse) return MagickFalse;
  const bool written = WriteBlob(image, file.size(), reinterpret_cast<const unsigned char*>(file.data())) ==
                       static_cast<ssize_t>(file.size());
  // CloseBlob's result has meant success in some releases and failure in others; the blob's
  // error flag, public and kept after the close, says the same in all.
  CloseBlob(image);
  if (!written || GetBlobError(image) != MagickFalse) return Refuse(image, FileOpenError, "Pi: cannot write the file");
  return MagickTrue;
}

}  // namespace

extern "C" {

ModuleExport size_t RegisterPIImage(void) {
  MagickInfo* entry = SetMagickInfo(kFormat);
  entry->decoder = ReadPIImage;
  entry->encoder = WritePIImage;
  entry->magick = IsPI;
  entry->adjoin = MagickFalse;
  entry->seekable_stream = MagickFalse;
  entry->description = ConstantString(kDescription);
  entry->mime_type = ConstantString(kMimeType);
  entry->magick_module = ConstantString(kFormat);
  entry->version = ConstantString(pi_version());
  RegisterMagickInfo(entry);
  return MagickImageCoderSignature;
}

ModuleExport void UnregisterPIImage(void) { UnregisterMagickInfo(kFormat); }

}  // extern "C"
