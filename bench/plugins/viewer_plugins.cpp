// A 640x400 dithered photograph opened by each viewer's plug-in through its framework, as a
// viewer opens it, beside the library's own decode of the same bytes into a pixel buffer: what
// each framework costs around the one decoder.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <gdk-pixbuf/gdk-pixbuf.h>
#define X_DISPLAY_MISSING
#include <Imlib2.h>
#include <orvale/pi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "pi_writer/pi_writer.h"

namespace {

const std::string& Photograph() {
  static const std::string bytes = orv::tools::EncodePi(orv::bench::Dithered());
  return bytes;
}

void BM_LibraryDecode(benchmark::State& state) {
  const std::string& bytes = Photograph();
  pi_decoder* decoder = pi_decoder_new();
  std::vector<uint8_t> pixels(static_cast<size_t>(orv::bench::kWidth) * orv::bench::kHeight);
  for (auto _ : state) {
    pi_info info;
    if (pi_decode(decoder, bytes.data(), bytes.size(), &info, pixels.data(), orv::bench::kWidth) != PI_OK)
      state.SkipWithError("the library refused the picture");
    benchmark::DoNotOptimize(pixels.data());
  }
  pi_decoder_free(decoder);
}
BENCHMARK(BM_LibraryDecode)->Unit(benchmark::kMicrosecond);

// As a viewer feeds a GdkPixbufLoader: the bytes in pieces of 64 KB, the pixbuf at the close.
void BM_GdkPixbufLoader(benchmark::State& state) {
  const std::string& bytes = Photograph();
  for (auto _ : state) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("pi", nullptr);
    const bool loaded = loader &&
                        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                                nullptr) &&
                        gdk_pixbuf_loader_close(loader, nullptr) && gdk_pixbuf_loader_get_pixbuf(loader);
    if (!loaded) state.SkipWithError("gdk-pixbuf did not load the picture");
    if (loader) g_object_unref(loader);
  }
}
BENCHMARK(BM_GdkPixbufLoader)->Unit(benchmark::kMicrosecond);

void BM_QImageReader(benchmark::State& state) {
  QByteArray bytes = QByteArray::fromStdString(Photograph());
  for (auto _ : state) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "pi");
    const QImage image = reader.read();
    if (image.isNull()) state.SkipWithError("Qt did not read the picture");
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_QImageReader)->Unit(benchmark::kMicrosecond);

// Imlib2 maps the file; its cache is bypassed so that every round decodes.
void BM_Imlib2Load(benchmark::State& state) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "orv-bench-photograph.pi";
  std::ofstream(path, std::ios::binary) << Photograph();
  for (auto _ : state) {
    Imlib_Image image = imlib_load_image_immediately_without_cache(path.c_str());
    if (!image) {
      state.SkipWithError("Imlib2 did not load the picture");
      break;
    }
    imlib_context_set_image(image);
    imlib_free_image_and_decache();
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_Imlib2Load)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The built plug-ins, found as the tests find them.
  setenv("GDK_PIXBUF_MODULE_FILE", ORV_PIXBUF_MODULE_FILE, 1);
  setenv("QT_PLUGIN_PATH", ORV_QT_PLUGIN_PATH, 1);
  setenv("IMLIB2_LOADER_PATH", ORV_IMLIB2_LOADER_PATH, 1);
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
