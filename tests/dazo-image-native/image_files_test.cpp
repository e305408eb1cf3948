// Tests of how conversions write their output: replaced only when complete, never damaged.
#include "image_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dazo_image_native.h"
#include "image_fixture.h"

namespace dazo::image {
namespace {

using test::file_bytes;
using test::folder_names;
using test::TempDir;
using test::write_image;

// Pixels that do not compress, so the saved file is about as large as its pixels.
std::uint8_t noise(int x, int y, int band) {
  std::uint32_t v = static_cast<std::uint32_t>(x) * 7919U ^ static_cast<std::uint32_t>(y) * 104729U ^
                    static_cast<std::uint32_t>(band) * 31U;
  // The product wraps modulo 2^32. Its top byte is taken because every lower input bit can affect
  // it.
  v *= 2654435761U;
  return static_cast<std::uint8_t>(v >> 24);
}

// While alive, files this process writes may not grow past bytes: writes past it fail with
// EFBIG instead of the default signal. Works for root too.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process; ignored, it lets the write return an error that the
    // conversion can report.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    // The limit is lifted before the signal gets its default action back, so no write can meet
    // both.
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, SIG_DFL);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
};

// Runs one conversion through the C interface and returns what it filled in. The operation holds
// plain pointers into source and output, which live until the call returns. A target_width above 0
// asks for a resize; 0 asks for a conversion only.
DazoImageResult process(const std::string& source, const std::string& output, int format = DAZO_IMAGE_FORMAT_AUTO,
                        int target_width = 0) {
  DazoImageOperation op{};
  op.source_path = source.c_str();
  op.output_path = output.c_str();
  op.type = target_width > 0 ? DAZO_IMAGE_OPERATION_RESIZE : DAZO_IMAGE_OPERATION_CONVERT;
  op.target_width = target_width;
  op.format = format;
  op.strip_metadata = 1;
  DazoImageResult result{};
  dazo_image_native_process(&op, &result);
  return result;
}

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override { test::start_library(); }
  TempDir dir_;
};

TEST_F(OutputFiles, AFailedConversionLeavesTheOutputAsItWasAndNoOtherFile) {
  const std::string source = dir_.file("in.png");
  // With noise, the 300 * 300 * 3 = 270000 bytes of pixels hardly shrink, so the PNG cannot fit
  // the 16 KiB limit used below.
  write_image(source, 300, 300, 3, noise);
  const std::string good_jpeg = dir_.file("good.jpg");
  write_image(good_jpeg, 300, 300, 3);
  const std::string jpeg_bytes = file_bytes(good_jpeg);
  const std::string truncated = dir_.file("truncated.jpg");
  // The temporary stream closes at the end of the statement, so the half file is on disc before a
  // conversion reads it.
  std::ofstream(truncated, std::ios::binary) << jpeg_bytes.substr(0, jpeg_bytes.size() / 2);

  struct Case {
    const char* name;
    std::string source;
    std::string output;
    int format;
    bool limit_file_size;
    std::string message;  // start of the failure text
  };
  const Case cases[] = {
      {"truncated source", truncated, dir_.file("out.webp"), DAZO_IMAGE_FORMAT_AUTO, false,
       "cannot read " + truncated + ": its image data is incomplete (truncated or damaged)"},
      {"unknown suffix", source, dir_.file("out.xyz"), DAZO_IMAGE_FORMAT_AUTO, false,
       dir_.file("out.xyz") + ": the name's suffix names no image type"},
      {"format word unlike the suffix", source, dir_.file("out.png"), DAZO_IMAGE_FORMAT_JPEG, false,
       "cannot write " + dir_.file("out.png") + ": "},
      {"format word unlike the suffix of the source itself", source, source, DAZO_IMAGE_FORMAT_JPEG, false,
       "cannot write " + source + ": "},
      {"write fails part way", source, dir_.file("big.png"), DAZO_IMAGE_FORMAT_AUTO, true,
       "cannot write " + dir_.file("big.png") + " from " + source + ": "},
      {"write of an encoded WebP fails", source, dir_.file("big.webp"), DAZO_IMAGE_FORMAT_WEBP, true,
       "cannot write " + dir_.file("big.webp") + " from " + source + ": write failed: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier output that must survive.
    if (c.output.ends_with(".xyz")) {
      // write_image picks its format from the suffix, and this one names none, so the earlier
      // output is plain text.
      std::ofstream(c.output, std::ios::binary) << "an earlier output";
    } else if (c.output != c.source) {
      // When the output is the source, writing here would replace the noise image the case is to
      // convert.
      write_image(c.output, 20, 10, 3);
    }
    const std::string before = file_bytes(c.output);
    // Listed once the earlier output exists, so that a leftover temporary file shows up as a
    // difference afterwards.
    const std::vector<std::string> names = folder_names(dir_.path());
    DazoImageResult result{};
    if (c.limit_file_size) {
      // The limit covers the conversion alone; the block ends before the next case writes its
      // files.
      const FileSizeLimit limit(16 * 1024);
      result = process(c.source, c.output, c.format);
    } else {
      result = process(c.source, c.output, c.format);
    }
    EXPECT_EQ(result.ok, 0);
    EXPECT_EQ(result.error_code, DAZO_IMAGE_ERROR_PROCESSING_FAILED);
    EXPECT_TRUE(std::string(result.message).starts_with(c.message)) << result.message;
    // Without this, an output that could not be read would compare as empty with empty and pass.
    EXPECT_FALSE(before.empty());
    EXPECT_TRUE(file_bytes(c.output) == before);
    EXPECT_EQ(folder_names(dir_.path()), names);
  }
}

TEST_F(OutputFiles, AFullDiscLeavesTheOutputAsItWas) {
  const std::filesystem::path small = dir_.path() / "small";
  std::filesystem::create_directory(small);
  const std::string mount = "mount -t tmpfs -o size=128k tmpfs '" + small.string() + "' 2>/dev/null";
  // Mounting usually needs root; elsewhere the test is skipped, not failed.
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "mounting a small tmpfs is not permitted here";
  // Unmounts when the test body ends, also after a failed check. That is before the fixture
  // removes dir_, which could not delete a folder still mounted on.
  struct Unmount {
    std::string folder;
    ~Unmount() { std::system(("umount '" + folder + "'").c_str()); }
  } unmount{small.string()};

  const std::string source = dir_.file("in.png");
  // 400 * 400 * 3 = 480000 bytes of noise cannot fit the 128 KiB file system, while the 20 x 10
  // image below can.
  write_image(source, 400, 400, 3, noise);
  const std::string output = (small / "out.png").string();
  write_image(output, 20, 10, 3);
  const std::string before = file_bytes(output);
  const DazoImageResult result = process(source, output);
  EXPECT_EQ(result.error_code, DAZO_IMAGE_ERROR_PROCESSING_FAILED);
  EXPECT_TRUE(std::string(result.message).starts_with("cannot write " + output + " from " + source + ": "))
      << result.message;
  EXPECT_TRUE(file_bytes(output) == before);
  EXPECT_EQ(folder_names(small), std::vector<std::string>{"out.png"});
}

TEST_F(OutputFiles, TheOutputMayBeTheSourceItself) {
  std::filesystem::create_directory(dir_.path() / "sub");
  std::filesystem::create_symlink(dir_.path() / "in.jpg", dir_.path() / "link.jpg");
  struct Case {
    const char* name;
    std::string output;
  };
  const Case cases[] = {
      {"same path", dir_.file("in.jpg")},
      {"another path to the same file", dir_.file("sub/../in.jpg")},
      {"a symbolic link to it", dir_.file("link.jpg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir_.file("in.jpg");
    // Written anew for each case, because the conversion before it replaced the source with the
    // smaller image.
    write_image(source, 200, 100, 3);
    const DazoImageResult result = process(source, c.output, DAZO_IMAGE_FORMAT_JPEG, 100);
    ASSERT_EQ(result.ok, 1) << result.message;
    // Reads the source path whatever name the output had, which shows that all three names reach
    // one file.
    const test::DecodedImage out = test::read_image(source);
    ASSERT_EQ(out.width, 100);
    ASSERT_EQ(out.height, 50);
    // Pixel 10 of the half-size image covers source pixels 20 and 21. gradient(21, 21, b) is 168,
    // 238 and 52 for the three bands; the tolerance allows for averaging and JPEG loss.
    for (int b = 0; b < 3; ++b) EXPECT_NEAR(out.at(10, 10, b), test::gradient(21, 21, b), 12);
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "link.jpg"));
    EXPECT_EQ(folder_names(dir_.path()), (std::vector<std::string>{"in.jpg", "link.jpg", "sub"}));
  }
}

TEST_F(OutputFiles, AReplacedFileKeepsItsPermissions) {
  const std::string source = dir_.file("in.png");
  write_image(source, 40, 20, 3);
  const std::string output = dir_.file("out.png");
  write_image(output, 10, 10, 3);
  // Mode 0640 is neither the usual 0644 nor a private 0600, so a new file with either of those
  // would be noticed.
  std::filesystem::permissions(output, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
  const DazoImageResult result = process(source, output);
  ASSERT_EQ(result.ok, 1) << result.message;
  EXPECT_EQ(test::read_image(output).width, 40);
  EXPECT_EQ(std::filesystem::status(output).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
}

TEST_F(OutputFiles, APipeNamedAsOutputIsWrittenIntoNotReplaced) {
  // A pipe, named directly and through a link: the image goes into it and it stays a pipe (a
  // new file renamed over it would replace it, as it would a device such as /dev/full). The
  // test holds the pipe open for reading and writing, so opening it to write does not wait,
  // and the small image fits the pipe's buffer.
  const std::string source = dir_.file("in.png");
  write_image(source, 40, 20, 3);
  const std::filesystem::path pipe = dir_.path() / "pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_symlink("pipe.png", dir_.path() / "out.png");
  const int reader = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const std::string& output : {pipe.string(), dir_.file("out.png")}) {
    SCOPED_TRACE(output);
    const DazoImageResult result = process(source, output);
    ASSERT_EQ(result.ok, 1) << result.message;
    std::string bytes;
    char chunk[4096];
    // The test holds the write end itself, so the pipe never reports end of file; O_NONBLOCK makes
    // read return -1 once it is empty, and the loop stops.
    for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) > 0;) {
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    const std::string copy = dir_.file("copy.png");
    std::ofstream(copy, std::ios::binary) << bytes;
    const test::DecodedImage out = test::read_image(copy);
    EXPECT_EQ(out.width, 40);
    EXPECT_EQ(out.height, 20);
    // PNG is lossless, so the values must match exactly: 46, 116 and 186 at (7, 5).
    for (int b = 0; b < 3; ++b) EXPECT_EQ(out.at(7, 5, b), test::gradient(7, 5, b));
    std::filesystem::remove(copy);
  }
  ::close(reader);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "out.png"));
  EXPECT_EQ(folder_names(dir_.path()), (std::vector<std::string>{"in.png", "out.png", "pipe.png"}));
}

}  // namespace
}  // namespace dazo::image
