// Cached entries kept most recent first, trimmed to a count and a size.
#pragma once

#include <cstddef>
#include <list>

namespace kestro::render_detail {

// Keeps the newest entry and those after it while they number at most `most_entries` and
// their bytes (bytes_of each, the newest's included) stay within `most_bytes`.
template <typename Entry, typename BytesOf>
void trim_recent_entries(std::list<Entry>& entries, std::size_t most_entries, std::size_t most_bytes,
                         BytesOf bytes_of) {
  std::size_t bytes = 0;
  std::size_t count = 0;
  for (auto it = entries.begin(); it != entries.end(); ++it, ++count) {
    bytes += bytes_of(*it);
    if (count != 0 && (bytes > most_bytes || count >= most_entries)) {
      entries.erase(it, entries.end());
      return;
    }
  }
}

}  // namespace kestro::render_detail
