// Whole pictures through the installed library: third-party files to their PGM and palette,
// the samples to pi2png's PNG, a round trip through pi_encode, and eight threads at once.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/pgm.h"
#include "support/pi_library.h"
#include "support/png_chunks.h"
#include "support/run_pi2png.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Decodes the .pi files of two folders through the C calls and compares the results with a
// reference: a .pgm and .pal beside the file, the PNG that pi2png makes, the picture before
// re-encoding, or a decode made on one thread. PiFilesIn sorts its list because directory_iterator
// promises no order. DecodeWithLibrary returns status, info and pixels together; the comment
// pointer in info leads into the bytes passed in, so a test that reads it must keep those bytes.
// The first test needs ORV_PI_LIBDIR in the environment and checks which library file the calls
// come from.
std::vector<fs::path> PiFilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".pi") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<fs::path> ThirdParty() { return PiFilesIn(ORV_FIXTURES_DIR); }
std::vector<fs::path> Samples() { return PiFilesIn(fs::path(ORV_SOURCE_DIR) / "samples"); }

TEST(InstalledLibrary, IsTheOneThisRunLoaded) {
  const char* libdir = std::getenv("ORV_PI_LIBDIR");
  // Ends the test when the variable is not set, since a path cannot be built from the null pointer
  // below.
  ASSERT_NE(libdir, nullptr) << "run through tests/lib/installed.sh";
  // Every call, the words included, from the library: this program links the viewer's own
  // code too, which must not stand in for it.
  for (void* call : {reinterpret_cast<void*>(&pi_version), reinterpret_cast<void*>(&pi_status_text),
                     reinterpret_cast<void*>(&pi_decode), reinterpret_cast<void*>(&pi_encode)}) {
    Dl_info where{};
    ASSERT_NE(dladdr(call, &where), 0);
    // dli_fname is the file that holds the function's address. Both sides go through canonical, so
    // symbolic links in either path make no difference.
    EXPECT_EQ(fs::canonical(where.dli_fname).parent_path(), fs::canonical(libdir));
  }
  EXPECT_STREQ(pi_version(), ORV_VERSION);
}

TEST(InstalledLibrary, DecodesEveryThirdPartyFileToItsPgmAndPalette) {
  // With an empty folder the loop would pass without a single decode.
  ASSERT_FALSE(ThirdParty().empty());
  for (const fs::path& pi : ThirdParty()) {
    SCOPED_TRACE(pi.filename().string());
    // The file's bytes are a temporary, gone after this statement, so info.comment must not be
    // read in this test.
    const LibraryDecode d = DecodeWithLibrary(ReadFile(pi));
    ASSERT_EQ(d.status, PI_OK);
    // replace_extension changes a path in place, hence the copy of pi.
    const Pgm expected = ReadPgm(fs::path(pi).replace_extension(".pgm"));
    EXPECT_EQ(d.info.width, static_cast<u32>(expected.width));
    EXPECT_EQ(d.info.height, static_cast<u32>(expected.height));
    EXPECT_EQ(d.info.rows_complete, d.info.height);
    EXPECT_TRUE(d.pixels == expected.pixels);
    EXPECT_TRUE(d.info.has_palette);
    EXPECT_EQ(PaletteBytes(d.info), ReadFile(fs::path(pi).replace_extension(".pal")));
  }
}

TEST(InstalledLibrary, DecodesEverySampleToTheIndicesAndPaletteOfPi2pngsPng) {
  ASSERT_FALSE(Samples().empty());
  TempDir dir;
  for (const fs::path& pi : Samples()) {
    SCOPED_TRACE(pi.filename().string());
    const fs::path png = dir / (pi.stem().string() + ".png");
    const RunResult run = RunPi2png({"-o", png.string(), pi.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto chunks = ReadPngChunks(png);
    ASSERT_TRUE(chunks);
    const LibraryDecode d = DecodeWithLibrary(ReadFile(pi));
    ASSERT_EQ(d.status, PI_OK);
    EXPECT_EQ(d.info.width, static_cast<u32>(chunks->width));
    EXPECT_EQ(d.info.height, static_cast<u32>(chunks->height));
    EXPECT_TRUE(d.pixels == chunks->pixels);
    // Has to hold before the loop below, which indexes 16 entries.
    ASSERT_EQ(chunks->palette.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i)
      EXPECT_EQ(chunks->palette[i], (std::array<u8, 3>{d.info.palette[i][0], d.info.palette[i][1], d.info.palette[i][2]}));
  }
}

// Compares the two decodes, not the two files: the encoded bytes need not equal those of the
// original.
TEST(InstalledLibrary, EncodesWhatItDecodesExactly) {
  std::vector<fs::path> files = ThirdParty();
  const std::vector<fs::path> samples = Samples();
  files.insert(files.end(), samples.begin(), samples.end());
  for (const fs::path& pi : files) {
    SCOPED_TRACE(pi.filename().string());
    const std::string file = ReadFile(pi);  // the comment lies in it
    const LibraryDecode original = DecodeWithLibrary(file);
    ASSERT_EQ(original.status, PI_OK);
    // Has to outlive again, whose info.comment points into it.
    std::string encoded;
    // The decoded info goes to the encoder unchanged, so palette, position and comment travel with
    // the size.
    ASSERT_EQ(pi_encode(original.pixels.data(), original.info.width, &original.info, &AppendBytes, &encoded), PI_OK);
    const LibraryDecode again = DecodeWithLibrary(encoded);
    ASSERT_EQ(again.status, PI_OK);
    EXPECT_TRUE(again.pixels == original.pixels);
    EXPECT_EQ(PaletteBytes(again.info), PaletteBytes(original.info));
    EXPECT_EQ(again.info.width, original.info.width);
    EXPECT_EQ(again.info.height, original.info.height);
    EXPECT_EQ(again.info.has_position, original.info.has_position);
    EXPECT_EQ(again.info.x, original.info.x);
    EXPECT_EQ(again.info.y, original.info.y);
    EXPECT_EQ(CommentUtf8(again.info), CommentUtf8(original.info));
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(again.info.comment), again.info.comment_size),
              std::string_view(reinterpret_cast<const char*>(original.info.comment), original.info.comment_size));
  }
}

TEST(InstalledLibrary, EightThreadsAtOnceGiveTheBytesOfOne) {
  std::vector<std::string> files;
  for (const fs::path& pi : ThirdParty()) files.push_back(ReadFile(pi));
  for (const fs::path& pi : Samples()) files.push_back(ReadFile(pi));
  std::vector<LibraryDecode> alone;
  for (const std::string& file : files) alone.push_back(DecodeWithLibrary(file));

  constexpr int kThreads = 8;
  constexpr int kRounds = 5;
  // Sized before the threads start; a thread then appends to its own element alone, so no lock is
  // needed.
  std::vector<std::vector<LibraryDecode>> together(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run. The rest is captured
    // by reference and lives past the joins.
    threads.emplace_back([&, t] {
      // Each thread has a decoder of its own and reuses it for all its files and rounds, so state
      // left over from one picture would show in the next.
      pi_decoder* decoder = pi_decoder_new();
      // Each thread starts at another file, so that different pictures decode at the same time.
      for (int round = 0; round < kRounds; ++round)
        for (std::size_t i = 0; i < files.size(); ++i)
          together[t].push_back(DecodeWithLibrary(files[(i + t) % files.size()], decoder));
      pi_decoder_free(decoder);
    });
  }
  // The results are read after the joins, when no thread can still be appending.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (std::size_t k = 0; k < together[t].size(); ++k) {
      // Decode k of a thread is round * n + i for n files, and whole rounds drop out of the
      // remainder. With n = 10, thread 3 and k = 27, that is round 2, i = 7: file (7 + 3) % 10 =
      // 0, the same as (27 + 3) % 10.
      const LibraryDecode& expected = alone[(k + t) % files.size()];
      ASSERT_EQ(together[t][k].status, expected.status) << "thread " << t << ", decode " << k;
      ASSERT_TRUE(together[t][k].pixels == expected.pixels) << "thread " << t << ", decode " << k;
      ASSERT_EQ(PaletteBytes(together[t][k].info), PaletteBytes(expected.info));
    }
  }
}

}  // namespace
}  // namespace orv::test
