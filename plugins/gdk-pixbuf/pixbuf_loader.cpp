// The gdk-pixbuf loader for Pi pictures: every program that opens pictures through gdk-pixbuf
// (Eye of GNOME, gThumb, Ristretto, the file managers' properties) reads them through
// liborvale-pi.
//
// A Pi picture cannot be decoded before its last byte has come (the library decodes from
// memory), so the bytes are gathered as they arrive; the header is read as soon as it is whole,
// so that the viewer learns the size (and may ask for a smaller picture) and gets the pixbuf
// early, and the rows are handed on as they are decoded when the last byte is in.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <orvale/pi.h>

#include "common/picture_check.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// A viewer repaints what it has after each band of rows, not after every row.
constexpr uint32_t kRowsPerUpdate = 16;
constexpr int kRgb = 3;
constexpr int kBitsPerSample = 8;
constexpr size_t kSignatureBytes = 2;

// The words are the library's; the code tells a viewer what kind of failure it is.
GdkPixbufError ErrorCode(pi_status status) {
  switch (status) {
    case PI_NOT_PI: return GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
    case PI_NOT_16_COLOURS: return GDK_PIXBUF_ERROR_UNSUPPORTED_OPERATION;
    case PI_NO_MEMORY: return GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    case PI_STOPPED:
    case PI_BAD_ARGUMENT: return GDK_PIXBUF_ERROR_FAILED;
    default: return GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
  }
}

void SetError(GError** error, pi_status status) {
  g_set_error_literal(error, GDK_PIXBUF_ERROR, ErrorCode(status), pi_status_text(status));
}

struct UnrefPixbuf {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};

// One picture being loaded: what the viewer handed in, the bytes so far, and the pixbuf once
// the header is known.
class PixbufLoad {
 public:
  PixbufLoad(GdkPixbufModuleSizeFunc size, GdkPixbufModulePreparedFunc prepared,
             GdkPixbufModuleUpdatedFunc updated, gpointer user)
      : size_(size), prepared_(prepared), updated_(updated), user_(user) {}
  ~PixbufLoad() { pi_decoder_free(decoder_); }
  PixbufLoad(const PixbufLoad&) = delete;
  PixbufLoad& operator=(const PixbufLoad&) = delete;

  bool Take(const guchar* bytes, guint size, GError** error) {
    if (declined_) return true;
    data_.insert(data_.end(), bytes, bytes + size);
    if (sized_) return true;
    const pi_status status = pi_read_info(decoder_, data_.data(), data_.size(), &info_);
    // The header is not whole yet (two bytes tell a Pi file from another).
    if (status == PI_BAD_HEADER || (status == PI_NOT_PI && data_.size() < kSignatureBytes)) return true;
    if (!Size(status, error)) return false;
    // A large picture gets its pixbuf once the file is known to hold some of it.
    return declined_ || orv::plugins::IsLarge(info_) || Prepare(error);
  }

  bool Finish(GError** error) {
    if (declined_) return true;
    if (!sized_ && !Size(pi_read_info(decoder_, data_.data(), data_.size(), &info_), error)) return false;
    if (declined_) return true;
    if (!pixbuf_) {
      const pi_status check = orv::plugins::CheckLarge(decoder_, data_.data(), data_.size(), info_);
      if (check != PI_OK) return Fail(error, check);
      if (!Prepare(error)) return false;
    }
    const pi_status status = pi_decode_rows(decoder_, data_.data(), data_.size(), &info_, &PixbufLoad::Row, this);
    if (!orv::plugins::Shows(status, info_)) return Fail(error, orv::plugins::Failure(status));
    // Viewers show what a cut file still holds, and can say how much of it is the file's.
    if (status == PI_TRUNCATED) SetOption("pi::rows-whole", std::to_string(info_.rows_complete));
    Update(info_.height);
    return true;
  }

  pi_decoder* Decoder() const { return decoder_; }

 private:
  static bool Fail(GError** error, pi_status status) {
    SetError(error, status);
    return false;
  }

  // The header is known: the viewer learns the size and may ask for another.
  bool Size(pi_status status, GError** error) {
    if (status < 0) return Fail(error, status);
    sized_ = true;
    int width = static_cast<int>(info_.width), height = static_cast<int>(info_.height);
    // A caller that only wanted the size (gdk_pixbuf_get_file_info) says so with 0; a smaller
    // size is the loader's to make from our pixbuf.
    if (size_) size_(&width, &height, user_);
    if (width == 0 || height == 0) {
      declined_ = true;
      data_ = {};
    }
    return true;
  }

  bool Prepare(GError** error) {
    pixbuf_.reset(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, kBitsPerSample, static_cast<int>(info_.width),
                                 static_cast<int>(info_.height)));
    if (!pixbuf_) return Fail(error, PI_NO_MEMORY);
    // Until the rows come, the picture shows as its first colour rather than as leftover memory.
    gdk_pixbuf_fill(pixbuf_.get(), Colour(0) << 8);
    SetHeaderOptions();
    if (prepared_) prepared_(pixbuf_.get(), nullptr, user_);
    return true;
  }

  void SetHeaderOptions() {
    const size_t needed = pi_comment_utf8(&info_, nullptr, 0);
    if (needed > 0) {
      std::string comment(needed + 1, '\0');
      pi_comment_utf8(&info_, comment.data(), comment.size());
      comment.resize(needed);
      SetOption("comment", comment);
    }
    if (info_.has_position) SetOption("pi::position", std::to_string(info_.x) + "," + std::to_string(info_.y));
    SetOption("pi::aspect", std::to_string(info_.aspect[0]) + ":" + std::to_string(info_.aspect[1]));
  }

  void SetOption(const char* key, const std::string& value) {
    gdk_pixbuf_set_option(pixbuf_.get(), key, value.c_str());
  }

  // 0xRRGGBB of a colour number.
  guint32 Colour(int index) const {
    const uint8_t* c = info_.palette[index];
    return static_cast<guint32>(c[0]) << 16 | static_cast<guint32>(c[1]) << 8 | c[2];
  }

  static int Row(void* user, uint32_t y, const uint8_t* row) {
    auto* self = static_cast<PixbufLoad*>(user);
    guchar* out = gdk_pixbuf_get_pixels(self->pixbuf_.get()) +
                  static_cast<size_t>(y) * static_cast<size_t>(gdk_pixbuf_get_rowstride(self->pixbuf_.get()));
    for (uint32_t x = 0; x < self->info_.width; ++x, out += kRgb) {
      const uint8_t* c = self->info_.palette[row[x] & 0x0F];
      out[0] = c[0];
      out[1] = c[1];
      out[2] = c[2];
    }
    if ((y + 1) % kRowsPerUpdate == 0) self->Update(y + 1);
    return 0;
  }

  // The rows from the last update to `rows_done`.
  void Update(uint32_t rows_done) {
    if (updated_ && rows_done > updated_rows_)
      updated_(pixbuf_.get(), 0, static_cast<int>(updated_rows_), static_cast<int>(info_.width),
               static_cast<int>(rows_done - updated_rows_), user_);
    updated_rows_ = rows_done;
  }

  GdkPixbufModuleSizeFunc size_;
  GdkPixbufModulePreparedFunc prepared_;
  GdkPixbufModuleUpdatedFunc updated_;
  gpointer user_;
  pi_decoder* decoder_ = pi_decoder_new();
  std::vector<uint8_t> data_;
  pi_info info_{};
  std::unique_ptr<GdkPixbuf, UnrefPixbuf> pixbuf_;
  uint32_t updated_rows_ = 0;
  bool sized_ = false;     // the header has been read and the size offered
  bool declined_ = false;  // the caller wanted the size alone
};

gpointer BeginLoad(GdkPixbufModuleSizeFunc size, GdkPixbufModulePreparedFunc prepared,
                   GdkPixbufModuleUpdatedFunc updated, gpointer user, GError** error) {
  auto load = std::make_unique<PixbufLoad>(size, prepared, updated, user);
  if (!load->Decoder()) {
    SetError(error, PI_NO_MEMORY);
    return nullptr;
  }
  return load.release();
}

gboolean LoadIncrement(gpointer context, const guchar* bytes, guint size, GError** error) {
  return static_cast<PixbufLoad*>(context)->Take(bytes, size, error);
}

gboolean StopLoad(gpointer context, GError** error) {
  std::unique_ptr<PixbufLoad> load(static_cast<PixbufLoad*>(context));
  return load->Finish(error);
}

// gdk-pixbuf keeps pointers to these for as long as the module is loaded and never writes
// through them, but its structures declare them without const.
char kName[] = "pi";
char kDescription[] = "Pi picture";
char kLicense[] = "GPL";
char kMimeType[] = "image/x-pi";
char kExtension[] = "pi";
char kSignature[] = "Pi";
// Two letters say little: any other format's signature, and the MIME database's look for the
// byte that ends the comment, weigh more.
constexpr int kSignatureRelevance = 20;
GdkPixbufModulePattern kSignatures[] = {{kSignature, nullptr, kSignatureRelevance}, {nullptr, nullptr, 0}};
gchar* kMimeTypes[] = {kMimeType, nullptr};
gchar* kExtensions[] = {kExtension, nullptr};

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
  module->begin_load = BeginLoad;
  module->load_increment = LoadIncrement;
  module->stop_load = StopLoad;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
  info->name = kName;
  info->signature = kSignatures;
  info->description = kDescription;
  info->mime_types = kMimeTypes;
  info->extensions = kExtensions;
  info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
  info->license = kLicense;
}

}  // extern "C"
