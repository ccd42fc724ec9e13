#include "differencing/end_runs.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace duotext {

int64_t LongestEndThatStartsPattern(const uint32_t* text,
                                    const uint32_t* pattern, int64_t count,
                                    std::vector<int32_t>* scratch) {
  if (count <= 0) {
    return 0;
  }
  // border[i]: the longest proper prefix of pattern[0, i] that is also
  // its suffix (the failure function of a prefix matcher).
  std::vector<int32_t>& border = *scratch;
  border.assign(static_cast<std::size_t>(count), 0);
  int32_t matched = 0;
  for (int64_t i = 1; i < count; ++i) {
    while (matched > 0 && pattern[i] != pattern[matched]) {
      matched = border[static_cast<std::size_t>(matched - 1)];
    }
    if (pattern[i] == pattern[matched]) {
      ++matched;
    }
    border[static_cast<std::size_t>(i)] = matched;
  }
  // The text is as long as the pattern prefix, so a full match can only
  // end at its last symbol.
  matched = 0;
  for (int64_t i = 0; i < count; ++i) {
    while (matched > 0 && text[i] != pattern[matched]) {
      matched = border[static_cast<std::size_t>(matched - 1)];
    }
    if (text[i] == pattern[matched]) {
      ++matched;
    }
  }
  return matched;
}

void BuildEndRuns(const uint32_t* x, int64_t xCount, const uint32_t* y,
                  int64_t base, int64_t yCount, EndRuns* runs,
                  std::vector<int32_t>* scratch) {
  const int64_t count = yCount - base;
  const int64_t length = std::min(count, xCount);
  runs->base = base;
  runs->count = count;
  runs->built = count;
  runs->leaves = 1;
  // Room for a quarter more ends: appending them costs O(log n) each, and
  // the build that follows a full tree O(n) once.
  while (runs->leaves < static_cast<std::size_t>(count + count / 4 + 16)) {
    runs->leaves *= 2;
  }
  runs->tree.assign(2 * runs->leaves, INT32_MAX);
  // Read backwards, x's end is a pattern P (P[i] = x[xCount - 1 - i]) and
  // y from its end a text T (T[j] = y[yCount - 1 - j]); the common prefix
  // of T from j with P is the run of y ending at yCount - 1 - j that
  // equals an end of x. All of them from the Z-array of P, in linear time.
  auto pattern = [&](int64_t i) { return x[xCount - 1 - i]; };
  auto text = [&](int64_t j) { return y[yCount - 1 - j]; };
  std::vector<int32_t>& z = *scratch;
  z.assign(static_cast<std::size_t>(std::max<int64_t>(length, 1)), 0);
  if (length > 0) {
    z[0] = static_cast<int32_t>(length);
  }
  for (int64_t i = 1, left = 0, right = 0; i < length; ++i) {
    int64_t k = i < right
                    ? std::min<int64_t>(z[static_cast<std::size_t>(i - left)],
                                        right - i)
                    : 0;
    while (i + k < length && pattern(i + k) == pattern(k)) {
      ++k;
    }
    if (i + k > right) {
      left = i;
      right = i + k;
    }
    z[static_cast<std::size_t>(i)] = static_cast<int32_t>(k);
  }
  for (int64_t j = 0, left = 0, right = 0; j < count; ++j) {
    int64_t k = j < right
                    ? std::min<int64_t>(z[static_cast<std::size_t>(j - left)],
                                        right - j)
                    : 0;
    if (j + k >= right) {
      while (j + k < count && k < length && text(j + k) == pattern(k)) {
        ++k;
      }
      left = j;
      right = j + k;
    }
    // The end yCount - 1 - j, at leaf count - 1 - j: its run's start.
    const int64_t end = yCount - 1 - j;
    runs->tree[runs->leaves + static_cast<std::size_t>(count - 1 - j)] =
        static_cast<int32_t>(end - k + 1);
  }
  for (std::size_t node = runs->leaves - 1; node >= 1; --node) {
    runs->tree[node] = std::min(runs->tree[2 * node], runs->tree[2 * node + 1]);
  }
}

void AppendEnd(EndRuns* runs, int64_t start) {
  std::size_t node = runs->leaves + static_cast<std::size_t>(runs->count);
  ++runs->count;
  runs->tree[node] = static_cast<int32_t>(start);
  for (node /= 2; node >= 1; node /= 2) {
    runs->tree[node] = std::min(runs->tree[2 * node], runs->tree[2 * node + 1]);
  }
}

namespace {

// The last leaf from "low" to "high" under "node" (leaves nodeLow to
// nodeHigh) whose start is at most "start", or -1.
int64_t LastLeafAtMost(const EndRuns& runs, std::size_t node, int64_t nodeLow,
                       int64_t nodeHigh, int64_t low, int64_t high,
                       int32_t start) {
  if (nodeHigh < low || nodeLow > high || runs.tree[node] > start) {
    return -1;
  }
  if (nodeLow == nodeHigh) {
    return nodeLow;
  }
  const int64_t middle = nodeLow + (nodeHigh - nodeLow) / 2;
  int64_t found = LastLeafAtMost(runs, 2 * node + 1, middle + 1, nodeHigh, low,
                                 high, start);
  return found >= 0 ? found
                    : LastLeafAtMost(runs, 2 * node, nodeLow, middle, low, high,
                                     start);
}

}  // namespace

int64_t LongestEndAt(const EndRuns& runs, int64_t start, int64_t shortest,
                     int64_t longest) {
  if (shortest > longest) {
    return 0;
  }
  // The run ending at start + L - 1 must begin at start or before.
  const int64_t low = start + shortest - 1 - runs.base;
  const int64_t high = start + longest - 1 - runs.base;
  const int64_t leaf =
      LastLeafAtMost(runs, 1, 0, static_cast<int64_t>(runs.leaves) - 1, low,
                     high, static_cast<int32_t>(start));
  return leaf < 0 ? 0 : leaf + runs.base - start + 1;
}

}  // namespace duotext
