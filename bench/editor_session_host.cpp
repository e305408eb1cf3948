// A host that loads a build of libdazo-editor-native with dlopen and runs a scripted editing
// session through its C interface, timing each step, so that one program compares builds
// whose own benchmarks differ.
//
//   dazo-editor-session LIBRARY.so INPUT.psd STEP...
//
// The file is read into a buffer of the host's and opened (the first step, "open"); then each
// STEP runs in turn. A STEP is one argument, or "@FILE" for the steps of FILE, one a line
// (blank lines and lines starting with '#' skipped). A step may start with a label ending in
// ':' ("first_move: drag shape 3 0 1"); the default label is the step's first word.
//
//   cmd JSON             dazo_editor_dispatch
//   undo | redo          the undo and redo commands
//   pixels W H KIND JSON dazo_editor_put_pixels with a W x H image the host makes: KIND photo
//                        (opaque, varied) or text (dark strokes on transparency)
//   thumb LAYER SIZE [PATH]  dazo_editor_render_layer at SIZE (the RGBA bytes saved to PATH)
//   hit X Y              dazo_editor_hit_test
//   render [MAXSIDE [PATH]]  dazo_editor_render (0, the default: full size)
//   snapshot [PATH]      dazo_editor_snapshot (saved to PATH)
//   write psd|psb [PATH] dazo_editor_write_psd; the bytes are kept (and saved to PATH)
//   reopen               opens the bytes written last; the session goes on in that editor
//   verify               opens the bytes written last and closes them; the session stays
//   drag LAYER DX DY N [CAP]  N move_layer commands, each to an absolute place DX, DY further
//                        on from where the snapshot puts the layer; past CAP seconds the drag
//                        stops and its time is extrapolated from the moves made
//   each TYPE STEP       STEP for every layer whose snapshot type is TYPE ("any" for all),
//                        bottom to top, with {{id}} standing for the layer's id
//   mark                 starts the peak afresh from the resident size now (which it gives
//                        as "resident N KiB"), so that the next step's PEAK_KIB is its own
//   place LAYER          the layer's place in the snapshot, "X Y WIDTHxHEIGHT", remembered
//                        for {{x:NAME}} and {{y:NAME}}
//   sizes                the canvas, the largest layer and the count of layers in the
//                        snapshot: "canvas WxH largest WxH layers N"
//
// LAYER is a layer's name (in double quotes when it holds a space), or "id:N". In JSON, {{NAME}} stands for the id of the layer named
// NAME (looked up in a snapshot before the step is timed), {{x:NAME}} and {{y:NAME}} for the
// place a "place NAME" step gave last. A step that fails reports the library's last error and
// the session goes on; without an editor (the open or a reopen failed) the remaining steps are
// skipped.
//
// On standard output, tab-separated lines, flushed as they come:
//
//   library PATH abi N
//   step INDEX LABEL SECONDS PEAK_KIB ok|fail|skip TEXT RSS_BEFORE_KIB STEP_PEAK_KIB CPU_SECONDS
//   end BASE_KIB PEAK_KIB MAXRSS_KIB CPU_SECONDS
//
// SECONDS is the step's wall-clock time (CLOCK_MONOTONIC), PEAK_KIB the process's peak
// resident size after it; TEXT says what the step gave (a size, an id, a count) or why it
// failed. RSS_BEFORE_KIB is the resident size (VmRSS) before the step, STEP_PEAK_KIB the peak
// resident size while it ran (the kernel's peak is reset before each step through
// /proc/self/clear_refs; -1 where that cannot be done), CPU_SECONDS the user and system time
// of all the process's threads during the step (in the end line, of the whole process).
// BASE_KIB is the resident size before the file is read. Exit status: 0 when the session ran
// (whatever its steps gave), 2 for bad arguments, 1 when the library or the file cannot be
// loaded.
#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/dazo_editor.h"

namespace {

// The C interface, resolved from the loaded library
// =================================================

struct Library {
  decltype(&dazo_editor_abi_version) abi_version = nullptr;
  decltype(&dazo_editor_last_error) last_error = nullptr;
  decltype(&dazo_editor_open_psd) open_psd = nullptr;
  decltype(&dazo_editor_close) close = nullptr;
  decltype(&dazo_editor_snapshot) snapshot = nullptr;
  decltype(&dazo_editor_dispatch) dispatch = nullptr;
  decltype(&dazo_editor_put_pixels) put_pixels = nullptr;
  decltype(&dazo_editor_write_psd) write_psd = nullptr;
  decltype(&dazo_editor_render) render = nullptr;
  decltype(&dazo_editor_render_layer) render_layer = nullptr;
  decltype(&dazo_editor_hit_test) hit_test = nullptr;
  decltype(&dazo_editor_free) free = nullptr;
};

template <class Function>
bool resolve(void* handle, const char* name, Function& out) {
  out = reinterpret_cast<Function>(dlsym(handle, name));
  if (out == nullptr) std::fprintf(stderr, "%s: %s\n", name, dlerror());
  return out != nullptr;
}

bool load_library(const char* path, Library& lib) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return false;
  }
  return resolve(handle, "dazo_editor_abi_version", lib.abi_version) &&
         resolve(handle, "dazo_editor_last_error", lib.last_error) &&
         resolve(handle, "dazo_editor_open_psd", lib.open_psd) && resolve(handle, "dazo_editor_close", lib.close) &&
         resolve(handle, "dazo_editor_snapshot", lib.snapshot) &&
         resolve(handle, "dazo_editor_dispatch", lib.dispatch) &&
         resolve(handle, "dazo_editor_put_pixels", lib.put_pixels) &&
         resolve(handle, "dazo_editor_write_psd", lib.write_psd) &&
         resolve(handle, "dazo_editor_render", lib.render) &&
         resolve(handle, "dazo_editor_render_layer", lib.render_layer) &&
         resolve(handle, "dazo_editor_hit_test", lib.hit_test) && resolve(handle, "dazo_editor_free", lib.free);
}

// Clocks and memory
// =================

double now_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A field of /proc/self/status in KiB, 0 when absent.
long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length);
  }
  return 0;
}

// Resets the kernel's record of the process's peak resident size (VmHWM) to its present size,
// so that the peak read after a step is the step's own; false where the kernel does not allow it.
bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return bool(clear);
}

// User and system time of every thread of the process so far.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// What the process's memory and time were before a step, and the figures of the step.
class StepMeter {
 public:
  StepMeter() : rss_before_kib_(status_kib("VmRSS:")), peak_before_kib_(status_kib("VmHWM:")) {
    reset_ = reset_peak();
    cpu_before_ = cpu_seconds();
  }

  long rss_before_kib() const { return rss_before_kib_; }
  // The peak while the step ran, -1 when the kernel's peak could not be reset.
  long step_peak_kib() const { return reset_ ? status_kib("VmHWM:") : -1; }
  // The peak before the step or during it: the reset lowers the kernel's figure, so the peak
  // read before counts.
  long process_peak_kib() const { return std::max(peak_before_kib_, status_kib("VmHWM:")); }
  double cpu() const { return cpu_seconds() - cpu_before_; }

 private:
  long rss_before_kib_;
  long peak_before_kib_;
  bool reset_ = false;
  double cpu_before_ = 0;
};

// Steps
// =====

struct Step {
  std::string label;
  std::string text;  // the step without its label
};

std::string first_word(const std::string& text) { return text.substr(0, text.find(' ')); }

std::string after_words(const std::string& text, int words) {
  std::size_t at = 0;
  for (int i = 0; i < words && at != std::string::npos; ++i) {
    at = text.find(' ', at);
    if (at != std::string::npos) at = text.find_first_not_of(' ', at);
  }
  return at == std::string::npos ? std::string() : text.substr(at);
}

Step parse_step(const std::string& line) {
  const std::size_t begin = line.find_first_not_of(" \t");
  const std::size_t end = line.find_last_not_of(" \t\r");
  const std::string text = begin == std::string::npos ? std::string() : line.substr(begin, end - begin + 1);
  const std::string word = first_word(text);
  if (word.size() > 1 && word.back() == ':' && word.find('{') == std::string::npos) {
    return {word.substr(0, word.size() - 1), after_words(text, 1)};
  }
  return {word, text};
}

bool read_steps(const char* path, std::vector<Step>& steps) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos || line[begin] == '#') continue;
    steps.push_back(parse_step(line));
  }
  return true;
}

// An image the host hands over: "photo" opaque and varied, "text" dark strokes on
// transparency, as a host's rendering of a line of text.
std::vector<std::uint8_t> host_image(int width, int height, const std::string& kind) {
  std::vector<std::uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
      noise = noise * 1664525u + 1013904223u;
      if (kind == "text") {
        const bool ink = (x / 3) % 5 != 0 && (y * 10 / height) % 4 != 3 && ((x * 7 + y * 3) / 11) % 3 != 0;
        p[0] = p[1] = p[2] = 20;
        p[3] = ink ? 255 : 0;
      } else {
        p[0] = std::uint8_t(x * 255 / width + (noise >> 29));
        p[1] = std::uint8_t(y * 255 / height + (noise >> 28 & 7));
        p[2] = std::uint8_t((x ^ y) + (noise >> 24 & 15));
        p[3] = 255;
      }
    }
  }
  return rgba;
}

std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The session
// ===========

class Session {
 public:
  explicit Session(const Library& lib) : lib_(lib) {}
  ~Session() {
    lib_.close(editor_);
    lib_.free(written_);
  }

  // Opens `bytes` as the session's editor; false (with the error in `text`) when they do not
  // open, the current editor kept.
  bool open(const std::uint8_t* bytes, std::size_t size, double& seconds, std::string& text) {
    const double start = now_seconds();
    DazoEditor* editor = lib_.open_psd(bytes, size);
    seconds = now_seconds() - start;
    if (editor == nullptr) {
      text = lib_.last_error();
      return false;
    }
    lib_.close(editor_);
    editor_ = editor;
    return true;
  }

  bool has_editor() const { return editor_ != nullptr; }

  // Runs one step; its time in `seconds`, what it gave or why it failed in `text`.
  bool run(const std::string& step, double& seconds, std::string& text) {
    seconds = 0;
    const std::string kind = first_word(step);
    std::istringstream words(after_words(step, 1));
    if (kind == "cmd") return dispatch(after_words(step, 1), seconds, text);
    if (kind == "undo" || kind == "redo") return dispatch("{\"op\":\"" + kind + "\"}", seconds, text);
    if (kind == "pixels") {
      int width = 0, height = 0;
      std::string image_kind;
      words >> width >> height >> image_kind;
      std::string json = after_words(step, 4);
      if (width < 1 || height < 1 || !substitute_names(json, text)) return fail_usage(step, text);
      const std::vector<std::uint8_t> rgba = host_image(width, height, image_kind);
      return timed(seconds, text, [&] {
        return lib_.put_pixels(editor_, json.c_str(), rgba.data(), width, height, width * 4) == 1;
      });
    }
    if (kind == "thumb") {
      std::string layer, path;
      int size = 0;
      words >> std::quoted(layer) >> size >> path;
      std::string id;
      if (!layer_id(layer, id, text)) return false;
      int w = 0, h = 0;
      std::size_t length = 0;
      std::uint8_t* pixels = nullptr;
      const bool ok = timed(seconds, text, [&] {
        pixels = lib_.render_layer(editor_, id.c_str(), size, &w, &h, &length);
        return pixels != nullptr;
      });
      if (ok) text = std::to_string(w) + "x" + std::to_string(h);
      if (ok && !path.empty() && !save(path, pixels, length)) text = "cannot save " + path;
      lib_.free(pixels);
      return ok;
    }
    if (kind == "hit") {
      double x = 0, y = 0;
      words >> x >> y;
      std::uint64_t id = 0;
      timed(seconds, text, [&] {
        id = lib_.hit_test(editor_, x, y);
        return true;
      });
      text = "layer " + std::to_string(id);
      return true;
    }
    if (kind == "render") {
      int max_side = 0;
      std::string path;
      words >> max_side >> path;
      int w = 0, h = 0;
      std::size_t length = 0;
      std::uint8_t* pixels = nullptr;
      const bool ok = timed(seconds, text, [&] {
        pixels = lib_.render(editor_, max_side, &w, &h, &length);
        return pixels != nullptr;
      });
      if (ok) text = std::to_string(w) + "x" + std::to_string(h);
      if (ok && !path.empty() && !save(path, pixels, length)) text = "cannot save " + path;
      lib_.free(pixels);
      return ok;
    }
    if (kind == "snapshot") {
      std::string path;
      words >> path;
      std::string json;
      const bool ok = timed(seconds, text, [&] {
        char* snapshot = lib_.snapshot(editor_);
        if (snapshot != nullptr) json = snapshot;
        lib_.free(snapshot);
        return snapshot != nullptr;
      });
      if (!ok) return false;
      text = std::to_string(json.size()) + " bytes";
      if (!path.empty() && !(std::ofstream(path) << json)) {
        text = "cannot save " + path;
        return false;
      }
      return true;
    }
    if (kind == "write") {
      std::string format, path;
      words >> format >> path;
      if (format != "psd" && format != "psb") return fail_usage(step, text);
      // The bytes written before are let go first, as a host that has saved them.
      lib_.free(written_);
      written_ = nullptr;
      written_size_ = 0;
      const bool ok = timed(seconds, text, [&] {
        written_ = lib_.write_psd(editor_, format == "psb" ? 1 : 0, &written_size_);
        return written_ != nullptr;
      });
      if (!ok) return false;
      text = std::to_string(written_size_) + " bytes";
      if (!path.empty() && !save(path, written_, written_size_)) {
        text = "cannot save " + path;
        return false;
      }
      return true;
    }
    if (kind == "reopen" || kind == "verify") {
      if (written_ == nullptr) {
        text = "nothing written to open";
        return false;
      }
      if (kind == "reopen") return open(written_, written_size_, seconds, text);
      const double start = now_seconds();
      DazoEditor* editor = lib_.open_psd(written_, written_size_);
      seconds = now_seconds() - start;
      if (editor == nullptr) text = lib_.last_error();
      lib_.close(editor);
      return editor != nullptr;
    }
    if (kind == "mark") {
      // Linux: writing 5 to clear_refs sets the peak resident size (VmHWM) to the size now.
      std::ofstream("/proc/self/clear_refs") << "5";
      text = "resident " + std::to_string(status_kib("VmRSS:")) + " KiB";
      return true;
    }
    if (kind == "place") {
      std::string layer;
      words >> std::quoted(layer);
      const nlohmann::json entry = find_layer(layer);
      if (entry.is_null()) {
        text = "no layer " + layer;
        return false;
      }
      const std::string name = entry.value("name", std::string());
      places_[name] = {entry.value("x", 0L), entry.value("y", 0L)};
      text = std::to_string(entry.value("x", 0L)) + " " + std::to_string(entry.value("y", 0L)) + " " +
             std::to_string(entry.value("width", 0L)) + "x" + std::to_string(entry.value("height", 0L));
      return true;
    }
    if (kind == "sizes") return sizes(text);
    if (kind == "drag") return drag(words, seconds, text);
    if (kind == "each") return each(step, seconds, text);
    return fail_usage(step, text);
  }

 private:
  template <class Work>
  bool timed(double& seconds, std::string& text, Work&& work) {
    const double start = now_seconds();
    const bool ok = work();
    seconds = now_seconds() - start;
    if (!ok) text = lib_.last_error();
    return ok;
  }

  static bool save(const std::string& path, const std::uint8_t* bytes, std::size_t length) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes), std::streamsize(length));
    return bool(out);
  }

  static bool fail_usage(const std::string& step, std::string& text) {
    text = "cannot read the step: " + step;
    return false;
  }

  bool dispatch(std::string json, double& seconds, std::string& text) {
    if (!substitute_names(json, text)) return false;
    return timed(seconds, text, [&] { return lib_.dispatch(editor_, json.c_str()) == 1; });
  }

  // The layers of the snapshot, bottom to top; empty when there is none.
  nlohmann::json layers() {
    char* text = lib_.snapshot(editor_);
    if (text == nullptr) return nlohmann::json::array();
    nlohmann::json snapshot = nlohmann::json::parse(text, nullptr, false);
    lib_.free(text);
    if (!snapshot.is_object() || !snapshot.contains("layers")) return nlohmann::json::array();
    return snapshot["layers"];
  }

  // The snapshot's entry of LAYER (a name, or "id:N"); null when there is none.
  nlohmann::json find_layer(const std::string& layer) {
    const bool by_id = layer.rfind("id:", 0) == 0;
    for (const nlohmann::json& entry : layers()) {
      const std::string& key = by_id ? entry.value("id", std::string()) : entry.value("name", std::string());
      if (key == (by_id ? layer.substr(3) : layer)) return entry;
    }
    return nullptr;
  }

  bool layer_id(const std::string& layer, std::string& id, std::string& text) {
    const nlohmann::json entry = find_layer(layer);
    if (entry.is_null()) {
      text = "no layer " + layer;
      return false;
    }
    id = entry.value("id", std::string());
    return true;
  }

  // Replaces each {{NAME}} in `json` by the id of the layer named NAME, each {{x:NAME}} and
  // {{y:NAME}} by the place a "place NAME" step gave last.
  bool substitute_names(std::string& json, std::string& text) {
    for (std::size_t at = json.find("{{"); at != std::string::npos; at = json.find("{{", at)) {
      const std::size_t end = json.find("}}", at);
      if (end == std::string::npos) break;
      const std::string key = json.substr(at + 2, end - at - 2);
      std::string value;
      if (key.rfind("x:", 0) == 0 || key.rfind("y:", 0) == 0) {
        const auto place = places_.find(key.substr(2));
        if (place == places_.end()) {
          text = "no place of " + key.substr(2) + " taken";
          return false;
        }
        value = std::to_string(key[0] == 'x' ? place->second.first : place->second.second);
      } else if (!layer_id(key, value, text)) {
        return false;
      }
      json.replace(at, end + 2 - at, value);
      at += value.size();
    }
    return true;
  }

  // The canvas, the largest layer by area and the count of layers, from a snapshot.
  bool sizes(std::string& text) {
    char* raw = lib_.snapshot(editor_);
    if (raw == nullptr) {
      text = lib_.last_error();
      return false;
    }
    const nlohmann::json snapshot = nlohmann::json::parse(raw, nullptr, false);
    lib_.free(raw);
    if (!snapshot.is_object()) {
      text = "the snapshot is not a JSON object";
      return false;
    }
    long largest_width = 0, largest_height = 0;
    std::size_t count = 0;
    if (snapshot.contains("layers")) {
      for (const nlohmann::json& entry : snapshot["layers"]) {
        ++count;
        const long w = entry.value("width", 0L), h = entry.value("height", 0L);
        if (w * h > largest_width * largest_height) {
          largest_width = w;
          largest_height = h;
        }
      }
    }
    text = "canvas " + std::to_string(snapshot.value("width", 0L)) + "x" +
           std::to_string(snapshot.value("height", 0L)) + " largest " + std::to_string(largest_width) + "x" +
           std::to_string(largest_height) + " layers " + std::to_string(count);
    return true;
  }

  bool drag(std::istringstream& words, double& seconds, std::string& text) {
    std::string layer;
    long dx = 0, dy = 0, count = 0;
    double cap = 0;
    words >> std::quoted(layer) >> dx >> dy >> count >> cap;
    const nlohmann::json entry = find_layer(layer);
    if (entry.is_null() || count < 1) {
      text = "no layer " + layer;
      return false;
    }
    const std::string id = entry.value("id", std::string());
    const long x = entry.value("x", 0L), y = entry.value("y", 0L);
    const double start = now_seconds();
    long done = 0;
    while (done < count && (cap <= 0 || now_seconds() - start < cap)) {
      ++done;
      const std::string move = "{\"op\":\"move_layer\",\"layerId\":\"" + id + "\",\"x\":" +
                               std::to_string(x + done * dx) + ",\"y\":" + std::to_string(y + done * dy) + "}";
      if (lib_.dispatch(editor_, move.c_str()) != 1) {
        seconds = now_seconds() - start;
        text = "move " + std::to_string(done) + ": " + lib_.last_error();
        return false;
      }
    }
    seconds = now_seconds() - start;
    const nlohmann::json after = find_layer("id:" + id);
    text = "from " + std::to_string(x) + "," + std::to_string(y) + " to " +
           (after.is_null() ? std::string("?")
                            : std::to_string(after.value("x", 0L)) + "," + std::to_string(after.value("y", 0L)));
    if (done < count) {
      // Stopped by the cap: the time of all the moves, from those made.
      text += ", stopped after " + std::to_string(done) + " moves, time extrapolated";
      seconds *= double(count) / double(done);
    }
    return true;
  }

  bool each(const std::string& step, double& seconds, std::string& text) {
    const std::string type = first_word(after_words(step, 1));
    const std::string inner = after_words(step, 2);
    std::vector<std::string> ids;
    for (const nlohmann::json& entry : layers()) {
      if (type == "any" || entry.value("type", std::string()) == type) ids.push_back(entry.value("id", std::string()));
    }
    int failed = 0;
    std::string first_error;
    for (const std::string& id : ids) {
      std::string one = inner;
      for (std::size_t at = one.find("{{id}}"); at != std::string::npos; at = one.find("{{id}}", at)) {
        one.replace(at, 6, id);
      }
      double one_seconds = 0;
      std::string one_text;
      if (!run(one, one_seconds, one_text)) {
        if (failed++ == 0) first_error = "layer " + id + ": " + one_text;
      }
      seconds += one_seconds;
    }
    text = std::to_string(ids.size()) + " layers";
    if (failed > 0) text += ", " + std::to_string(failed) + " failed, first: " + first_error;
    return failed == 0;
  }

  const Library& lib_;
  DazoEditor* editor_ = nullptr;
  std::uint8_t* written_ = nullptr;  // the library's buffer of the bytes written last
  std::size_t written_size_ = 0;
  std::map<std::string, std::pair<long, long>> places_;  // by layer name, from "place" steps
};

// Tabs and line breaks in a reported text would break the line format.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// Reports a step; `peak_kib` is the process's peak so far, raised by the step's.
void report(std::size_t index, const std::string& label, double seconds, const StepMeter& meter,
            const char* status, const std::string& text, long& peak_kib) {
  const double cpu = meter.cpu();
  const long step_peak = meter.step_peak_kib();
  peak_kib = std::max(peak_kib, meter.process_peak_kib());
  std::printf("step\t%zu\t%s\t%.6f\t%ld\t%s\t%s\t%ld\t%ld\t%.6f\n", index, label.c_str(), seconds, peak_kib,
              status, one_line(text).c_str(), meter.rss_before_kib(), step_peak, cpu);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LIBRARY.so INPUT.psd [STEP | @STEPFILE]...\n", argv[0]);
    return 2;
  }
  std::vector<Step> steps;
  for (int i = 3; i < argc; ++i) {
    if (argv[i][0] == '@') {
      if (!read_steps(argv[i] + 1, steps)) return 2;
    } else {
      steps.push_back(parse_step(argv[i]));
    }
  }
  Library lib;
  if (!load_library(argv[1], lib)) return 1;
  std::printf("library\t%s\tabi\t%d\n", argv[1], lib.abi_version());
  const long base_kib = status_kib("VmRSS:");
  std::vector<std::uint8_t> input = read_file(argv[2]);
  if (input.empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  Session session(lib);
  long peak_kib = 0;
  {
    double seconds = 0;
    std::string text;
    const StepMeter meter;
    const bool ok = session.open(input.data(), input.size(), seconds, text);
    if (ok) text = std::to_string(input.size()) + " bytes";
    report(0, "open", seconds, meter, ok ? "ok" : "fail", text, peak_kib);
  }
  // The host keeps no copy of the file once it is open, as a host that read it to open it.
  std::vector<std::uint8_t>().swap(input);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const StepMeter meter;
    if (!session.has_editor()) {
      report(i + 1, steps[i].label, 0, meter, "skip", "no editor", peak_kib);
      continue;
    }
    double seconds = 0;
    std::string text;
    const bool ok = session.run(steps[i].text, seconds, text);
    report(i + 1, steps[i].label, seconds, meter, ok ? "ok" : "fail", text, peak_kib);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("end\t%ld\t%ld\t%ld\t%.6f\n", base_kib, std::max(peak_kib, status_kib("VmHWM:")), usage.ru_maxrss,
              cpu_seconds());
  return 0;
}
