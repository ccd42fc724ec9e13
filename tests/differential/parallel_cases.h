// Runs seeded cases on every core: what the differential tests share.
#ifndef DUOTEXT_TESTS_DIFFERENTIAL_PARALLEL_CASES_H_
#define DUOTEXT_TESTS_DIFFERENTIAL_PARALLEL_CASES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace duotext {

// How one case went: "details" tell enough to see and rerun a failure.
struct CaseOutcome {
  bool passed = true;
  std::string details;
};

// The cases that failed: their seeds in order, and the details of the
// first few to fail.
struct CaseFailures {
  std::vector<uint64_t> seeds;
  std::vector<std::string> shown;
};

// Runs "run" on the seeds 1 to "count", as many at once as the machine
// has cores (two at least), and keeps the details of up to "shown"
// failures.
CaseFailures RunCasesInParallel(
    uint64_t count, std::size_t shown,
    const std::function<CaseOutcome(uint64_t seed)>& run);

}  // namespace duotext

#endif  // DUOTEXT_TESTS_DIFFERENTIAL_PARALLEL_CASES_H_
