// The executor of the built-in filters: the guards, the snapshot and the dispatch through the
// table of built-in filters.
#include "filters/builtin_filter_executor.h"

#include <stdexcept>

namespace kestro {

// Guards a built-in filter run, copies the pixels and hands both buffers to the table entry's arm;
// the whole-image form goes through the part form with a default FilterPart, so both keep the same
// checks.
void execute_builtin_filter(const FilterRegistry& registry, const FilterInvocation& invocation,
                            PixelBuffer& target, const FilterProgress* progress) {
  execute_builtin_filter_on_part(registry, invocation, target, FilterPart{}, progress);
}

void execute_builtin_filter_on_part(const FilterRegistry& registry, const FilterInvocation& invocation,
                                    PixelBuffer& target, const FilterPart& part, const FilterProgress* progress) {
  if (target.format().depth != BitDepth::u8) {
    throw std::invalid_argument("Filter previews support UInt8 buffers only");
  }
  if (target.format().channels < 3 || target.empty()) return;
  const BuiltinFilter* filter = find_builtin_filter(invocation.filter_id);
  if (filter == nullptr) throw std::invalid_argument("Unknown catalogued filter identifier");
  // Arms overwrite the target while still reading the old pixels, so they need this copy, which
  // lives until the arm returns.
  const PixelBuffer snapshot = target;
  filter->run({registry, invocation, snapshot, progress, part}, target);
}

}  // namespace kestro
