// The update status codes the host polls through dazo_sparkle_status.
#pragma once

#include <cstdint>

enum class UpdateStatus : std::int32_t {
  idle = 0,
  checking = 1,
  downloading = 2,
  extracting = 3,
  ready_to_install = 4,
  up_to_date = 5,
  failed = 6,
  installing = 7,
  cancelled = 8,
};
