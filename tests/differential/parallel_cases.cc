/*
 * Worker threads draw seeds from one atomic counter and record failures under a mutex; all are
 * joined before the sort and return, which use the list without the lock.
 */
#include "tests/differential/parallel_cases.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace duotext {

CaseFailures RunCasesInParallel(
    uint64_t count, std::size_t shown,
    const std::function<CaseOutcome(uint64_t seed)>& run) {
  std::atomic<uint64_t> next{1};
  std::mutex mutex;
  CaseFailures failures;
  auto worker = [&] {
    // Each worker overshoots once: with count 3 and two threads, next ends at 6.
    for (uint64_t seed = next++; seed <= count; seed = next++) {
      CaseOutcome outcome = run(seed);
      if (!outcome.passed) {
        std::lock_guard<std::mutex> lock(mutex);
        failures.seeds.push_back(seed);
        if (failures.shown.size() < shown) {
          failures.shown.push_back(outcome.details);
        }
      }
    }
  };
  unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; t++) {
    pool.emplace_back(worker);
  }
  for (std::thread& t : pool) {
    t.join();
  }
  // Failures arrive in finishing order; shown keeps it, so shown[0] may not belong to seeds[0].
  std::sort(failures.seeds.begin(), failures.seeds.end());
  return failures;
}

}  // namespace duotext
