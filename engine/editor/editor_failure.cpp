// Raising the editor's own errors.
#include "editor/editor_failure.h"

#include <stdexcept>

namespace kestro {

void fail(const std::string& message) { throw std::runtime_error(message); }

}  // namespace kestro
