// The exported C functions: each runs inside the guard that reports failures through the
// calling thread's error text.
#include "editor/dazo_editor.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "editor/command_protocol.h"
#include "editor/editor.h"
#include "editor/editor_failure.h"
#include "editor/last_error.h"
#include "editor/pixel_handover.h"
#include "editor/snapshot.h"

namespace kestro {
namespace {

constexpr int kAbiVersion = 5;

// The host's handle is the address of the editor, behind an opaque type.
Editor* editor_of(DazoEditor* handle) {
  // Callers use this inside guarded_call, which turns the failure into the error text and the
  // function's failure value.
  if (handle == nullptr) fail("编辑文档已关闭。");
  return reinterpret_cast<Editor*>(handle);
}

// release() gives up ownership without destroying the editor; from here the host owns it until it
// calls dazo_editor_close.
DazoEditor* handle_of(std::unique_ptr<Editor> editor) {
  return reinterpret_cast<DazoEditor*>(editor.release());
}

}  // namespace
}  // namespace kestro

using kestro::Editor;
using kestro::guarded_call;

int dazo_editor_abi_version(void) { return kestro::kAbiVersion; }

const char* dazo_editor_last_error(void) { return kestro::last_error_buffer(); }

DazoEditor* dazo_editor_create(int width, int height) {
  // The first argument is what the host receives when the body throws, so a null handle means
  // failure and the reason is in dazo_editor_last_error.
  return guarded_call<DazoEditor*>(
      nullptr, [&] { return kestro::handle_of(kestro::new_canvas_editor(width, height)); });
}

DazoEditor* dazo_editor_clone(DazoEditor* source) {
  return guarded_call<DazoEditor*>(nullptr, [&] {
    Editor& from = *kestro::editor_of(source);
    // Held for the whole copy, so that a thread holding the same mutex to change the source cannot
    // leave the clone with a mix of old and new state.
    std::lock_guard lock(from.mutex);
    return kestro::handle_of(kestro::clone_editor(from));
  });
}

// Ends the ownership handed out by handle_of. A null handle does nothing. No lock is taken, since
// the mutex dies with the editor, so the host must have no other call running on this handle.
void dazo_editor_close(DazoEditor* editor) { delete reinterpret_cast<Editor*>(editor); }

char* dazo_editor_snapshot(DazoEditor* handle) {
  return guarded_call<char*>(nullptr, [&] {
    Editor& editor = *kestro::editor_of(handle);
    std::lock_guard lock(editor.mutex);
    const std::string text = kestro::snapshot_text(editor);
    // Allocated with malloc because the host returns it through dazo_editor_free, which calls
    // free. The extra byte holds the terminating zero that the copy below includes: a text of 3
    // bytes takes 4.
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out == nullptr) throw std::bad_alloc();
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
  });
}

int dazo_editor_dispatch(DazoEditor* handle, const char* command_json) {
  return guarded_call<int>(0, [&] {
    // The editor's mutex is not taken at this level. The 1 below is reached only when the command
    // returns without throwing; otherwise the guard gives 0.
    kestro::dispatch_command(handle == nullptr ? nullptr : reinterpret_cast<Editor*>(handle),
                             command_json);
    return 1;
  });
}

int dazo_editor_put_pixels(DazoEditor* handle, const char* command_json, const uint8_t* rgba,
                           int width, int height, int stride) {
  return guarded_call<int>(0, [&] {
    kestro::put_pixels(reinterpret_cast<Editor*>(handle), command_json, rgba, width, height, stride);
    return 1;
  });
}

void dazo_editor_free(void* buffer) { std::free(buffer); }
