// Reading and writing documents on worker threads (also run under ThreadSanitizer): every
// worker count, and KESTRO_RENDER_SINGLE_THREADED, gives the same document, warnings and
// bytes as one thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "psd/corpus_failures.h"
#include "psd/corpus_files.h"
#include "psd/document_io.h"

namespace kestro::psd {
namespace {

struct Opened {
  std::vector<std::uint8_t> written;  // with one worker, so that only the read varies
  std::vector<std::string> warnings;
};

Opened open_with(const std::vector<std::uint8_t>& file, std::size_t workers) {
  Opened opened;
  ReadOptions options;
  options.warnings = &opened.warnings;
  options.workers = workers;
  opened.written = DocumentIo::write_layered_rgb8(DocumentIo::read(file, options), {false, 1});
  return opened;
}

// Under ThreadSanitizer, which runs this many times slower, every sixth file is enough to put
// each way of decoding and encoding on the workers; the other builds read every file.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t kFileStride = 6;
#else
constexpr std::size_t kFileStride = 1;
#endif

TEST(DocumentThreads, EveryWorkerCountReadsAndWritesTheSameBytes) {
  const std::vector<std::filesystem::path> files = test::corpus_files();
  for (std::size_t index = 0; index < files.size(); index += kFileStride) {
    const std::filesystem::path& path = files[index];
    if (test::corpus_read_failures().count(
            std::filesystem::relative(path, test::corpus_dir()).generic_string()) != 0) {
      continue;
    }
    SCOPED_TRACE(path.string());
    const std::vector<std::uint8_t> file = test::load_file(path);
    const Opened one = open_with(file, 1);
    const Document document = DocumentIo::read(file, {});
    for (const std::size_t workers : {2, 8}) {
      SCOPED_TRACE(workers);
      const Opened many = open_with(file, workers);
      EXPECT_TRUE(many.written == one.written);
      EXPECT_EQ(many.warnings, one.warnings);
      EXPECT_TRUE(DocumentIo::write_layered_rgb8(document, {false, workers}) == one.written);
    }
    ASSERT_EQ(setenv("KESTRO_RENDER_SINGLE_THREADED", "", 1), 0);
    const Opened single = open_with(file, 8);
    unsetenv("KESTRO_RENDER_SINGLE_THREADED");
    EXPECT_TRUE(single.written == one.written);
    EXPECT_EQ(single.warnings, one.warnings);
  }
}

}  // namespace
}  // namespace kestro::psd
