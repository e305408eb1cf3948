// The shared library loaded with dlopen, as a host loads it, its worker pool started, and
// unloaded. Where nothing of the library is left on the workers' threads (an open decodes its
// planes on them), the unload takes the library out of the process and stops and joins the
// workers first: it would hang on a worker that never stops, and leave threads behind in code that
// is gone. Where the workers keep per-thread state of the library (a flatten's planes), the
// system keeps the library loaded, and the workers are joined at exit. Either way a second load
// works, and the process exits with nothing left to hang on.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "editor/dazo_editor.h"

namespace {

struct Library {
  void* handle = nullptr;
  decltype(&dazo_editor_create) create = nullptr;
  decltype(&dazo_editor_put_pixels) put_pixels = nullptr;
  decltype(&dazo_editor_write_psd) write_psd = nullptr;
  decltype(&dazo_editor_open_psd) open_psd = nullptr;
  decltype(&dazo_editor_close) close = nullptr;
  decltype(&dazo_editor_free) free = nullptr;
  decltype(&dazo_editor_last_error) last_error = nullptr;
};

template <class Function>
void resolve(void* handle, const char* name, Function& out) {
  out = reinterpret_cast<Function>(dlsym(handle, name));
  ASSERT_NE(out, nullptr) << name;
}

// The threads of this process.
std::size_t thread_count() {
  std::size_t count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

// Saves a 3000 x 2000 photo-like layer, its composite flattened on the calling thread alone
// unless `save_on_workers`, and opens the bytes again, decoding them on the workers. Returns
// what failed, empty when all went well.
std::string save_and_open(const Library& lib, bool save_on_workers) {
  constexpr int kWidth = 3000, kHeight = 2000;
  DazoEditor* editor = lib.create(kWidth, kHeight);
  if (editor == nullptr) return lib.last_error();
  std::vector<std::uint8_t> rgba(std::size_t(kWidth) * kHeight * 4);
  std::uint32_t noise = 7;
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    rgba[i] = (i % 4 == 3) ? 255 : std::uint8_t(noise >> 24);
  }
  std::string failure;
  std::size_t size = 0;
  std::uint8_t* bytes = nullptr;
  // Read at every call.
  if (!save_on_workers) setenv("KESTRO_RENDER_SINGLE_THREADED", "1", 1);
  if (lib.put_pixels(editor, R"({"op":"set_layer_pixels","layerId":"1","x":0,"y":0})", rgba.data(), kWidth,
                     kHeight, kWidth * 4) != 1 ||
      (bytes = lib.write_psd(editor, 0, &size)) == nullptr) {
    failure = lib.last_error();
  }
  unsetenv("KESTRO_RENDER_SINGLE_THREADED");
  if (bytes != nullptr) {
    if (DazoEditor* opened = lib.open_psd(bytes, size)) {
      lib.close(opened);
    } else {
      failure = lib.last_error();
    }
  }
  lib.free(bytes);
  lib.close(editor);
  return failure;
}

TEST(LibraryUnload, UnloadingJoinsTheWorkersAndAReloadStartsAgain) {
  // A sanitizer's runtime starts a thread of its own with the first thread of the program.
  std::thread([] {}).join();
  for (const bool save_on_workers : {false, false, true}) {
    SCOPED_TRACE(save_on_workers ? "saved on the workers" : "saved on the calling thread");
    const std::size_t threads_before = thread_count();
    Library lib;
    lib.handle = dlopen(DAZO_EDITOR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    resolve(lib.handle, "dazo_editor_create", lib.create);
    resolve(lib.handle, "dazo_editor_put_pixels", lib.put_pixels);
    resolve(lib.handle, "dazo_editor_write_psd", lib.write_psd);
    resolve(lib.handle, "dazo_editor_open_psd", lib.open_psd);
    resolve(lib.handle, "dazo_editor_close", lib.close);
    resolve(lib.handle, "dazo_editor_free", lib.free);
    resolve(lib.handle, "dazo_editor_last_error", lib.last_error);
    // On a thread of its own that ends before the unload, as a host's worker thread: what the
    // library keeps per thread goes with it, so nothing of this thread holds the library.
    std::string failure;
    std::thread host([&] { failure = save_and_open(lib, save_on_workers); });
    host.join();
    EXPECT_EQ(failure, "");
    ASSERT_EQ(dlclose(lib.handle), 0) << dlerror();
    void* still_loaded = dlopen(DAZO_EDITOR_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (still_loaded != nullptr) {
      EXPECT_TRUE(save_on_workers) << "the library stayed loaded";
      dlclose(still_loaded);
      continue;
    }
    // A joined thread leaves the process's list of threads a moment after the join returns.
    while (thread_count() > threads_before) std::this_thread::yield();
    EXPECT_EQ(thread_count(), threads_before);
  }
}

}  // namespace
