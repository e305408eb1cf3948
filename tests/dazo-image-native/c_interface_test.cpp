// Tests of the exported single-call entry points: records, start-up, shutdown and message limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dazo_image_native.h"
#include "image_fixture.h"

namespace dazo::image {
namespace {

// Checks the C boundary of the library one call at a time: return codes, the fields of the result
// record, and how text fits into fixed buffers. Records are often filled with a byte pattern
// before a call, so that a field the library left alone cannot pass for a zero it wrote. Real
// conversions run on small files in a temporary directory, and the last test alternates shutdown
// with processing.
TEST(CInterface, VersionIsFixed) { EXPECT_STREQ(dazo_image_native_version(), "0.1.0"); }

TEST(CInterface, NullRecordsAreRefused) {
  // Without a record there is nowhere to put a message, so the return value alone carries the
  // refusal.
  EXPECT_EQ(dazo_image_native_process(nullptr, nullptr), 1);

  DazoImageResult result;
  std::memset(&result, 0x5A, sizeof result);
  EXPECT_EQ(dazo_image_native_process(nullptr, &result), 1);
  EXPECT_EQ(result.ok, 0);
  EXPECT_EQ(result.error_code, DAZO_IMAGE_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(result.elapsed_ms, 0);
  EXPECT_EQ(result.width, 0);
  EXPECT_STREQ(result.message, "operation and result are required");
}

TEST(CInterface, InitWritesTheErrorTextIntoWhatFits) {
  char one[1] = {'x'};
  // A buffer of one byte has room for the terminator alone, which is also the whole text on
  // success.
  EXPECT_EQ(dazo_image_native_init(0, one, sizeof one), 0);
  EXPECT_EQ(one[0], '\0');

  char untouched[4] = {'a', 'b', 'c', 'd'};
  // With size 0 not even a terminator may be written, although the pointer is valid.
  EXPECT_EQ(dazo_image_native_init(2, untouched, 0), 0);
  // The array has no terminator, so its length is given explicitly.
  EXPECT_EQ(std::string(untouched, 4), "abcd");
  // A null buffer is accepted even when the size claims 16 bytes.
  EXPECT_EQ(dazo_image_native_init(0, nullptr, 16), 0);
}

TEST(CInterface, SuccessLeavesAZeroFilledMessage) {
  test::TempDir dir;
  const std::string source = dir.file("in.png");
  const std::string output = dir.file("out.png");
  test::start_library();
  test::write_image(source, 30, 20, 3);
  DazoImageOperation op{};
  op.source_path = source.c_str();
  op.output_path = output.c_str();
  op.type = DAZO_IMAGE_OPERATION_CONVERT;
  DazoImageResult result;
  std::memset(&result, 0x5A, sizeof result);
  ASSERT_EQ(dazo_image_native_process(&op, &result), 0) << result.message;
  EXPECT_EQ(result.ok, 1);
  EXPECT_EQ(result.error_code, 0);
  EXPECT_EQ(result.width, 30);
  EXPECT_EQ(result.height, 20);
  EXPECT_GE(result.elapsed_ms, 0);
  // Looks at the whole array and not just its first byte, so no filler may remain behind the
  // terminator.
  for (const char c : result.message) ASSERT_EQ(c, '\0');
}

TEST(CInterface, FailuresReturnTheirCodeAndLongTextsAreCut) {
  test::TempDir dir;
  // libvips names the missing file in its text, which makes it longer than the record holds.
  const std::string missing = dir.file(std::string(200, 'a') + "/" + std::string(200, 'b') + "/" +
                                       std::string(200, 'c') + ".png");
  const std::string output = dir.file("out.png");
  DazoImageOperation op{};
  op.source_path = missing.c_str();
  op.output_path = output.c_str();
  op.type = DAZO_IMAGE_OPERATION_CONVERT;
  DazoImageResult result;
  std::memset(&result, 0x5A, sizeof result);
  EXPECT_EQ(dazo_image_native_process(&op, &result), DAZO_IMAGE_ERROR_PROCESSING_FAILED);
  EXPECT_EQ(result.ok, 0);
  EXPECT_EQ(result.error_code, DAZO_IMAGE_ERROR_PROCESSING_FAILED);
  // The text is cut to 511 characters, which leaves the last of 512 bytes for the terminator.
  EXPECT_EQ(std::strlen(result.message), 511u);
  EXPECT_EQ(result.message[511], '\0');
  // The start of the long path survives the cut, so the reader can still tell which file was
  // meant.
  EXPECT_NE(std::string(result.message).find("aaaa"), std::string::npos);

  op.type = 6;
  op.source_path = output.c_str();
  op.output_path = "";
  EXPECT_EQ(dazo_image_native_process(&op, &result), DAZO_IMAGE_ERROR_INVALID_ARGUMENT);
  // The record still held the long text of the failure before, so this also shows that a reused
  // record gets a fresh message.
  EXPECT_STREQ(result.message, "source_path and output_path cannot be empty");
}

TEST(CInterface, ProcessingStartsAgainAfterShutdown) {
  test::TempDir dir;
  const std::string source = dir.file("in.png");
  test::start_library();
  test::write_image(source, 16, 8, 3);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The second shutdown in a row has to be harmless. No init follows, so the process call below
    // must start the library again by itself.
    dazo_image_native_shutdown();
    dazo_image_native_shutdown();
    const std::string output = dir.file("out" + std::to_string(round) + ".webp");
    DazoImageOperation op{};
    op.source_path = source.c_str();
    op.output_path = output.c_str();
    op.type = DAZO_IMAGE_OPERATION_RESIZE;
    op.target_width = 8;
    DazoImageResult result{};
    ASSERT_EQ(dazo_image_native_process(&op, &result), 0) << result.message;
    EXPECT_EQ(result.width, 8);
    // Only the width was requested; 16 x 8 reduced to width 8 keeps its proportions and gives
    // height 4.
    EXPECT_EQ(test::read_image(output).height, 4);
  }
}

}  // namespace
}  // namespace dazo::image
