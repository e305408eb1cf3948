// The host the shape command benchmarks start once per measurement: it loads a build of
// libdazo-editor-native named on its command line (so that one program drives this build and
// earlier ones alike, through the C interface they share), opens a PSD file as a host does and
// times one kind of work on it:
//
//   dazo-shape-command-host LIBRARY FILE drag NAME DX DY MOVES
//       MOVES move_layer commands of the layer named NAME, each to an absolute place (DX, DY)
//       further on from where the snapshot puts it (a drag that runs past 15 s stops there, its
//       time extrapolated from the moves it made);
//   dazo-shape-command-host LIBRARY FILE command NAME COMMAND ROUNDS
//       COMMAND (JSON; "{id}" stands for NAME's layer id) sent ROUNDS times, an undo after each;
//   dazo-shape-command-host LIBRARY FILE dragcheck NAME DX DY MOVES
//       the drag as above (untimed), then one move to the same place in a second editor: the
//       number of bytes their renders differ by, in place of a time;
//   dazo-shape-command-host LIBRARY FILE thumbnails MAX_SIDE ROUNDS
//       a thumbnail (dazo_editor_render_layer) of every layer but the first, ROUNDS times over.
//
// On standard output, one line: "ok" and the milliseconds of each timed piece (the whole drag;
// each command; each round of thumbnails), then "|" and where NAME stands after the work (x y
// width height as the snapshot gives it, or "-"), so that the builds can be seen to end alike. On failure, one line
// "failed" and what failed, and exit status 1.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

struct Api {
  void* (*open_psd)(const std::uint8_t*, std::size_t) = nullptr;
  void (*close)(void*) = nullptr;
  int (*dispatch)(void*, const char*) = nullptr;
  char* (*snapshot)(void*) = nullptr;
  const char* (*last_error)() = nullptr;
  std::uint8_t* (*render_layer)(void*, const char*, int, int*, int*, std::size_t*) = nullptr;
  std::uint8_t* (*render)(void*, int, int*, int*, std::size_t*) = nullptr;
  void (*free)(void*) = nullptr;
};

template <typename F>
bool find(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

// A drag that has run this long stops, its time extrapolated from the moves it made.
constexpr double kCapMs = 15000;

[[noreturn]] void failed(const std::string& what) {
  std::printf("failed %s\n", what.c_str());
  std::exit(1);
}

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Placed {
  std::string id;
  std::string name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

std::vector<Placed> layers_of(const Api& api, void* editor) {
  char* text = api.snapshot(editor);
  if (text == nullptr) failed("snapshot");
  const nlohmann::json snapshot = nlohmann::json::parse(text);
  api.free(text);
  std::vector<Placed> out;
  for (const nlohmann::json& layer : snapshot.at("layers")) {
    out.push_back({layer.at("id").get<std::string>(), layer.at("name").get<std::string>(), layer.at("x").get<int>(),
                   layer.at("y").get<int>(), layer.at("width").get<int>(), layer.at("height").get<int>()});
  }
  return out;
}

const Placed* named(const std::vector<Placed>& layers, const std::string& name) {
  for (const Placed& layer : layers) {
    if (layer.name == name) return &layer;
  }
  return nullptr;
}

void dispatch(const Api& api, void* editor, const std::string& command) {
  if (api.dispatch(editor, command.c_str()) != 1) failed(command + ": " + api.last_error());
}

std::string replaced(std::string text, const std::string& id) {
  for (std::size_t at = text.find("{id}"); at != std::string::npos; at = text.find("{id}")) text.replace(at, 4, id);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) failed("usage");
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) failed(std::string("dlopen: ") + dlerror());
  Api api;
  if (!find(library, "dazo_editor_open_psd", api.open_psd) || !find(library, "dazo_editor_close", api.close) ||
      !find(library, "dazo_editor_dispatch", api.dispatch) || !find(library, "dazo_editor_snapshot", api.snapshot) ||
      !find(library, "dazo_editor_last_error", api.last_error) ||
      !find(library, "dazo_editor_render_layer", api.render_layer) || !find(library, "dazo_editor_render", api.render) ||
      !find(library, "dazo_editor_free", api.free)) {
    failed("symbols");
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  void* editor = api.open_psd(file.data(), file.size());
  if (editor == nullptr) failed(std::string("open: ") + api.last_error());
  const std::string mode = argv[3];
  std::vector<double> times;
  std::string name;
  if (mode == "drag" && argc == 8) {
    name = argv[4];
    const int dx = std::atoi(argv[5]);
    const int dy = std::atoi(argv[6]);
    const int moves = std::atoi(argv[7]);
    const std::vector<Placed> layers = layers_of(api, editor);
    const Placed* layer = named(layers, name);
    if (layer == nullptr) failed("no layer " + name);
    const Placed start = *layer;
    const double began = now_ms();
    int made = 0;
    while (made < moves && (made == 0 || now_ms() - began < kCapMs)) {
      ++made;
      dispatch(api, editor,
               R"({"op":"move_layer","layerId":")" + start.id + R"(","x":)" + std::to_string(start.x + made * dx) +
                   R"(,"y":)" + std::to_string(start.y + made * dy) + "}");
    }
    times.push_back((now_ms() - began) * moves / made);
  } else if (mode == "dragcheck" && argc == 8) {
    // The drag, then one move to the same place in a second editor: the renders' differing bytes.
    name = argv[4];
    const int dx = std::atoi(argv[5]);
    const int dy = std::atoi(argv[6]);
    const int moves = std::atoi(argv[7]);
    const Placed start = *named(layers_of(api, editor), name);
    for (int i = 1; i <= moves; ++i) {
      dispatch(api, editor,
               R"({"op":"move_layer","layerId":")" + start.id + R"(","x":)" + std::to_string(start.x + i * dx) +
                   R"(,"y":)" + std::to_string(start.y + i * dy) + "}");
    }
    void* once = api.open_psd(file.data(), file.size());
    if (once == nullptr) failed("second open");
    dispatch(api, once,
             R"({"op":"move_layer","layerId":")" + start.id + R"(","x":)" + std::to_string(start.x + moves * dx) +
                 R"(,"y":)" + std::to_string(start.y + moves * dy) + "}");
    const auto render = [&](void* which) {
      int width = 0;
      int height = 0;
      std::size_t length = 0;
      std::uint8_t* pixels = api.render(which, 0, &width, &height, &length);
      std::vector<std::uint8_t> out(pixels, pixels + length);
      api.free(pixels);
      return out;
    };
    const std::vector<std::uint8_t> a = render(editor);
    const std::vector<std::uint8_t> b = render(once);
    api.close(once);
    std::size_t differ = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) differ += a[i] != b[i];
    times.push_back(double(differ));
  } else if (mode == "command" && argc == 7) {
    name = argv[4];
    const std::vector<Placed> layers = layers_of(api, editor);
    const Placed* layer = named(layers, name);
    if (layer == nullptr) failed("no layer " + name);
    const std::string command = replaced(argv[5], layer->id);
    const int rounds = std::atoi(argv[6]);
    for (int i = 0; i < rounds; ++i) {
      const double began = now_ms();
      dispatch(api, editor, command);
      times.push_back(now_ms() - began);
      dispatch(api, editor, R"({"op":"undo"})");
    }
  } else if (mode == "thumbnails" && argc == 6) {
    const int max_side = std::atoi(argv[4]);
    const int rounds = std::atoi(argv[5]);
    const std::vector<Placed> layers = layers_of(api, editor);
    for (int i = 0; i < rounds; ++i) {
      const double began = now_ms();
      for (std::size_t k = 1; k < layers.size(); ++k) {
        int width = 0;
        int height = 0;
        std::size_t length = 0;
        std::uint8_t* pixels = api.render_layer(editor, layers[k].id.c_str(), max_side, &width, &height, &length);
        if (pixels == nullptr) failed("thumbnail of " + layers[k].name + ": " + api.last_error());
        api.free(pixels);
      }
      times.push_back(now_ms() - began);
    }
  } else {
    failed("usage");
  }
  std::printf("ok");
  for (const double t : times) std::printf(" %.3f", t);
  std::printf(" |");
  const Placed* end = name.empty() ? nullptr : named(layers_of(api, editor), name);
  if (end != nullptr) {
    std::printf(" %d %d %d %d", end->x, end->y, end->width, end->height);
  } else {
    std::printf(" -");
  }
  std::printf("\n");
  api.close(editor);
  return 0;
}
