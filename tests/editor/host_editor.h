// An editor driven through the C interface as a host drives it: commands go to
// dazo_editor_dispatch as JSON text, and the test reads the state the handle stands for.
#pragma once

#include <span>
#include <string>

#include "editor/dazo_editor.h"
#include "editor/editor.h"
#include "model/layer.h"

namespace kestro::test {

class HostEditor {
 public:
  HostEditor(int width, int height) : handle_(dazo_editor_create(width, height)) {}
  ~HostEditor() { dazo_editor_close(handle_); }
  HostEditor(const HostEditor&) = delete;
  HostEditor& operator=(const HostEditor&) = delete;

  // Empty on success, else the error the C interface reports.
  std::string send(const std::string& command) {
    return dazo_editor_dispatch(handle_, command.c_str()) == 1 ? "" : dazo_editor_last_error();
  }

  Editor& editor() { return *reinterpret_cast<Editor*>(handle_); }
  Document& document() { return editor().current.document; }
  // The layer the canvas starts with.
  Layer& layer() { return *document().find_layer(1); }
  std::vector<std::uint8_t> bytes() {
    const std::span<const std::uint8_t> all = layer().pixels().const_bytes();
    return {all.begin(), all.end()};
  }
  // The pixel of the first layer at document (x, y) as RGBA; all zero outside it.
  EditColor at(int x, int y) {
    const Layer& l = layer();
    if (!l.bounds().contains(x, y)) return {0, 0, 0, 0};
    const std::uint8_t* p = l.pixels().pixel(x - l.bounds().x, y - l.bounds().y);
    return {p[0], p[1], p[2], l.pixels().format().channels >= 4 ? p[3] : std::uint8_t(255)};
  }

 private:
  DazoEditor* handle_;
};

}  // namespace kestro::test
