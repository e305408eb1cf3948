// The one way the editor raises its own errors: a std::runtime_error carrying a sentence
// for the user.
#pragma once

#include <string>

namespace kestro {

[[noreturn]] void fail(const std::string& message);

}  // namespace kestro
