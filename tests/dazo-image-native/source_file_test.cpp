// Tests of the source file a conversion reads: its checked reads, telling a change, and a
// conversion whose source changes while it runs.
#include "source_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "image_fixture.h"
#include "pipeline.h"

namespace dazo::image {
namespace {

// A file's modification and access times set to one moment of 2001, so that a write made in the
// same clock tick as the file was created still moves them.
void backdate(const std::string& path) {
  const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Ways a file changes under a reader, each keeping the file's name.
void cut_to_a_third(const std::string& path) {
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 3);
}

// The second half's bytes inverted where they are: the size and the file stay.
void rewrite_in_place(const std::string& path) {
  std::string bytes = test::file_bytes(path);
  for (std::size_t i = bytes.size() / 2; i < bytes.size(); ++i) bytes[i] = static_cast<char>(~bytes[i]);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

bool later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Rewritten in place, then its access and modification times put back as they were: the size
// and both times are those it had, and only the status-change time tells. The system sets that
// time from a clock that may move in steps of milliseconds, so the rewrite waits until a file
// touched beside it is given a later one than the file has: the rewrite's is later too.
void rewrite_in_place_times_put_back(const std::string& path) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const std::string probe = path + ".clock";
  std::ofstream(probe, std::ios::binary) << "";
  struct stat touched {};
  for (long tries = 0; !later(touched.st_ctim, before.st_ctim); ++tries) {
    ASSERT_LT(tries, 10'000'000) << "the status-change time does not move";
    ASSERT_EQ(::utimensat(AT_FDCWD, probe.c_str(), nullptr, 0), 0);
    ASSERT_EQ(::stat(probe.c_str(), &touched), 0);
  }
  std::filesystem::remove(probe);
  rewrite_in_place(path);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_FALSE(later(after.st_mtim, before.st_mtim) || later(before.st_mtim, after.st_mtim));
  ASSERT_TRUE(later(after.st_ctim, before.st_ctim));
}

// Another file with the same bytes renamed over the name, as editors save.
void replace_under_its_name(const std::string& path) {
  const std::string copy = path + ".new";
  std::ofstream(copy, std::ios::binary) << test::file_bytes(path);
  backdate(copy);
  ASSERT_EQ(std::rename(copy.c_str(), path.c_str()), 0);
}

void append_bytes(const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::app) << "appended"; }

struct Change {
  const char* name;
  std::function<void(const std::string&)> make;
};

const std::vector<Change>& changes() {
  static const std::vector<Change> all{
      {"cut to a third", cut_to_a_third},
      {"rewritten in place", rewrite_in_place},
      {"rewritten in place, its times put back", rewrite_in_place_times_put_back},
      {"replaced under its name", replace_under_its_name},
      {"grown", append_bytes},
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
  };
  return all;
}

TEST(SourceFile, TellsEveryChangeFromNone) {
  const test::TempDir dir;
  const std::string path = dir.file("source.bin");
  for (const Change& change : changes()) {
    SCOPED_TRACE(change.name);
    std::ofstream(path, std::ios::binary) << std::string(3000, 'x');
    backdate(path);
    SourceFile file;
    file.open(path);
    ASSERT_TRUE(file.is_open());
    EXPECT_FALSE(file.changed());
    change.make(path);
    EXPECT_TRUE(file.changed());
  }
}

// Reads end at the size the file had when opened, also when it grew since; a file cut since
// ends earlier, and that read marks it changed although nothing else about it tells (its times
// are set back and its length restored with other bytes).
TEST(SourceFile, ReadsEndAtTheSizeItHadWhenOpened) {
  const test::TempDir dir;
  const std::string path = dir.file("source.bin");
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  std::ofstream(path, std::ios::binary) << bytes;
  SourceFile file;
  file.open(path);
  ASSERT_EQ(file.size(), 100u);
  char buffer[64] = {};
  ASSERT_EQ(file.read_at(90, buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string(buffer, 10), bytes.substr(90));
  EXPECT_EQ(file.read_at(100, buffer, sizeof buffer), 0);

  append_bytes(path);
  EXPECT_EQ(file.read_at(96, buffer, sizeof buffer), 4);
  EXPECT_EQ(file.read_at(101, buffer, sizeof buffer), 0);

  std::filesystem::resize_file(path, 50);
  ASSERT_EQ(file.read_at(40, buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string(buffer, 10), bytes.substr(40, 10));
  EXPECT_TRUE(file.changed());
}

TEST(SourceFile, AFileThatCannotBeOpenedIsLeftToTheLoader) {
  const test::TempDir dir;
  SourceFile file;
  file.open(dir.file("missing.png"));
  EXPECT_FALSE(file.is_open());
  EXPECT_FALSE(file.changed());
  char buffer[4];
  EXPECT_EQ(file.read_at(0, buffer, sizeof buffer), 0);
}

// A source that changes while it converts, at each point between the steps: before any of it is
// read, after its header (libvips' WebP, GIF and PPM loaders would have mapped the file by then,
// and a cut would kill the process on the first page past the new end), and after the output is
// encoded. Every format and change fails with the one text of an incomplete source, leaving the
// output as it was and no other file.
TEST(SourceFileInConversion, ASourceThatChangesWhileItConvertsFails) {
  test::start_library();
  const test::TempDir dir;
  const std::string output = dir.file("out.png");
  test::write_image(output, 5, 4, 3);
  const std::string kept = test::file_bytes(output);
  const char* const formats[] = {"jpg", "png", "webp", "gif", "tif", "ppm"};
  enum class Seam { kSourceOpened, kHeaderRead, kOutputEncoded };
  const std::pair<const char*, Seam> seams[] = {
      {"once opened", Seam::kSourceOpened},
      {"after the header", Seam::kHeaderRead},
      {"after encoding", Seam::kOutputEncoded},
  };
  for (const char* format : formats) {
    const std::string whole = dir.file(std::string("whole.") + format);
    test::write_image(whole, 160, 100, 3, test::noise);
    const std::string source = dir.file(std::string("source.") + format);
    for (const auto& [seam_name, seam] : seams) {
      for (const Change& change : changes()) {
        SCOPED_TRACE(std::string(format) + ", " + seam_name + ", " + change.name);
        std::ofstream(source, std::ios::binary) << test::file_bytes(whole);
        backdate(source);
        ConversionSeams at;
        const auto act = [&] { change.make(source); };
        if (seam == Seam::kSourceOpened) at.source_opened = act;
        if (seam == Seam::kHeaderRead) at.header_read = act;
        if (seam == Seam::kOutputEncoded) at.output_encoded = act;
        DazoImageOperation op{};
        op.source_path = source.c_str();
        op.output_path = output.c_str();
        op.type = DAZO_IMAGE_OPERATION_CONVERT;
        const PipelineResult result = process_with_vips(op, at);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.code, DAZO_IMAGE_ERROR_PROCESSING_FAILED);
        EXPECT_EQ(result.message, "cannot read " + source + ": its image data is incomplete (truncated or damaged)");
        EXPECT_TRUE(test::file_bytes(output) == kept) << "the output was replaced";
        std::vector<std::string> expected{"out.png", std::string("whole.") + format};
        if (std::filesystem::exists(source)) expected.push_back(std::string("source.") + format);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(test::folder_names(dir.path()), expected);
      }
    }
    std::filesystem::remove(whole);
    std::filesystem::remove(source);
  }
}

}  // namespace
}  // namespace dazo::image
