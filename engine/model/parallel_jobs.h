// Spreading independent jobs of one call (a read, a write, a blur) over the engine's worker
// pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "model/export.h"

namespace kestro KESTRO_API {

// The threads a fan-out over `jobs` jobs and about `work_bytes` bytes may use: `requested`,
// or with 0 the engine's worker count unless the work is too small to share; at most 16 and
// at most one a job; 1 when KESTRO_RENDER_SINGLE_THREADED is set.
std::size_t parallel_workers(std::size_t requested, std::size_t jobs, std::uint64_t work_bytes);

// Runs job(0) .. job(count - 1), each once, on at most `workers` threads of which the calling
// thread is one, the others idle workers of the engine's pool (engine_worker_pool), taking the
// jobs in index order; a job may call this again. Every job runs even when one fails;
// afterwards the failure of the lowest index is raised.
void run_parallel_jobs(std::size_t count, std::size_t workers,
                       const std::function<void(std::size_t)>& job);

}  // namespace kestro
