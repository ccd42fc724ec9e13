// Compares two arbitrary inputs under arbitrary switches three ways: with
// the indexed search (its chains, its exact index from the first scan or
// from the first chain entry walked in vain) and
// the skipping of equal stretches (the default read buffer or a small
// one), with the step-by-step scan line by line and a
// small read buffer, and with the independent model of the report. All
// three must give the same report with its summary, and the first two the
// same flags and record count. The report is the designed one, a unified
// diff or the files side by side.
#include <fuzzer/FuzzedDataProvider.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/compare_text.h"
#include "testing/model.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& first,
                       const std::string& second) {
  std::fprintf(stderr, "comparison: %s\n--- one:\n%s\n--- other:\n%s\n", what,
               first.c_str(), second.c_str());
  std::abort();
}

}  // namespace

// Under a multi-byte set the caret lines take the widths a UTF-8 locale
// gives, as the model does.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  duotext::CompareSwitches fast;
  // Mostly the small criteria of real use; now and then one that wraps
  // the pair counter.
  fast.matchCriterion = provider.ConsumeBool()
                            ? provider.ConsumeIntegralInRange<int16_t>(1, 8)
                            : provider.ConsumeIntegralInRange<int16_t>(-3, 40);
  fast.markDifferences = provider.ConsumeBool();
  fast.stripTrailingBlanks = provider.ConsumeBool();
  // Equal stretches are passed over only as far as both read buffers
  // reach: small buffers put their edges inside the inputs.
  if (provider.ConsumeBool()) {
    fast.inputBufferBytes = provider.ConsumeIntegralInRange<size_t>(1, 5000);
  }
  // Window hashes that collide all the time must cost time only.
  fast.weakWindowHashes = provider.ConsumeBool();
  fast.exactIndex =
      provider.PickValueInArray({duotext::ExactIndexUse::kWhenChainsWaste,
                                 duotext::ExactIndexUse::kAtFirstWaste,
                                 duotext::ExactIndexUse::kAtFirstScan});
  fast.showHeapUse = provider.ConsumeBool();
  // Widths from one character to whole lines, bytes or UTF-8 characters.
  static const int kWidths[] = {140, 1, 5, 64, 65, 300, 0};
  fast.comparedWidth = kWidths[provider.ConsumeIntegralInRange<int>(0, 6)];
  fast.characterSet = provider.ConsumeBool() ? duotext::CharacterSet::MultiByte
                                             : duotext::CharacterSet::Bytes;
  fast.withSummary = true;
  // Rules that change compared forms, with patterns the model's regular
  // expressions read as RE2 does.
  if (provider.ConsumeIntegralInRange<int>(0, 3) == 0) {
    static const char* const kPatterns[] = {"", "a", "b+", "^ +", "[xy]", "z$"};
    fast.ignore.caseless = provider.ConsumeBool();
    fast.ignore.spaceRuns = provider.ConsumeBool();
    fast.ignore.allSpace = provider.ConsumeBool();
    fast.ignore.blankLines = provider.ConsumeBool();
    if (provider.ConsumeBool()) {
      fast.ignore.patterns.push_back(
          kPatterns[provider.ConsumeIntegralInRange<int>(0, 5)]);
    }
  }
  switch (provider.ConsumeIntegralInRange<int>(0, 2)) {
    case 1:
      fast.unified = provider.ConsumeIntegralInRange<int>(0, 5);
      break;
    case 2: {
      static const int kColumns[] = {20, 40, 80, 161};
      fast.beside = kColumns[provider.ConsumeIntegralInRange<int>(0, 3)];
      break;
    }
  }
  duotext::CompareSwitches slow = fast;
  slow.indexedSearch = false;
  slow.skipEqualStretches = false;
  slow.inputBufferBytes = provider.ConsumeIntegralInRange<size_t>(1, 300);
  std::string a = provider.ConsumeRandomLengthString(4096);
  std::string b = provider.ConsumeRemainingBytesAsString();

  duotext::CompareOutcome one = duotext::CompareTexts(a, b, fast);
  duotext::CompareOutcome other = duotext::CompareTexts(a, b, slow);
  if (one.report != other.report) {
    Fail("the two searches wrote different reports", one.report, other.report);
  }
  if (one.noDifferences != other.noDifferences ||
      one.longLineSeen != other.longLineSeen ||
      one.recordsTaken != other.recordsTaken ||
      one.heapRemaining != other.heapRemaining) {
    Fail("the two searches left different flags or records", one.report,
         other.report);
  }

  duotext::ModelOptions options;
  options.criterion = fast.matchCriterion;
  options.mark = fast.markDifferences;
  options.trailing = !fast.stripTrailingBlanks;
  options.xray = fast.showHeapUse;
  options.heapCapacity = fast.heapCapacity;
  options.width = fast.comparedWidth;
  options.utf8 = fast.characterSet == duotext::CharacterSet::MultiByte;
  options.unified = fast.unified;
  options.beside = fast.beside;
  options.ignoreCase = fast.ignore.caseless;
  options.ignoreSpace = fast.ignore.spaceRuns;
  options.ignoreAllSpace = fast.ignore.allSpace;
  options.ignoreBlankLines = fast.ignore.blankLines;
  options.patterns = fast.ignore.patterns;
  duotext::ModelResult model = duotext::RunModel(a, b, options);
  if (fast.unified >= 0 && !model.report.empty() &&
      model.report.compare(0, 7, "Binary ") != 0) {
    model.report = duotext::ModelUnifiedHeader("a", "", "b", "") + model.report;
  }
  if (model.exitStatus != 0 || model.report != one.report) {
    Fail("the program and the model differ", one.report, model.report);
  }
  return 0;
}
