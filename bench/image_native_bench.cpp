// Batch conversion speed of libdazo-image-native against Debian's vipsthumbnail on the same files.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dazo_image_native.h"

// Times the same JPEG to WebP conversion two ways in each round, once in this process through the
// library's batch call and once through child vipsthumbnail processes, and reports the mean times
// and their ratio. The source files are made once, on first use, in a temporary folder, and the
// rounds share them. Making them also initialises the library, so source_images() has to run
// before the first batch. Outputs go into a subfolder of that folder and are removed with it at
// exit.
extern char** environ;

namespace {

constexpr int kImages = 32;
constexpr int kSourceWidth = 4000;
constexpr int kSourceHeight = 3000;
constexpr int kTargetWidth = 1024;
constexpr double kQuality = 95;

// A folder of kImages photo-like 4000 x 3000 JPEGs (blurred noise, so the encoder has real work).
struct SourceImages {
  std::filesystem::path folder;
  std::vector<std::string> paths;

  SourceImages() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dazo-image-bench-XXXXXX").string();
    // mkdtemp writes the real name over the X characters in place, so pattern has to be a writable
    // string and names the new folder afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    char error[512];
    // Comes before the vips calls below, since nothing else here starts libvips.
    if (dazo_image_native_init(0, error, sizeof error) != 0) std::abort();
    VipsImage* noise = nullptr;
    VipsImage* blurred = nullptr;
    VipsImage* colour = nullptr;
    VipsImage* bytes = nullptr;
    VipsImage* bands[3] = {nullptr, nullptr, nullptr};
    // The second and third bands are linear variants of the first, so the picture is not plain
    // grey: a mean of 128 becomes 0.8 * 128 + 20 = 122.4 and 1.1 * 128 - 10 = 130.8.
    if (vips_gaussnoise(&noise, kSourceWidth, kSourceHeight, "sigma", 60.0, "mean", 128.0, nullptr) != 0 ||
        vips_gaussblur(noise, &blurred, 2.0, nullptr) != 0 ||
        vips_linear1(blurred, &bands[1], 0.8, 20.0, nullptr) != 0 ||
        vips_linear1(blurred, &bands[2], 1.1, -10.0, nullptr) != 0) {
      std::abort();
    }
    // Borrows the pointer without a new reference, so the release loop below lists blurred and
    // leaves out bands[0].
    bands[0] = blurred;
    if (vips_bandjoin(bands, &colour, 3, nullptr) != 0 || vips_cast(colour, &bytes, VIPS_FORMAT_UCHAR, nullptr) != 0) {
      std::abort();
    }
    const std::string first = (folder / "photo-00.jpg").string();
    if (vips_image_write_to_file(bytes, (first + "[Q=90]").c_str(), nullptr) != 0) std::abort();
    for (VipsImage* image : {noise, bands[1], bands[2], colour, bytes, blurred}) g_object_unref(image);
    paths.push_back(first);
    // The rest are byte copies of the first file, so the noise is generated and encoded once and
    // every file costs the same to decode.
    for (int i = 1; i < kImages; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "photo-%02d.jpg", i);
      paths.push_back((folder / name).string());
      std::filesystem::copy_file(first, paths.back());
    }
  }

  ~SourceImages() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

const SourceImages& source_images() {
  // Built on the first call and destroyed at normal exit, which deletes the folder.
  static const SourceImages images;
  return images;
}

// The library's default worker count for a batch (max_threads 0) on this machine.
int default_workers() {
  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency may return 0 when the count is unknown, which gives 1 worker; 4 threads
  // give 3 and 8 give 4. The rule is repeated here, so it has to follow the library's.
  const int workers = hardware < 2 ? 1 : (hardware <= 4 ? hardware - 1 : 4);
  return std::min(workers, kImages);
}

double run_library_batch(const SourceImages& images, const std::filesystem::path& out) {
  std::vector<std::string> outputs;
  std::vector<DazoImageOperation> operations(kImages);
  std::vector<DazoImageResult> results(kImages);
  // All names are stored before the next loop takes c_str() pointers, because a growing vector
  // could move the strings and leave those pointers dangling.
  for (int i = 0; i < kImages; ++i) outputs.push_back((out / ("ours-" + std::to_string(i) + ".webp")).string());
  for (int i = 0; i < kImages; ++i) {
    DazoImageOperation& op = operations[static_cast<std::size_t>(i)];
    op.source_path = images.paths[static_cast<std::size_t>(i)].c_str();
    op.output_path = outputs[static_cast<std::size_t>(i)].c_str();
    op.type = DAZO_IMAGE_OPERATION_RESIZE;
    op.format = DAZO_IMAGE_FORMAT_WEBP;
    op.target_width = kTargetWidth;
    op.quality = kQuality;
    op.strip_metadata = 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const int status = dazo_image_native_process_batch(operations.data(), kImages, 0, results.data(), nullptr, nullptr);
  const auto end = std::chrono::steady_clock::now();
  for (const DazoImageResult& result : results) {
    if (status != 0 || result.ok != 1 || result.width != kTargetWidth) {
      std::fprintf(stderr, "batch failed: %s\n", result.message);
      std::abort();
    }
  }
  return std::chrono::duration<double>(end - start).count();
}

// The same files split over as many vipsthumbnail processes as the library has workers.
double run_vipsthumbnail(const SourceImages& images, const std::filesystem::path& out) {
  const int processes = default_workers();
  // vipsthumbnail puts the source's base name in place of %s, so each file gets its own output.
  // Q=95 and strip mirror kQuality and strip_metadata and must change with them.
  const std::string output = (out / "thumb-%s.webp[Q=95,strip]").string();
  std::vector<std::vector<std::string>> commands(static_cast<std::size_t>(processes));
  for (auto& command : commands) command = {"vipsthumbnail", "-s", std::to_string(kTargetWidth), "-o", output};
  for (int i = 0; i < kImages; ++i) {
    // Deals the files out in turn: 3 processes get 11, 11 and 10.
    commands[static_cast<std::size_t>(i % processes)].push_back(images.paths[static_cast<std::size_t>(i)]);
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> children;
  for (auto& command : commands) {
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) std::abort();
    children.push_back(pid);
  }
  // Waiting starts only after every child is spawned, so they run side by side and the time is
  // that of the slowest, start-up included.
  for (const pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  }
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - start).count();
}

// 32 JPEGs of 4000 x 3000 to 1024-pixel-wide WebP through dazo_image_native_process_batch, and
// the same work by vipsthumbnail processes. Target: ratio (ours / vipsthumbnail) at most 1.1.
void BM_ImageNativeBatchVsVipsthumbnail(benchmark::State& state) {
  const SourceImages& images = source_images();
  const std::filesystem::path out = images.folder / "out";
  std::filesystem::create_directories(out);
  double ours_total = 0;
  double theirs_total = 0;
  for (auto _ : state) {
    const double ours = run_library_batch(images, out);
    const double theirs = run_vipsthumbnail(images, out);
    // Only the library's time counts as the benchmark's own; the vipsthumbnail time appears just
    // in the counters.
    state.SetIterationTime(ours);
    ours_total += ours;
    theirs_total += theirs;
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["ours_s"] = ours_total / rounds;
  state.counters["vipsthumbnail_s"] = theirs_total / rounds;
  state.counters["ratio"] = ours_total / theirs_total;
  state.counters["images"] = kImages;
  state.counters["workers"] = default_workers();
  state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_ImageNativeBatchVsVipsthumbnail)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
