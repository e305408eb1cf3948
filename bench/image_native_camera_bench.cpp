// Camera-sized conversions by libdazo-image-native against libvips' own programs on the same file.
//
// Every contender runs as a child process of its own, one after another, so that wall time and
// peak resident memory (from wait4) compare like with like: the library through a small host
// program (dazo-image-native-bench-host), the command-line program, `vips <operation>` with the
// same operation and options, and vipsthumbnail. Targets: ours at most 1.3 x `vips` in time and
// 1.5 x in peak memory, and the same pixels (PSNR of our output against libvips' >= 50 dB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dazo_image_native.h"

extern char** environ;

namespace {

constexpr int kPhotoWidth = 8000;
constexpr int kPhotoHeight = 6000;
constexpr int kTargetWidth = 1024;
constexpr int kQuality = 80;
constexpr char kPeerSaveOptions[] = "[Q=80,strip]";

std::filesystem::path program_folder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "dazo-image-native";
}

VipsImage* take(VipsImage* image) {
  if (image == nullptr) {
    std::fprintf(stderr, "libvips: %s\n", vips_error_buffer());
    std::abort();
  }
  return image;
}

// Owns the libvips images made while building the photo.
struct ImageScope {
  std::vector<VipsImage*> images;
  VipsImage* keep(VipsImage* image) {
    images.push_back(take(image));
    return image;
  }
  ~ImageScope() {
    for (VipsImage* image : images) g_object_unref(image);
  }
};

// A photo-like 8000 x 6000 RGB picture: soft colour fields, hard-edged shapes, mid-scale texture
// and sensor grain, saved as a JPEG of quality 95 (over 20 MB, as a camera's would be).
void write_camera_photo(const std::string& path) {
  ImageScope scope;
  const auto noise = [&](int width, int height, double sigma) {
    VipsImage* out = nullptr;
    if (vips_gaussnoise(&out, width, height, "sigma", sigma, "mean", 0.0, nullptr) != 0) out = nullptr;
    return scope.keep(out);
  };
  const auto upscale = [&](VipsImage* in, double factor) {
    VipsImage* out = nullptr;
    if (vips_resize(in, &out, factor, "kernel", VIPS_KERNEL_CUBIC, nullptr) != 0) out = nullptr;
    return scope.keep(out);
  };
  const auto crop = [&](VipsImage* in) {
    VipsImage* out = nullptr;
    if (vips_crop(in, &out, 0, 0, kPhotoWidth, kPhotoHeight, nullptr) != 0) out = nullptr;
    return scope.keep(out);
  };
  const auto add = [&](VipsImage* a, VipsImage* b) {
    VipsImage* out = nullptr;
    if (vips_add(a, b, &out, nullptr) != 0) out = nullptr;
    return scope.keep(out);
  };
  // Soft colour fields: 3 bands of coarse noise, smoothly enlarged 80 times.
  VipsImage* fields[3];
  for (VipsImage*& field : fields) field = crop(upscale(noise(101, 76, 60.0), 80.0));
  VipsImage* colour = nullptr;
  if (vips_bandjoin(fields, &colour, 3, nullptr) != 0) colour = nullptr;
  scope.keep(colour);
  // Hard-edged shapes: coarser noise thresholded, so the picture has sharp object outlines.
  VipsImage* shapes_field = crop(upscale(noise(41, 31, 1.0), 200.0));
  VipsImage* shapes = nullptr;
  if (vips_moreeq_const1(shapes_field, &shapes, 0.0, nullptr) != 0) shapes = nullptr;
  scope.keep(shapes);
  VipsImage* shapes_scaled = nullptr;
  if (vips_linear1(shapes, &shapes_scaled, 70.0 / 255.0, 60.0, nullptr) != 0) shapes_scaled = nullptr;
  scope.keep(shapes_scaled);
  // Texture and grain, shared by the three bands as in a real sensor's luminance detail.
  VipsImage* texture = nullptr;
  if (vips_gaussblur(noise(kPhotoWidth, kPhotoHeight, 40.0), &texture, 1.2, nullptr) != 0) texture = nullptr;
  scope.keep(texture);
  VipsImage* detail = add(add(texture, noise(kPhotoWidth, kPhotoHeight, 5.0)), shapes_scaled);
  VipsImage* picture = add(add(colour, detail), shapes_scaled);
  VipsImage* bytes = nullptr;
  if (vips_cast(picture, &bytes, VIPS_FORMAT_UCHAR, nullptr) != 0) bytes = nullptr;
  scope.keep(bytes);
  bytes->Type = VIPS_INTERPRETATION_sRGB;
  if (vips_image_write_to_file(bytes, (path + "[Q=95]").c_str(), nullptr) != 0) take(nullptr);
}

// The photo, made once per run in a fresh folder that is removed at exit.
struct Photo {
  std::filesystem::path folder;
  std::string path;
  double megabytes = 0;

  Photo() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dazo-image-camera-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    char error[512];
    if (dazo_image_native_init(0, error, sizeof error) != 0) std::abort();
    path = (folder / "camera.jpg").string();
    write_camera_photo(path);
    megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  }
  ~Photo() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

const Photo& photo() {
  static const Photo made;
  return made;
}

struct ChildRun {
  double seconds = 0;
  double peak_mb = 0;
};

// Runs argv to completion with its output sent to files in folder; aborts when it fails.
ChildRun run_child(const std::vector<std::string>& args, const std::filesystem::path& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = (folder / "child.out").string();
  const std::string err = (folder / "child.err").string();
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words = args;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed; see %s\n", args[0].c_str(), err.c_str());
    std::abort();
  }
  // ru_maxrss is in kilobytes; for a shell it is the largest of its children.
  return ChildRun{std::chrono::duration<double>(end - start).count(), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The photo as a lossy WebP of quality 90 beside it, made once per run by `vips copy` (in a child
// process, so that this one's memory does not grow by the decoded photo).
const std::string& webp_photo() {
  static const std::string path = [] {
    const std::string webp = (photo().folder / "camera.webp").string();
    run_child({"vips", "copy", photo().path, webp + "[Q=90]"}, photo().folder);
    return webp;
  }();
  return path;
}

// Peak signal-to-noise ratio of two 8-bit images of one size, in dB (99 when identical).
double psnr(const std::string& a_path, const std::string& b_path) {
  VipsImage* a = take(vips_image_new_from_file(a_path.c_str(), nullptr));
  VipsImage* b = take(vips_image_new_from_file(b_path.c_str(), nullptr));
  double result = 0;
  if (vips_image_get_width(a) != vips_image_get_width(b) || vips_image_get_height(a) != vips_image_get_height(b) ||
      vips_image_get_bands(a) != vips_image_get_bands(b)) {
    std::fprintf(stderr, "%s and %s differ in size\n", a_path.c_str(), b_path.c_str());
  } else {
    VipsImage* difference = nullptr;
    VipsImage* squared = nullptr;
    double mean = 0;
    if (vips_subtract(a, b, &difference, nullptr) != 0 || vips_multiply(difference, difference, &squared, nullptr) != 0 ||
        vips_avg(squared, &mean, nullptr) != 0) {
      take(nullptr);
    }
    result = mean <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
    g_object_unref(difference);
    g_object_unref(squared);
  }
  g_object_unref(a);
  g_object_unref(b);
  return result;
}

struct Contest {
  ChildRun library;
  ChildRun program;
  ChildRun peer;
};

void add_runs(Contest& total, const Contest& one) {
  for (auto [sum, run] : {std::pair{&total.library, &one.library}, std::pair{&total.program, &one.program},
                          std::pair{&total.peer, &one.peer}}) {
    sum->seconds += run->seconds;
    sum->peak_mb = std::max(sum->peak_mb, run->peak_mb);
  }
}

// Our request as command-line arguments after the command word, run through the host and the
// program (each writing its own file of the given suffix) and the peer's command. Who goes first
// turns with round, so that none always meets a cold cache or the tail of another's writes.
Contest run_contest(const std::vector<std::string>& command, const std::filesystem::path& folder,
                    const std::string& suffix, const std::vector<std::string>& peer, int round,
                    const std::string& source = photo().path) {
  const std::filesystem::path programs = program_folder();
  const auto with_output = [&](const std::filesystem::path& program, const std::string& output) {
    std::vector<std::string> args{program.string(), command[0], source, output};
    args.insert(args.end(), command.begin() + 1, command.end());
    return args;
  };
  Contest contest;
  const std::vector<std::pair<ChildRun*, std::vector<std::string>>> runs{
      {&contest.library,
       with_output(programs / "dazo-image-native-bench-host", (folder / ("library" + suffix)).string())},
      {&contest.program, with_output(programs / "dazo-image-native-cli", (folder / ("program" + suffix)).string())},
      {&contest.peer, peer},
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto& [result, args] = runs[(i + static_cast<std::size_t>(round)) % runs.size()];
    *result = run_child(args, folder);
  }
  return contest;
}

void report(benchmark::State& state, const Contest& total, const char* peer_name) {
  const double rounds = static_cast<double>(state.iterations());
  state.counters["library_s"] = total.library.seconds / rounds;
  state.counters["program_s"] = total.program.seconds / rounds;
  state.counters[std::string(peer_name) + "_s"] = total.peer.seconds / rounds;
  state.counters["library_ratio"] = total.library.seconds / total.peer.seconds;
  state.counters["program_ratio"] = total.program.seconds / total.peer.seconds;
  state.counters["library_peak_MB"] = total.library.peak_mb;
  state.counters["program_peak_MB"] = total.program.peak_mb;
  state.counters[std::string(peer_name) + "_peak_MB"] = total.peer.peak_mb;
  state.counters["library_mem_ratio"] = total.library.peak_mb / total.peer.peak_mb;
  state.counters["program_mem_ratio"] = total.program.peak_mb / total.peer.peak_mb;
  state.counters["source_MB"] = photo().megabytes;
}

// The README's first example on a camera-sized JPEG: a 1024-pixel-wide WebP, through the library
// and the program, against `vips resize` with the same scale and kernel and against vipsthumbnail.
void BM_ImageNativeCameraJpegToWebp(benchmark::State& state) {
  const Photo& source = photo();
  const std::filesystem::path folder = source.folder / "webp";
  std::filesystem::create_directories(folder);
  const std::string scale = std::to_string(static_cast<double>(kTargetWidth) / kPhotoWidth);
  const std::string peer_output = (folder / "vips.webp").string();
  const std::vector<std::string> peer{"vips", "resize", source.path, peer_output + kPeerSaveOptions, scale,
                                      "--kernel", "lanczos3"};
  Contest total;
  ChildRun thumbnails;
  int round = 0;
  for (auto _ : state) {
    const Contest one = run_contest({"resize", std::to_string(kTargetWidth), "0", "webp", std::to_string(kQuality)},
                                    folder, ".webp", peer, round++);
    const ChildRun thumbnail = run_child({"vipsthumbnail", source.path, "-s", std::to_string(kTargetWidth), "-o",
                                          (folder / "thumbnail.webp").string() + kPeerSaveOptions},
                                         folder);
    state.SetIterationTime(one.library.seconds);
    add_runs(total, one);
    thumbnails.seconds += thumbnail.seconds;
    thumbnails.peak_mb = std::max(thumbnails.peak_mb, thumbnail.peak_mb);
  }
  report(state, total, "vips_resize");
  state.counters["vipsthumbnail_s"] = thumbnails.seconds / static_cast<double>(state.iterations());
  state.counters["vipsthumbnail_peak_MB"] = thumbnails.peak_mb;
  state.counters["library_vs_thumbnail"] = total.library.seconds / thumbnails.seconds;
  state.counters["psnr_library_dB"] = psnr((folder / "library.webp").string(), peer_output);
  state.counters["psnr_program_dB"] = psnr((folder / "program.webp").string(), peer_output);
}
BENCHMARK(BM_ImageNativeCameraJpegToWebp)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// The other operations on the same 48-megapixel JPEG, each against the libvips program doing the
// same work: crop (`vips crop`), crop-resize (`vips crop` piped into `vips resize`; its peak memory
// is the larger of the two), convert (`vips copy`) and render-crop (`vips affine`, bicubic).
void BM_ImageNative48MpOperation(benchmark::State& state) {
  const Photo& source = photo();
  const std::filesystem::path folder = source.folder / ("operation-" + std::to_string(state.range(0)));
  std::filesystem::create_directories(folder);
  const std::string quality = std::to_string(kQuality);
  std::vector<std::string> ours;
  std::vector<std::string> peer;
  std::string suffix;
  std::string peer_output;
  switch (state.range(0)) {
    case 0:
      state.SetLabel("crop");
      suffix = ".jpg";
      peer_output = (folder / "vips.jpg").string();
      ours = {"crop", "1000", "1000", "4000", "3000", "jpg", quality};
      // The library's JPEG options, which make libjpeg hold the whole image for its second pass.
      peer = {"vips", "crop", source.path, peer_output + "[Q=80,strip,optimize_coding]", "1000", "1000", "4000", "3000"};
      break;
    case 1:
      state.SetLabel("crop-resize");
      suffix = ".webp";
      peer_output = (folder / "vips.webp").string();
      ours = {"crop-resize", "1000", "1000", "4000", "3000", "1024", "0", "webp", quality};
      peer = {"sh", "-c",
              "vips crop '" + source.path + "' .ppm 1000 1000 4000 3000 | vips resize stdin '" + peer_output +
                  kPeerSaveOptions + "' 0.256 --kernel lanczos3"};
      break;
    case 2:
      state.SetLabel("convert");
      suffix = ".webp";
      peer_output = (folder / "vips.webp").string();
      ours = {"convert", "webp", quality};
      peer = {"vips", "copy", source.path, peer_output + kPeerSaveOptions};
      break;
    default:
      state.SetLabel("render-crop");
      suffix = ".png";
      peer_output = (folder / "vips.png").string();
      ours = {"render-crop", "1600", "1200", "0.19", "-0.05", "0.05", "0.19", "-100", "-50", "png"};
      peer = {"vips", "affine", source.path, peer_output + "[strip]", "0.19 -0.05 0.05 0.19", "--odx", "-100",
              "--ody", "-50", "--oarea", "0 0 1600 1200", "--interpolate", "bicubic"};
      break;
  }
  Contest total;
  int round = 0;
  for (auto _ : state) {
    const Contest one = run_contest(ours, folder, suffix, peer, round++);
    state.SetIterationTime(one.library.seconds);
    add_runs(total, one);
  }
  report(state, total, "vips");
}
BENCHMARK(BM_ImageNative48MpOperation)->DenseRange(0, 3)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A camera-sized WebP source (the photo at quality 90) converted to a JPEG, against `vips copy`
// doing the same: libvips reads a WebP file whole before decoding it, mapped by its own loader and
// through the library's checked reads by ours.
void BM_ImageNativeCameraWebpSource(benchmark::State& state) {
  const std::string& source = webp_photo();
  const std::filesystem::path folder = photo().folder / "webp-source";
  std::filesystem::create_directories(folder);
  const std::string peer_output = (folder / "vips.jpg").string();
  const std::vector<std::string> peer{"vips", "copy", source, peer_output + "[Q=80,strip,optimize_coding]"};
  Contest total;
  int round = 0;
  for (auto _ : state) {
    const Contest one = run_contest({"convert", "jpg", std::to_string(kQuality)}, folder, ".jpg", peer, round++, source);
    state.SetIterationTime(one.library.seconds);
    add_runs(total, one);
  }
  report(state, total, "vips_copy");
  state.counters["webp_source_MB"] = static_cast<double>(std::filesystem::file_size(source)) / 1e6;
  state.counters["psnr_library_dB"] = psnr((folder / "library.jpg").string(), peer_output);
}
BENCHMARK(BM_ImageNativeCameraWebpSource)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
