// Tests of whole-file reading and the PSD texts of the atomic write.
#include "psd/codec/file_bytes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::error_of;

class FileBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestro-file-bytes-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FileBytes, WritesAndReadsBackEveryByte) {
  Bytes bytes(200000);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7);
  }
  write_file_bytes(dir_ / "a.psd", bytes);
  EXPECT_EQ(read_file_bytes(dir_ / "a.psd"), bytes);
  write_file_bytes(dir_ / "empty.psd", {});
  EXPECT_TRUE(read_file_bytes(dir_ / "empty.psd").empty());
}

TEST_F(FileBytes, ReportsOpenReadAndSizeFailures) {
  EXPECT_EQ(error_of([&] { read_file_bytes(dir_ / "missing.psd"); }),
            "Could not open PSD file for reading: No such file or directory");
  // A folder opens but cannot be read.
  EXPECT_EQ(error_of([&] { read_file_bytes(dir_); }), "Could not read PSD file: Is a directory");
  // A sparse file one byte over the cap is refused before anything is read.
  {
    std::ofstream out(dir_ / "huge.psd", std::ios::binary);
  }
  fs::resize_file(dir_ / "huge.psd", kMaxPsdFileBytes + 1);
  EXPECT_EQ(error_of([&] { read_file_bytes(dir_ / "huge.psd"); }), "PSD file is too large to read");
  EXPECT_EQ(error_of([&] { write_file_bytes(dir_ / "no" / "a.psd", Bytes{1}); }),
            "Could not open PSD file for writing: No such file or directory");
}

}  // namespace
}  // namespace kestro::psd
