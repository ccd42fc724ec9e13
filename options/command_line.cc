/*
 * Keeps one process-wide list of words, which SetCommandWords replaces whole and the other
 * functions read.
 */
#include "options/command_line.h"

#include <utility>

namespace duotext {

namespace {

std::vector<std::string>& Words() {
  static std::vector<std::string> words;
  return words;
}

}  // namespace

void SetCommandWords(std::vector<std::string> words) {
  Words() = std::move(words);
}

int CommandWordCount() { return static_cast<int>(Words().size()); }

std::string CommandWord(int n) {
  if (n < 1 || n > CommandWordCount()) {
    return std::string();
  }
  // The check above leaves n at least 1, so the unsigned index cannot wrap.
  return Words()[static_cast<size_t>(n - 1)];
}

}  // namespace duotext
