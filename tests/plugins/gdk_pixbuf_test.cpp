// The gdk-pixbuf loader through gdk-pixbuf itself, as a viewer uses it: GDK_PIXBUF_MODULE_FILE
// names a cache that gdk-pixbuf's query tool made for the built module alone.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pi_writer/pi_writer.h"
#include "support/plugin_pictures.h"
#include "support/png_read.h"
#include "support/run_orv.h"

namespace orv::test {
namespace {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;
using Loader = std::unique_ptr<GdkPixbufLoader, Unref>;
struct FreeError {
  void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, FreeError>;

std::string Option(GdkPixbuf* pixbuf, const char* key) {
  const char* value = gdk_pixbuf_get_option(pixbuf, key);
  return value ? value : "(none)";
}

// Every pixel against the expected picture's colours, stopping at the first that differs.
void ExpectPixels(GdkPixbuf* pixbuf, const ExpectedPicture& picture, int rows) {
  ASSERT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 3);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const guchar* p = pixels + y * stride + 3 * x;
      ASSERT_EQ((Rgb{p[0], p[1], p[2]}), picture.At(x, y)) << picture.name << " at " << x << "," << y;
    }
}

// What a GdkPixbufLoader saw while bytes went in a few at a time.
struct Progress {
  int asked_width = 0, asked_height = 0;  // the size the loader offered
  bool prepared = false;
  std::vector<int> updated_rows;  // the last row of each update, in order
};

Pixbuf LoadInPieces(const std::string& bytes, std::size_t piece, Progress& progress, int width, int height,
                    Error& error) {
  Loader loader(gdk_pixbuf_loader_new_with_type("pi", nullptr));
  if (!loader) return nullptr;
  if (width > 0) gdk_pixbuf_loader_set_size(loader.get(), width, height);
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(+[](GdkPixbufLoader*, int w, int h, gpointer p) {
                     static_cast<Progress*>(p)->asked_width = w;
                     static_cast<Progress*>(p)->asked_height = h;
                   }),
                   &progress);
  g_signal_connect(loader.get(), "area-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader*, gpointer p) { static_cast<Progress*>(p)->prepared = true; }),
                   &progress);
  g_signal_connect(loader.get(), "area-updated",
                   G_CALLBACK(+[](GdkPixbufLoader*, int, int y, int, int h, gpointer p) {
                     static_cast<Progress*>(p)->updated_rows.push_back(y + h);
                   }),
                   &progress);
  GError* raw = nullptr;
  for (std::size_t at = 0; at < bytes.size() && !raw; at += piece)
    gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()) + at,
                            std::min(piece, bytes.size() - at), &raw);
  if (!raw) gdk_pixbuf_loader_close(loader.get(), &raw);
  else gdk_pixbuf_loader_close(loader.get(), nullptr);
  error.reset(raw);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  return Pixbuf(pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
}

class GdkPixbufLoaderTest : public testing::Test {
 protected:
  TempDir dir_;
};

// Each fixture and sample opens from its file at its own size, RGB without alpha, in the
// fixture's colours, with its comment; the format is known without decoding.
TEST_F(GdkPixbufLoaderTest, EveryPictureOpensWithItsColoursAndComment) {
  for (const ExpectedPicture& picture : ExpectedPictures(dir_.path())) {
    GError* raw = nullptr;
    Pixbuf pixbuf(gdk_pixbuf_new_from_file(picture.file.c_str(), &raw));
    Error error(raw);
    ASSERT_TRUE(pixbuf) << picture.name << ": " << (error ? error->message : "");
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), picture.width) << picture.name;
    ASSERT_EQ(gdk_pixbuf_get_height(pixbuf.get()), picture.height) << picture.name;
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(pixbuf.get())) << picture.name;
    ExpectPixels(pixbuf.get(), picture, picture.height);
    EXPECT_EQ(Option(pixbuf.get(), "comment"), picture.comment.empty() ? "(none)" : picture.comment) << picture.name;
    EXPECT_EQ(Option(pixbuf.get(), "pi::rows-whole"), "(none)") << picture.name;

    int width = 0, height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(picture.file.c_str(), &width, &height);
    ASSERT_TRUE(format) << picture.name;
    std::unique_ptr<gchar, decltype(&g_free)> format_name(gdk_pixbuf_format_get_name(format), g_free);
    EXPECT_STREQ(format_name.get(), "pi");
    EXPECT_EQ(width, picture.width);
    EXPECT_EQ(height, picture.height);
  }
}

// A viewer that feeds the bytes as they come gets the size offered first, the pixbuf before
// the last byte and updates band after band; one that asks for half the size gets that (the
// loader scales, and then updates once).
TEST_F(GdkPixbufLoaderTest, AnIncrementalLoadUpdatesByBandsAndHonoursTheSizeAskedFor) {
  const ExpectedPicture picture = ExpectedPictures(dir_.path()).front();
  const std::string bytes = ReadFile(picture.file);
  for (const int divisor : {1, 2}) {
    Progress progress;
    Error error;
    Pixbuf pixbuf =
        LoadInPieces(bytes, 100, progress, picture.width / divisor, picture.height / divisor, error);
    ASSERT_TRUE(pixbuf) << (error ? error->message : "");
    EXPECT_FALSE(error);
    EXPECT_EQ(progress.asked_width, picture.width);
    EXPECT_EQ(progress.asked_height, picture.height);
    EXPECT_TRUE(progress.prepared);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), picture.width / divisor);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), picture.height / divisor);
    ASSERT_FALSE(progress.updated_rows.empty());
    EXPECT_TRUE(std::is_sorted(progress.updated_rows.begin(), progress.updated_rows.end()));
    EXPECT_EQ(progress.updated_rows.back(), picture.height / divisor);
    if (divisor == 1) {
      EXPECT_GT(progress.updated_rows.size(), 1u);
      ExpectPixels(pixbuf.get(), picture, picture.height);
    }
  }
}

// The header's facts are the pixbuf's options: the comment in UTF-8, the position and the
// aspect bytes.
TEST_F(GdkPixbufLoaderTest, TheHeaderIsInTheOptions) {
  tools::PiPicture p = tools::FlatPicture(16, 8, 3);
  p.comment = "\x83\x65\x83\x58\x83\x67 \x87\x40";  // テスト ① (an NEC character)
  p.position = {{320, 40}};
  p.aspect[0] = 1;
  p.aspect[1] = 2;
  Progress progress;
  Error error;
  Pixbuf pixbuf = LoadInPieces(tools::EncodePi(p), 7, progress, 0, 0, error);
  ASSERT_TRUE(pixbuf) << (error ? error->message : "");
  EXPECT_EQ(Option(pixbuf.get(), "comment"), "テスト ①");
  EXPECT_EQ(Option(pixbuf.get(), "pi::position"), "320,40");
  EXPECT_EQ(Option(pixbuf.get(), "pi::aspect"), "1:2");
}

// A cut picture opens at its whole height with its whole rows, and says how many they are.
TEST_F(GdkPixbufLoaderTest, ACutPictureOpensAndSaysHowManyRowsAreWhole) {
  const CutPicture cut = CutStorm(dir_.path());
  WriteFile(dir_ / "cut.pi", cut.bytes);
  GError* raw = nullptr;
  Pixbuf pixbuf(gdk_pixbuf_new_from_file((dir_ / "cut.pi").c_str(), &raw));
  Error error(raw);
  ASSERT_TRUE(pixbuf) << (error ? error->message : "");
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), cut.whole.height);
  EXPECT_EQ(Option(pixbuf.get(), "pi::rows-whole"), std::to_string(cut.rows_whole));
  ExpectPixels(pixbuf.get(), cut.whole, cut.rows_whole);
}

// A damaged file gives gdk-pixbuf's error with the library's words, and no picture; one that
// declares a large size costs no pixbuf of that size.
TEST_F(GdkPixbufLoaderTest, DamagedFilesGiveAnError) {
  const std::size_t before = PeakMemory();
  for (const DamagedFile& damaged : DamagedFiles()) {
    Progress progress;
    Error error;
    Pixbuf pixbuf = LoadInPieces(damaged.bytes, 4096, progress, 0, 0, error);
    ASSERT_TRUE(error) << damaged.name;
    EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR) << damaged.name;
    EXPECT_STREQ(error->message, pi_status_text(damaged.status)) << damaged.name;
    WriteFile(dir_ / "damaged.pi", damaged.bytes);
    GError* raw = nullptr;
    EXPECT_FALSE(Pixbuf(gdk_pixbuf_new_from_file((dir_ / "damaged.pi").c_str(), &raw))) << damaged.name;
    Error from_file(raw);
    EXPECT_TRUE(from_file) << damaged.name;
  }
  EXPECT_LT(PeakMemory() - before, kDamagedFilesMemory);
}

// GNOME's thumbnailer for gdk-pixbuf formats makes a Pi thumbnail through the loader.
TEST_F(GdkPixbufLoaderTest, GdkPixbufThumbnailerMakesAThumbnail) {
  const ExpectedPicture picture = ExpectedPictures(dir_.path()).front();
  // A sanitized build's loader needs the sanitizers' run-times in a program built without them.
  std::vector<std::string> command = {ORV_UNSANITIZED_RUN};
  command.insert(command.end(), {"/usr/bin/gdk-pixbuf-thumbnailer", "-s", "128", picture.file.string(),
                                 (dir_ / "thumbnail.png").string()});
  const RunResult run = RunProgram(command.front(), {command.begin() + 1, command.end()});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto png = ReadPng(dir_ / "thumbnail.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(std::max(png->width, png->height), 128);
  EXPECT_EQ(png->width * picture.height / picture.width, png->height);
}

}  // namespace
}  // namespace orv::test

int main(int argc, char** argv) {
  // gdk_pixbuf_new_from_file picks a loader by the MIME type the database gives a file.
  setenv("GDK_PIXBUF_MODULE_FILE", ORV_PIXBUF_MODULE_FILE, 1);
  setenv("XDG_DATA_DIRS", ORV_TEST_DATA_DIRS, 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
