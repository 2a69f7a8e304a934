// Running independent jobs on several processes. The engine keeps one memory per process and its
// operations are not reentrant, so parallel jobs run in worker processes forked from this one, each
// taking the next job as it becomes free; results come back in completion order.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace cli {

// Runs job(0) … job(count − 1) on `workers` processes (in this process when `workers` is 1) and calls
// done(index, result) here for each, as they complete. A job whose worker ends before answering is
// reported by lost(index).
void run_jobs(std::size_t count, unsigned workers, const std::function<std::string(std::size_t)>& job,
              const std::function<void(std::size_t, const std::string&)>& done,
              const std::function<void(std::size_t)>& lost);

}  // namespace cli
