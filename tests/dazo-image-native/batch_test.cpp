// Tests of batch processing: worker counts, each index once, ordering with one worker, failures.
#include "batch.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "damaged_sources.h"
#include "dazo_image_native.h"
#include "image_fixture.h"

namespace dazo::image {
namespace {

// Runs the batch entry point over up to twelve real image files at a time and compares its result
// records, its callbacks and the written files with what was asked. The fixture writes one 64 x 32
// source, and prepare then fills parallel vectors of output paths, operations and results, where
// position i stands for item i in each. Tests that need other sources or untouched records change
// these vectors after prepare, because prepare resets them. A callback gathers what the workers
// report, and the tests read it once the batch call has returned.
TEST(Batch, WorkerCountFollowsThreadsOrHardware) {
  struct Case {
    int threads;
    unsigned hardware;
    int count;
    int expected;
  };
  // Each row holds threads, hardware, count and expected. With 0 threads the expected values fit
  // one worker fewer than the cores, held between 1 and 4 and then cut to the item count: 4 cores
  // give 3, and 64 cores with 2 items give 2. Hardware 0 is what the standard library reports for
  // an unknown core count; a request for 6 then stays 6.
  const Case cases[] = {
      {8, 8, 3, 3}, {2, 8, 10, 2}, {0, 8, 10, 4}, {0, 5, 10, 4}, {0, 4, 10, 3},
      {0, 3, 10, 2}, {0, 2, 10, 1}, {0, 1, 10, 1}, {0, 0, 10, 1}, {0, 64, 2, 2},
      // A request for more workers than cores gets one a core.
      {100, 8, 50, 8}, {16, 2, 10, 2}, {100, 8, 5, 5}, {6, 0, 10, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.hardware << " hardware, " << c.count);
    EXPECT_EQ(batch_worker_count(c.threads, c.hardware, c.count), c.expected);
  }
}

// Gathers the callbacks of one batch. The three vectors grow together, so entry k of each belongs
// to the same call. The tests read them without the mutex after the batch call returns, which
// relies on no callback arriving later.
struct Reports {
  std::mutex mutex;
  std::vector<int> indices;
  std::vector<const DazoImageResult*> records;
  std::vector<std::thread::id> threads;
};

// The user_data passed to the batch call must point to a Reports object. Several workers may call
// this at once, so all three appends happen under one lock; separate locks could pair an index
// with another call's record. The record is kept as a pointer, which lets a test compare its
// address with the slot in results_.
void record_report(int index, const DazoImageResult* result, void* user_data) {
  auto* reports = static_cast<Reports*>(user_data);
  const std::lock_guard lock(reports->mutex);
  reports->indices.push_back(index);
  reports->records.push_back(result);
  reports->threads.push_back(std::this_thread::get_id());
}

// The operations hold raw pointers into source_ and outputs_, so these strings must stay unchanged
// from prepare until the batch call returns. A test that replaces an output path has to set
// output_path again.
class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    test::start_library();
    source_ = dir_.file("in.png");
    test::write_image(source_, 64, 32, 3);
  }

  // count operations resizing the source to widths 8, 9, 10, ...; failing_index gets an empty output.
  void prepare(int count, int failing_index = -1) {
    outputs_.clear();
    // All paths are stored before the loop below takes their c_str pointers. A later push_back
    // could move the strings and leave earlier pointers dangling.
    for (int i = 0; i < count; ++i) outputs_.push_back(i == failing_index ? "" : dir_.file(std::to_string(i) + ".jpg"));
    operations_.assign(static_cast<std::size_t>(count), DazoImageOperation{});
    for (int i = 0; i < count; ++i) {
      DazoImageOperation& op = operations_[static_cast<std::size_t>(i)];
      op.source_path = source_.c_str();
      op.output_path = outputs_[static_cast<std::size_t>(i)].c_str();
      op.type = DAZO_IMAGE_OPERATION_RESIZE;
      // Each item gets its own width, so a result or file that landed in the wrong slot shows up:
      // item 2 must come out 10 wide.
      op.target_width = 8 + i;
    }
    results_.assign(static_cast<std::size_t>(count), DazoImageResult{});
  }

  test::TempDir dir_;
  std::string source_;
  std::vector<std::string> outputs_;
  std::vector<DazoImageOperation> operations_;
  std::vector<DazoImageResult> results_;
};

TEST_F(BatchRun, EveryIndexIsProcessedAndReportedOnce) {
  // Covers the automatic worker count, fewer workers than items, and a request close to the nine
  // items. Every round prepares again, so the result records start zeroed.
  for (const int threads : {0, 3, 8}) {
    SCOPED_TRACE(threads);
    prepare(9);
    Reports reports;
    ASSERT_EQ(dazo_image_native_process_batch(operations_.data(), 9, threads, results_.data(), record_report, &reports),
              0);
    std::vector<int> seen(9, 0);
    for (std::size_t k = 0; k < reports.indices.size(); ++k) {
      const int index = reports.indices[k];
      // The index is checked before it is used as a subscript into seen and results_.
      ASSERT_TRUE(index >= 0 && index < 9);
      ++seen[static_cast<std::size_t>(index)];
      // The callback must receive the caller's own record for that index, not a copy of it.
      EXPECT_EQ(reports.records[k], &results_[static_cast<std::size_t>(index)]);
      // Callbacks come from a worker thread, not from the calling thread, even where the automatic
      // count is a single worker.
      EXPECT_NE(reports.threads[k], std::this_thread::get_id());
    }
    for (int i = 0; i < 9; ++i) {
      // A count of 0 would mean a skipped item, and 2 one that was handed out twice.
      EXPECT_EQ(seen[static_cast<std::size_t>(i)], 1) << i;
      EXPECT_EQ(results_[static_cast<std::size_t>(i)].ok, 1) << results_[static_cast<std::size_t>(i)].message;
      EXPECT_EQ(results_[static_cast<std::size_t>(i)].width, 8 + i);
      EXPECT_EQ(test::read_image(outputs_[static_cast<std::size_t>(i)]).width, 8 + i);
    }
  }
}

TEST_F(BatchRun, OneWorkerReportsInOrderOnOneThread) {
  prepare(6);
  Reports reports;
  ASSERT_EQ(dazo_image_native_process_batch(operations_.data(), 6, 1, results_.data(), record_report, &reports), 0);
  // Compares without sorting, since a single worker has to take the items by ascending index. It
  // also proves the list is not empty before the threads are compared.
  ASSERT_EQ(reports.indices, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  for (const std::thread::id id : reports.threads) EXPECT_EQ(id, reports.threads.front());
}

TEST_F(BatchRun, AFailingItemLeavesTheOthersConverted) {
  prepare(5, 2);
  // The call returns 0 although item 2 fails, because failures of single items are told only in
  // their records. It also runs without a callback.
  ASSERT_EQ(dazo_image_native_process_batch(operations_.data(), 5, 2, results_.data(), nullptr, nullptr), 0);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const DazoImageResult& result = results_[static_cast<std::size_t>(i)];
    if (i == 2) {
      EXPECT_EQ(result.ok, 0);
      EXPECT_EQ(result.error_code, DAZO_IMAGE_ERROR_INVALID_ARGUMENT);
      EXPECT_STREQ(result.message, "source_path and output_path cannot be empty");
      EXPECT_EQ(result.width, 0);
    } else {
      EXPECT_EQ(result.ok, 1) << result.message;
      EXPECT_EQ(result.width, 8 + i);
    }
  }
}

// Each conversion is judged by what its own source's loader reported: in a batch on four
// workers, JPEG files whose data ends too soon fail, while clean ones and ones libvips only
// warns about (stray bytes) convert, whichever worker and libvips thread ran them.
TEST_F(BatchRun, EachItemIsJudgedByItsOwnSource) {
  const std::string whole = dir_.file("whole.jpg");
  test::write_image(whole, 160, 120, 3, test::noise);
  const std::string bytes = test::file_bytes(whole);
  const std::string damaged = dir_.file("ends-too-soon.jpg");
  const std::string warned = dir_.file("stray-bytes.jpg");
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // batch opens it.
  std::ofstream(damaged, std::ios::binary) << test::damaged(bytes, test::Damage::kEndTooSoon);
  std::ofstream(warned, std::ios::binary) << test::with_harmless_damage(bytes);
  const std::string* const sources[] = {&whole, &damaged, &warned};
  constexpr int kCount = 12;
  prepare(kCount);
  // The three sources take turns, so items 1, 4, 7 and 10 are the damaged ones and good files run
  // next to them.
  for (int i = 0; i < kCount; ++i) operations_[static_cast<std::size_t>(i)].source_path = sources[i % 3]->c_str();
  ASSERT_EQ(dazo_image_native_process_batch(operations_.data(), kCount, 4, results_.data(), nullptr, nullptr), 0);
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    const DazoImageResult& result = results_[static_cast<std::size_t>(i)];
    if (i % 3 == 1) {
      EXPECT_EQ(result.ok, 0);
      // The message has to name this item's own source, which would reveal an error text picked up
      // from another item.
      EXPECT_EQ(std::string(result.message),
                "cannot read " + damaged + ": its image data is incomplete (truncated or damaged)");
    } else {
      EXPECT_EQ(result.ok, 1) << result.message;
      EXPECT_EQ(result.width, 8 + i);
    }
  }
}

// WebP, GIF and PPM sources are read through the library's own reads of the file, on whichever
// libvips thread asks: on four workers each converts to the pixels libvips reads from the file
// itself.
TEST_F(BatchRun, SourcesReadThroughCheckedReadsConvertOnEveryWorker) {
  const std::string sources[] = {dir_.file("lossless.webp"), dir_.file("palette.gif"), dir_.file("plain.ppm")};
  // The bracketed suffix is a libvips save option and not part of the file name.
  test::write_image(sources[0] + "[lossless]", 96, 64, 3, test::noise);
  test::write_image(sources[1], 96, 64, 3, test::noise);
  test::write_image(sources[2], 96, 64, 3, test::noise);
  constexpr int kCount = 9;
  prepare(kCount);
  for (int i = 0; i < kCount; ++i) {
    outputs_[static_cast<std::size_t>(i)] = dir_.file(std::to_string(i) + ".png");
    DazoImageOperation& op = operations_[static_cast<std::size_t>(i)];
    op.source_path = sources[i % 3].c_str();
    // Assigning the new name may have replaced the string's buffer, so the pointer set by prepare
    // has to be renewed.
    op.output_path = outputs_[static_cast<std::size_t>(i)].c_str();
    // target_width still holds 8 + i from prepare; the width of 96 expected below shows that a
    // convert does not apply it.
    op.type = DAZO_IMAGE_OPERATION_CONVERT;
  }
  ASSERT_EQ(dazo_image_native_process_batch(operations_.data(), kCount, 4, results_.data(), nullptr, nullptr), 0);
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(outputs_[static_cast<std::size_t>(i)]);
    EXPECT_EQ(results_[static_cast<std::size_t>(i)].ok, 1) << results_[static_cast<std::size_t>(i)].message;
    // The reference is decoded from the source file and not taken from the noise that was drawn,
    // since a GIF palette cannot hold all of its colours. PNG output is lossless, so the pixels
    // can be compared exactly.
    const test::DecodedImage expected = test::read_image(sources[i % 3]);
    const test::DecodedImage converted = test::read_image(outputs_[static_cast<std::size_t>(i)]);
    EXPECT_EQ(converted.width, 96);
    EXPECT_TRUE(converted.pixels == expected.pixels);
  }
}

TEST_F(BatchRun, BadArgumentsReturnWithoutWriting) {
  prepare(2);
  DazoImageResult untouched;
  // A recognisable byte pattern makes any write to a record visible, including a write of zeros.
  std::memset(&untouched, 0x5A, sizeof untouched);
  results_.assign(2, untouched);
  Reports reports;
  // A count of 0 succeeds with nothing to do, even with null arrays. A negative count, or a null
  // array with items to process, returns 1.
  EXPECT_EQ(dazo_image_native_process_batch(operations_.data(), 0, 4, results_.data(), record_report, &reports), 0);
  EXPECT_EQ(dazo_image_native_process_batch(nullptr, 0, 4, nullptr, record_report, &reports), 0);
  EXPECT_EQ(dazo_image_native_process_batch(operations_.data(), -1, 4, results_.data(), record_report, &reports), 1);
  EXPECT_EQ(dazo_image_native_process_batch(nullptr, 2, 4, results_.data(), record_report, &reports), 1);
  EXPECT_EQ(dazo_image_native_process_batch(operations_.data(), 2, 4, nullptr, record_report, &reports), 1);
  EXPECT_TRUE(reports.indices.empty());
  for (const DazoImageResult& result : results_) EXPECT_EQ(std::memcmp(&result, &untouched, sizeof result), 0);
}

TEST_F(BatchRun, MaxThreadsAlsoSetsTheLibvipsWorkerCount) {
  prepare(5);
  // Never more than the items, nor than the machine's cores.
  const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  ASSERT_EQ(dazo_image_native_process_batch(operations_.data(), 5, 100, results_.data(), nullptr, nullptr), 0);
  // The setting is still in place after the batch returns. With 5 items, 8 cores give 5 and 2
  // cores give 2.
  EXPECT_EQ(vips_concurrency_get(), std::min(5, cores));
  prepare(2);
  ASSERT_EQ(dazo_image_native_process_batch(operations_.data(), 2, 2, results_.data(), nullptr, nullptr), 0);
  EXPECT_EQ(vips_concurrency_get(), 2);
}

}  // namespace
}  // namespace dazo::image
