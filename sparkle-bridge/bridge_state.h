// The bridge's process-wide state: the update status, the download counters and the last error text.
//
// The status and counters are sequentially consistent atomics, written on the main thread and read from
// any thread. The error text is kept under its own lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update_status.h"

extern std::atomic<std::int32_t> dazo_status;
extern std::atomic<std::uint64_t> dazo_downloaded;
extern std::atomic<std::uint64_t> dazo_total;

// Error text of an updater error or abort that carries no description.
inline constexpr std::string_view kUpdateFailedText = "更新失败，请重试";

void dazo_set_status(UpdateStatus status) noexcept;

// Stores `text` as the last error, then sets the status to failed.
void dazo_set_error(std::string_view text) noexcept;

// dazo_set_error with `description`, or with `fallback` when the description is empty.
void dazo_set_error_or(std::string_view description, std::string_view fallback) noexcept;

// Copies the last error text into `buffer`: at most size - 1 bytes and a terminating zero byte.
// Nothing when `buffer` is null or `size` is 0.
void dazo_copy_error(char* buffer, std::size_t size) noexcept;
