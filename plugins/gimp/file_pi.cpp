// The Pi format for GIMP 2.10: file-pi-load opens a 16-colour Pi picture as an INDEXED image,
// file-pi-save exports an indexed image of at most 16 colours, both through liborvale-pi.
//
// Where GIMP keeps what a Pi header says: the 16 colours as the colour map, in the file's order;
// the comment as the "gimp-comment" parasite (UTF-8; Shift-JIS in the file); the position as the
// layer's offsets, on a canvas that reaches to the picture's far corner (as a GIF's frames sit on
// its logical screen), so that a picture placed on the screen shows where it sits; the aspect as
// the image's resolution, so that "Dot for Dot" off shows the pixels in their shape.
#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include <orvale/pi.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/pixel_shape.h"
#include "common/shift_jis_comment.h"

namespace {

constexpr const char* kLoadProcedure = "file-pi-load";
constexpr const char* kSaveProcedure = "file-pi-save";
constexpr const char* kPlugInBinary = "file-pi";
constexpr const char* kMimeType = "image/x-pi";
constexpr const char* kExtension = "pi";
constexpr const char* kMagic = "0,string,Pi";
constexpr const char* kCommentParasite = "gimp-comment";
constexpr int kColours = 16;
constexpr int kIndexedColours = 256;
constexpr gint kPositionMax = 65535;

struct GFree {
  void operator()(void* p) const { g_free(p); }
};
template <typename T>
using GOwned = std::unique_ptr<T, GFree>;

struct ParasiteFree {
  void operator()(GimpParasite* p) const { gimp_parasite_free(p); }
};
using Parasite = std::unique_ptr<GimpParasite, ParasiteFree>;

struct BufferUnref {
  void operator()(GeglBuffer* b) const { g_object_unref(b); }
};
using Buffer = std::unique_ptr<GeglBuffer, BufferUnref>;

struct DecoderFree {
  void operator()(pi_decoder* d) const { pi_decoder_free(d); }
};
using Decoder = std::unique_ptr<pi_decoder, DecoderFree>;

// What a procedure gives back: its value, or the message that GIMP shows the user.
struct Failure {
  std::string message;
};
template <typename T>
using Result = std::variant<T, Failure>;

std::string DisplayName(const char* filename) {
  GOwned<char> name(g_filename_display_name(filename));
  return name.get();
}

Failure StatusFailure(const char* filename, pi_status status) {
  return {DisplayName(filename) + ": " + pi_status_text(status)};
}

// ---- Load ----

std::string CommentText(const pi_info& info) {
  const std::size_t length = pi_comment_utf8(&info, nullptr, 0);
  std::string text(length + 1, '\0');
  pi_comment_utf8(&info, text.data(), text.size());
  text.resize(length);
  return text;
}

void AttachComment(gint32 image, const std::string& text) {
  if (text.empty()) return;
  // GIMP's comment parasite holds the text with its NUL.
  Parasite parasite(gimp_parasite_new(kCommentParasite, GIMP_PARASITE_PERSISTENT, text.size() + 1, text.c_str()));
  gimp_image_attach_parasite(image, parasite.get());
}

gint32 MakeImage(const char* filename, const pi_info& info, const std::vector<guint8>& pixels) {
  const gint x = info.has_position ? info.x : 0;
  const gint y = info.has_position ? info.y : 0;
  const gint width = static_cast<gint>(info.width);
  const gint height = static_cast<gint>(info.height);
  const gint32 image = gimp_image_new(x + width, y + height, GIMP_INDEXED);
  gimp_image_set_filename(image, filename);
  gimp_image_set_colormap(image, &info.palette[0][0], kColours);
  const gint32 layer = gimp_layer_new(image, "Background", width, height, GIMP_INDEXED_IMAGE, 100, GIMP_LAYER_MODE_NORMAL);
  gimp_image_insert_layer(image, layer, 0, 0);
  gimp_layer_set_offsets(layer, x, y);
  Buffer buffer(gimp_drawable_get_buffer(layer));
  gegl_buffer_set(buffer.get(), GEGL_RECTANGLE(0, 0, width, height), 0, nullptr, pixels.data(), GEGL_AUTO_ROWSTRIDE);
  if (!orv::plugins::SquarePixels(info.aspect[0], info.aspect[1])) {
    const auto resolution = orv::plugins::ResolutionOfAspect(info.aspect[0], info.aspect[1]);
    gimp_image_set_resolution(image, resolution.x, resolution.y);
  }
  AttachComment(image, CommentText(info));
  return image;
}

Result<gint32> Load(const char* filename) {
  gchar* contents = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(filename, &contents, &size, &error)) {
    Failure failure{error->message};
    g_error_free(error);
    return failure;
  }
  GOwned<gchar> data(contents);
  Decoder decoder(pi_decoder_new());
  if (!decoder) return StatusFailure(filename, PI_NO_MEMORY);
  pi_info info;
  pi_status status = pi_read_info(decoder.get(), data.get(), size, &info);
  if (status < 0) return StatusFailure(filename, status);
  std::vector<guint8> pixels(std::size_t{info.width} * info.height);
  status = pi_decode(decoder.get(), data.get(), size, &info, pixels.data(), info.width);
  if (status < 0) return StatusFailure(filename, status);
  if (status == PI_TRUNCATED) {
    // As the viewer shows a cut picture: what was whole, and a word of what is missing.
    if (info.rows_complete == 0) return StatusFailure(filename, status);
    g_message("%s: %s: %u of %u lines were whole", DisplayName(filename).c_str(), pi_status_text(status),
              info.rows_complete, info.height);
  }
  return MakeImage(filename, info, pixels);
}

// ---- Export ----

struct Picture {
  pi_info info{};
  std::vector<guint8> pixels;
  std::string comment;  // Shift-JIS; info points to it only once the picture stays where it is
};

// The drawable's colour numbers: one byte a pixel, alpha (if any) left behind.
std::vector<guint8> Indices(gint32 drawable, gint width, gint height) {
  Buffer buffer(gimp_drawable_get_buffer(drawable));
  const Babl* format = gimp_drawable_get_format(drawable);
  const int bpp = babl_format_get_bytes_per_pixel(format);
  std::vector<guint8> raw(static_cast<std::size_t>(width) * height * bpp);
  gegl_buffer_get(buffer.get(), GEGL_RECTANGLE(0, 0, width, height), 1.0, format, raw.data(), GEGL_AUTO_ROWSTRIDE,
                  GEGL_ABYSS_NONE);
  std::vector<guint8> indices(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = raw[i * bpp];
  return indices;
}

// The colours the pixels use, numbered 0-15: a map of up to 16 entries keeps its order; a longer
// one that the picture uses 16 entries of at most is numbered again in its order.
std::optional<Failure> PaletteOf(gint32 image, Picture& picture) {
  gint count = 0;
  GOwned<guchar> map(gimp_image_get_colormap(image, &count));
  bool used[kIndexedColours] = {};
  for (guint8 index : picture.pixels) used[index] = true;
  guint8 number[kIndexedColours] = {};
  int colours = 0;
  for (int i = 0; i < kIndexedColours; ++i) {
    if (!used[i] || i >= count) continue;
    number[i] = static_cast<guint8>(colours++);
  }
  if (colours > kColours)
    return Failure{"A Pi picture holds at most 16 colours and this image uses " + std::to_string(colours) +
                   ": convert it to 16 colours first (Image ▸ Mode ▸ Indexed, a maximum of 16 colours)"};
  const bool keep_order = count <= kColours;
  for (int i = 0; i < (keep_order ? count : kIndexedColours); ++i) {
    if (!keep_order && !used[i]) continue;
    const int to = keep_order ? i : number[i];
    if (i < count) std::memcpy(picture.info.palette[to], map.get() + 3 * i, 3);
  }
  if (!keep_order)
    for (guint8& index : picture.pixels) index = number[index];
  return std::nullopt;
}

std::optional<Failure> CommentOf(gint32 image, Picture& picture) {
  Parasite parasite(gimp_image_get_parasite(image, kCommentParasite));
  if (!parasite) return std::nullopt;
  const auto* data = static_cast<const char*>(gimp_parasite_data(parasite.get()));
  std::string_view text(data, gimp_parasite_data_size(parasite.get()));
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  auto converted = orv::plugins::ShiftJisComment(text);
  if (auto* problem = std::get_if<orv::plugins::CommentProblem>(&converted)) {
    std::string message = problem->message;
    message[0] = static_cast<char>(g_ascii_toupper(message[0]));
    return Failure{message + "; change the comment (Image ▸ Image Properties ▸ Comment) and export again"};
  }
  picture.comment = std::move(std::get<orv::plugins::CommentBytes>(converted).sjis);
  return std::nullopt;
}

std::optional<Failure> PositionOf(gint32 drawable, Picture& picture) {
  gint x = 0, y = 0;
  gimp_drawable_offsets(drawable, &x, &y);
  if (x == 0 && y == 0) return std::nullopt;
  if (x < 0 || y < 0 || x > kPositionMax || y > kPositionMax)
    return Failure{"The layer's offsets " + std::to_string(x) + "," + std::to_string(y) +
                   " are outside 0..65535, which a Pi position cannot hold: move the layer into the canvas"};
  picture.info.has_position = 1;
  picture.info.x = static_cast<uint16_t>(x);
  picture.info.y = static_cast<uint16_t>(y);
  return std::nullopt;
}

Result<Picture> PictureOf(gint32 image, gint32 drawable) {
  if (!gimp_drawable_is_indexed(drawable))
    return Failure{"A Pi picture is exported from an indexed image of at most 16 colours: convert it first "
                   "(Image ▸ Mode ▸ Indexed, a maximum of 16 colours)"};
  Picture picture;
  const gint width = gimp_drawable_width(drawable);
  const gint height = gimp_drawable_height(drawable);
  picture.info.width = static_cast<uint32_t>(width);
  picture.info.height = static_cast<uint32_t>(height);
  picture.info.has_palette = 1;
  picture.pixels = Indices(drawable, width, height);
  if (auto failure = PaletteOf(image, picture)) return *failure;
  if (auto failure = CommentOf(image, picture)) return *failure;
  if (auto failure = PositionOf(drawable, picture)) return *failure;
  gdouble xres = 0, yres = 0;
  gimp_image_get_resolution(image, &xres, &yres);
  const auto aspect = orv::plugins::AspectOfResolution(xres, yres);
  picture.info.aspect[0] = aspect.first;
  picture.info.aspect[1] = aspect.second;
  return picture;
}

int AppendBytes(void* user, const void* bytes, size_t n) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), n);
  return 0;
}

// Encoded whole in memory, then written aside and renamed over the file: a refusal or a failed
// write leaves the file as it was.
std::optional<Failure> Save(const char* filename, gint32 image, gint32 drawable) {
  auto picture = PictureOf(image, drawable);
  if (auto* failure = std::get_if<Failure>(&picture)) return *failure;
  Picture& p = std::get<Picture>(picture);
  // Here, not where the picture was made: a short comment lives inside the string, which moved.
  p.info.comment = reinterpret_cast<const uint8_t*>(p.comment.data());
  p.info.comment_size = p.comment.size();
  std::string file;
  const pi_status status = pi_encode(p.pixels.data(), p.info.width, &p.info, AppendBytes, &file);
  if (status != PI_OK) return StatusFailure(filename, status);
  GError* error = nullptr;
  if (!g_file_set_contents(filename, file.data(), static_cast<gssize>(file.size()), &error)) {
    Failure failure{error->message};
    g_error_free(error);
    return failure;
  }
  return std::nullopt;
}

// Layers are merged here rather than by GIMP's export, which would merge a single layer to the
// canvas's size and lose its offsets, the picture's position.
std::optional<Failure> SaveImage(const char* filename, gint32 image, gint32 drawable) {
  gint layers = 0;
  GOwned<gint> ids(gimp_image_get_layers(image, &layers));
  if (layers <= 1) return Save(filename, image, drawable);
  const gint32 copy = gimp_image_duplicate(image);
  const gint32 merged = gimp_image_merge_visible_layers(copy, GIMP_EXPAND_AS_NECESSARY);
  auto failure = Save(filename, copy, merged);
  gimp_image_delete(copy);
  return failure;
}

// ---- GIMP's side ----

void Query() {
  static const GimpParamDef load_arguments[] = {
      {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"), const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
      {GIMP_PDB_STRING, const_cast<gchar*>("filename"), const_cast<gchar*>("The name of the file to load")},
      {GIMP_PDB_STRING, const_cast<gchar*>("raw-filename"), const_cast<gchar*>("The name entered")}};
  static const GimpParamDef load_values[] = {{GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Output image")}};
  static const GimpParamDef save_arguments[] = {
      {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"), const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
      {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
      {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Drawable to export")},
      {GIMP_PDB_STRING, const_cast<gchar*>("filename"), const_cast<gchar*>("The name of the file to export the image in")},
      {GIMP_PDB_STRING, const_cast<gchar*>("raw-filename"), const_cast<gchar*>("The name entered")}};

  gimp_install_procedure(kLoadProcedure, "Loads Pi pictures",
                         "Loads a 16-colour Pi picture as an indexed image: its colours in the file's order, its comment "
                         "as the gimp-comment parasite, its position as the layer's offsets, its aspect as the resolution.",
                         "The Orvale developers", "The Orvale developers", "2027", "Pi picture", nullptr, GIMP_PLUGIN,
                         G_N_ELEMENTS(load_arguments), G_N_ELEMENTS(load_values), load_arguments, load_values);
  gimp_register_file_handler_mime(kLoadProcedure, kMimeType);
  gimp_register_magic_load_handler(kLoadProcedure, kExtension, "", kMagic);

  gimp_install_procedure(kSaveProcedure, "Exports Pi pictures",
                         "Exports an indexed image of at most 16 colours as a Pi picture: the gimp-comment parasite as its "
                         "comment (in Shift-JIS), the layer's offsets as its position, the resolution as its aspect.",
                         "The Orvale developers", "The Orvale developers", "2027", "Pi picture", "*", GIMP_PLUGIN,
                         G_N_ELEMENTS(save_arguments), 0, save_arguments, nullptr);
  gimp_register_file_handler_mime(kSaveProcedure, kMimeType);
  gimp_register_save_handler(kSaveProcedure, kExtension, "");
}

// The values GIMP reads back; a message lives until the next call, as GIMP expects.
GimpParam g_values[2];
std::string g_message_text;

void Return(gint* count, GimpParam** values, GimpPDBStatusType status, const std::optional<Failure>& failure) {
  g_values[0].type = GIMP_PDB_STATUS;
  g_values[0].data.d_status = status;
  *count = 1;
  if (failure) {
    g_message_text = failure->message;
    g_values[1].type = GIMP_PDB_STRING;
    g_values[1].data.d_string = g_message_text.data();
    *count = 2;
  }
  *values = g_values;
}

void RunLoad(const GimpParam* params, gint* count, GimpParam** values) {
  auto loaded = Load(params[1].data.d_string);
  if (auto* failure = std::get_if<Failure>(&loaded)) return Return(count, values, GIMP_PDB_EXECUTION_ERROR, *failure);
  Return(count, values, GIMP_PDB_SUCCESS, std::nullopt);
  g_values[1].type = GIMP_PDB_IMAGE;
  g_values[1].data.d_image = std::get<gint32>(loaded);
  *count = 2;
}

void RunSave(const GimpParam* params, gint* count, GimpParam** values) {
  const auto mode = static_cast<GimpRunMode>(params[0].data.d_int32);
  gint32 image = params[1].data.d_int32;
  gint32 drawable = params[2].data.d_int32;
  GimpExportReturn export_return = GIMP_EXPORT_IGNORE;
  if (mode == GIMP_RUN_INTERACTIVE || mode == GIMP_RUN_WITH_LAST_VALS) {
    gimp_ui_init(kPlugInBinary, FALSE);
    export_return = gimp_export_image(&image, &drawable, "Pi",
                                      static_cast<GimpExportCapabilities>(GIMP_EXPORT_CAN_HANDLE_INDEXED | GIMP_EXPORT_CAN_HANDLE_LAYERS));
    if (export_return == GIMP_EXPORT_CANCEL) return Return(count, values, GIMP_PDB_CANCEL, std::nullopt);
  }
  const auto failure = SaveImage(params[3].data.d_string, image, drawable);
  if (export_return == GIMP_EXPORT_EXPORT) gimp_image_delete(image);
  Return(count, values, failure ? GIMP_PDB_EXECUTION_ERROR : GIMP_PDB_SUCCESS, failure);
}

void Run(const gchar* name, gint count, const GimpParam* params, gint* return_count, GimpParam** return_values) {
  gegl_init(nullptr, nullptr);
  if (std::strcmp(name, kLoadProcedure) == 0 && count >= 3) return RunLoad(params, return_count, return_values);
  if (std::strcmp(name, kSaveProcedure) == 0 && count >= 5) return RunSave(params, return_count, return_values);
  Return(return_count, return_values, GIMP_PDB_CALLING_ERROR, std::nullopt);
}

}  // namespace

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, Query, Run};

MAIN()
