// The executor of the built-in filters: the guards, the snapshot and the dispatch through the
// table of built-in filters.
#include "filters/builtin_filter_executor.h"

#include <stdexcept>

#include "filters/builtin_filter_table.h"

namespace kestro {

void execute_builtin_filter(const FilterRegistry& registry, const FilterInvocation& invocation,
                            PixelBuffer& target, const FilterProgress* progress) {
  if (target.format().depth != BitDepth::u8) {
    throw std::invalid_argument("Filter previews support UInt8 buffers only");
  }
  if (target.format().channels < 3 || target.empty()) return;
  const BuiltinFilter* filter = find_builtin_filter(invocation.filter_id);
  if (filter == nullptr) throw std::invalid_argument("Unknown catalogued filter identifier");
  const PixelBuffer snapshot = target;
  filter->run(registry, invocation, target, snapshot, progress);
}

}  // namespace kestro
