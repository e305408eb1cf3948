// Feeds arbitrary bytes to dazo_editor_dispatch on a small canvas, one command per line, and
// checks that the snapshot of whatever state results can still be written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/dazo_editor.h"

namespace {

constexpr int kMaxCommands = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DazoEditor* editor = dazo_editor_create(16, 12);
  if (editor == nullptr) std::abort();
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  for (int count = 0; count < kMaxCommands && start <= input.size(); ++count) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    const std::string command = input.substr(start, end - start);
    dazo_editor_dispatch(editor, command.c_str());
    start = end + 1;
  }
  // Every state a command can leave must stay readable by the host.
  char* snapshot = dazo_editor_snapshot(editor);
  if (snapshot == nullptr) std::abort();
  dazo_editor_free(snapshot);
  dazo_editor_close(editor);
  return 0;
}
