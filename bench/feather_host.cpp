// The host the feathered-shape benchmark starts for every figure: it loads a build of
// libdazo-editor-native by path (so that one run can time this build and others side by side,
// each on the same files), opens a file as a host does and runs one command on one layer.
//
//   dazo-feather-bench-host library.so file.psd layer-name open|move|crop|resize|tiny|turn
//
// open: the open alone. move: kMoves moves of the layer by (+3, +2), each to an absolute place
// from where the snapshot puts it. crop: the canvas cropped to its middle (a tenth off every
// side). resize: the canvas resized to half its size. tiny: resized to 1 x 1. turn: a free turn
// of 30 degrees. On standard output, one line:
//
//   open_s step_s... | x y width height | x y width height | base_kib peak_kib render_s render
//
// open_s is dazo_editor_open_psd, then the seconds of each command (one for a canvas command,
// kMoves for moves); the layer's place in the snapshot after the open and after the commands
// (zeros when it is gone); the resident size before the file is read and its peak before the
// render; the seconds of a render of the document at full size at the end (a host renders what
// it opened and edited) and a 64-bit FNV-1a digest (hexadecimal) of its bytes, so that builds
// can be told to render alike.
// Failures go to standard error with status 1.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/dazo_editor.h"

namespace {

constexpr int kMoves = 5;

struct Library {
  const char* (*last_error)();
  DazoEditor* (*open_psd)(const std::uint8_t*, std::size_t);
  char* (*snapshot)(DazoEditor*);
  int (*dispatch)(DazoEditor*, const char*);
  void (*close)(DazoEditor*);
  void (*release)(void*);
  std::uint8_t* (*render)(DazoEditor*, int, int*, int*, std::size_t*);
};

template <typename Function>
void bind(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (function == nullptr) {
    std::fprintf(stderr, "%s is missing: %s\n", name, dlerror());
    std::exit(1);
  }
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length);
  }
  return 0;
}

[[noreturn]] void fail(const Library& library, const char* what) {
  std::fprintf(stderr, "%s failed: %s\n", what, library.last_error());
  std::exit(1);
}

nlohmann::json snapshot(const Library& library, DazoEditor* editor) {
  char* text = library.snapshot(editor);
  if (text == nullptr) fail(library, "snapshot");
  nlohmann::json json = nlohmann::json::parse(text);
  library.release(text);
  return json;
}

// The layer's id and place; an empty id when no layer has the name.
struct Place {
  std::string id;
  long x = 0, y = 0, width = 0, height = 0;
};

Place place_of(const nlohmann::json& state, const std::string& name) {
  for (const nlohmann::json& layer : state["layers"]) {
    if (layer["name"] == name) {
      return {layer["id"].get<std::string>(), layer["x"].get<long>(), layer["y"].get<long>(),
              layer["width"].get<long>(), layer["height"].get<long>()};
    }
  }
  return {};
}

double timed(const Library& library, DazoEditor* editor, const nlohmann::json& command) {
  const std::string text = command.dump();
  const double start = now();
  if (library.dispatch(editor, text.c_str()) == 0) fail(library, text.c_str());
  return now() - start;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s library.so file.psd layer open|move|crop|resize|tiny|turn\n", argv[0]);
    return 2;
  }
  const std::string step = argv[4];
  void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  Library library{};
  bind(handle, "dazo_editor_last_error", library.last_error);
  bind(handle, "dazo_editor_open_psd", library.open_psd);
  bind(handle, "dazo_editor_snapshot", library.snapshot);
  bind(handle, "dazo_editor_dispatch", library.dispatch);
  bind(handle, "dazo_editor_close", library.close);
  bind(handle, "dazo_editor_free", library.release);
  bind(handle, "dazo_editor_render", library.render);

  const long base_kib = status_kib("VmRSS:");
  std::vector<std::uint8_t> bytes;
  {
    std::ifstream in(argv[2], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (bytes.empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  const double start = now();
  DazoEditor* editor = library.open_psd(bytes.data(), bytes.size());
  const double open_seconds = now() - start;
  if (editor == nullptr) fail(library, "open");
  bytes = {};

  const nlohmann::json opened = snapshot(library, editor);
  const Place before = place_of(opened, argv[3]);
  if (before.id.empty()) {
    std::fprintf(stderr, "no layer named %s\n", argv[3]);
    return 1;
  }
  const long width = opened["width"].get<long>();
  const long height = opened["height"].get<long>();
  std::vector<double> seconds;
  if (step == "move") {
    long x = before.x;
    long y = before.y;
    for (int i = 0; i < kMoves; ++i) {
      x += 3;
      y += 2;
      seconds.push_back(timed(library, editor, {{"op", "move_layer"}, {"layerId", before.id}, {"x", x}, {"y", y}}));
    }
  } else if (step == "crop") {
    seconds.push_back(timed(library, editor,
                            {{"op", "crop"}, {"x", width / 10}, {"y", height / 10}, {"width", width - 2 * (width / 10)},
                             {"height", height - 2 * (height / 10)}}));
  } else if (step == "resize") {
    seconds.push_back(timed(
        library, editor, {{"op", "resize"}, {"width", std::max(1L, width / 2)}, {"height", std::max(1L, height / 2)}}));
  } else if (step == "tiny") {
    seconds.push_back(timed(library, editor, {{"op", "resize"}, {"width", 1}, {"height", 1}}));
  } else if (step == "turn") {
    seconds.push_back(timed(library, editor, {{"op", "rotate"}, {"degrees", 30}}));
  } else if (step != "open") {
    std::fprintf(stderr, "unknown step %s\n", step.c_str());
    return 2;
  }
  const Place after = place_of(snapshot(library, editor), argv[3]);
  const long peak_kib = status_kib("VmHWM:");
  int render_width = 0;
  int render_height = 0;
  std::size_t length = 0;
  const double render_start = now();
  std::uint8_t* pixels = library.render(editor, 0, &render_width, &render_height, &length);
  const double render_seconds = now() - render_start;
  if (pixels == nullptr) fail(library, "render");
  std::uint64_t digest = 14695981039346656037ull;
  for (std::size_t i = 0; i < length; ++i) digest = (digest ^ pixels[i]) * 1099511628211ull;
  library.release(pixels);
  library.close(editor);

  std::printf("%.6f", open_seconds);
  for (const double s : seconds) std::printf(" %.6f", s);
  std::printf(" | %ld %ld %ld %ld | %ld %ld %ld %ld | %ld %ld %.6f %016llx\n", before.x, before.y, before.width,
              before.height, after.x, after.y, after.width, after.height, base_kib, peak_kib, render_seconds,
              static_cast<unsigned long long>(digest));
  return 0;
}
