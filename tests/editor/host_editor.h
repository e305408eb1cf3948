// An editor driven through the C interface as a host drives it: commands go to
// dazo_editor_dispatch as JSON text, pixels to dazo_editor_put_pixels, and the test reads
// back what the host would (snapshot, renders, written files) or the state the handle
// stands for.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "editor/dazo_editor.h"
#include "editor/editor.h"
#include "editor/psd_documents.h"
#include "model/layer.h"

namespace kestro::test {

// RGBA8 pixels as the C interface hands them out, rows top to bottom.
struct HostImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  friend bool operator==(const HostImage&, const HostImage&) = default;
};

class HostEditor {
 public:
  HostEditor(int width, int height) : handle_(dazo_editor_create(width, height)) {}
  // The document of the PSD or PSB bytes; is_open() is false (and last_error() says why)
  // when they do not open.
  explicit HostEditor(std::span<const std::uint8_t> file)
      : handle_(dazo_editor_open_psd(file.data(), file.size())) {
    if (handle_ == nullptr) open_error_ = dazo_editor_last_error();
  }
  // A copy of the source's document by dazo_editor_clone, without its history; is_open() is
  // false when the call fails.
  static HostEditor clone(HostEditor& source) { return HostEditor(dazo_editor_clone(source.handle_)); }
  // The document of the bytes opened with a re-open budget of `budget` (the read's memory
  // budget and State::reopen_budget), which the C interface never sets; is_open() is false
  // (and open_error() says why) when they do not open.
  static HostEditor open_with_budget(std::span<const std::uint8_t> file, std::uint64_t budget) {
    try {
      return HostEditor(reinterpret_cast<DazoEditor*>(open_psd_editor(file.data(), file.size(), budget).release()));
    } catch (const std::exception& failure) {
      return HostEditor(nullptr, failure.what());
    }
  }
  ~HostEditor() { dazo_editor_close(handle_); }
  HostEditor(const HostEditor&) = delete;
  HostEditor& operator=(const HostEditor&) = delete;

  bool is_open() const { return handle_ != nullptr; }
  const std::string& open_error() const { return open_error_; }
  DazoEditor* handle() { return handle_; }

  // Empty on success, else the error the C interface reports.
  std::string send(const std::string& command) {
    return dazo_editor_dispatch(handle_, command.c_str()) == 1 ? "" : dazo_editor_last_error();
  }
  // The command with a tightly packed RGBA8 image of width x height; empty on success.
  std::string put(const std::string& command, std::span<const std::uint8_t> rgba, int width, int height) {
    return dazo_editor_put_pixels(handle_, command.c_str(), rgba.data(), width, height, width * 4) == 1
               ? ""
               : dazo_editor_last_error();
  }
  // The snapshot text; empty when the call fails.
  std::string snapshot() {
    char* text = dazo_editor_snapshot(handle_);
    if (text == nullptr) return "";
    std::string out(text);
    dazo_editor_free(text);
    return out;
  }
  // The document rendered at full size (max_side 0) or shrunk; no pixels when it fails.
  HostImage render(int max_side = 0) {
    HostImage image;
    std::size_t length = 0;
    std::uint8_t* bytes = dazo_editor_render(handle_, max_side, &image.width, &image.height, &length);
    if (bytes != nullptr) image.rgba.assign(bytes, bytes + length);
    dazo_editor_free(bytes);
    return image;
  }
  // The written PSD (or PSB) bytes; none when the call fails.
  std::vector<std::uint8_t> write_psd(bool psb = false) {
    std::size_t length = 0;
    std::uint8_t* bytes = dazo_editor_write_psd(handle_, psb ? 1 : 0, &length);
    std::vector<std::uint8_t> out;
    if (bytes != nullptr) out.assign(bytes, bytes + length);
    dazo_editor_free(bytes);
    return out;
  }
  // A preview of the command; empty on success, else the error.
  std::string preview(const std::string& command, int max_side) {
    int width = 0;
    int height = 0;
    std::size_t length = 0;
    std::uint8_t* bytes = dazo_editor_preview(handle_, command.c_str(), max_side, &width, &height, &length);
    if (bytes == nullptr) return dazo_editor_last_error();
    dazo_editor_free(bytes);
    return "";
  }

  Editor& editor() { return *reinterpret_cast<Editor*>(handle_); }
  Document& document() { return editor().current.document; }
  // The layer the canvas starts with.
  Layer& layer() { return *document().find_layer(1); }
  std::vector<std::uint8_t> bytes() {
    const std::span<const std::uint8_t> all = layer().pixels().const_bytes();
    return {all.begin(), all.end()};
  }
  // Leaves the layer without pixels, as a file may hold a text that shows nothing (no command
  // empties a text: the canvas commands carry its pixels whole).
  void empty_pixels(std::uint64_t id) {
    Layer& layer = *document().find_layer(id);
    layer.set_pixels(PixelBuffer(0, 0, layer.pixels().format()));
    layer.set_bounds({});
  }
  // The pixel of the first layer at document (x, y) as RGBA; all zero outside it.
  EditColor at(int x, int y) {
    const Layer& l = layer();
    if (!l.bounds().contains(x, y)) return {0, 0, 0, 0};
    const std::uint8_t* p = l.pixels().pixel(x - l.bounds().x, y - l.bounds().y);
    return {p[0], p[1], p[2], l.pixels().format().channels >= 4 ? p[3] : std::uint8_t(255)};
  }

 private:
  explicit HostEditor(DazoEditor* handle) : handle_(handle) {
    if (handle_ == nullptr) open_error_ = dazo_editor_last_error();
  }
  HostEditor(DazoEditor* handle, std::string error) : handle_(handle), open_error_(std::move(error)) {}

  DazoEditor* handle_;
  std::string open_error_;
};

}  // namespace kestro::test
