// The range of places the editor works in: where commands may name a position, and where a
// text that shows nothing may stand (in a document, in a file it writes and in a file it reads).
#pragma once

namespace kestro {

// The farthest a place lies from the canvas origin on either axis, in document pixels.
inline constexpr double kMaxCoordinate = 60000;

}  // namespace kestro
