#ifndef DUOTEXT_GIT_ASCII_CASE_H_
#define DUOTEXT_GIT_ASCII_CASE_H_

#include <cstddef>
#include <string_view>

namespace duotext {

// True when "a" and "b" are the same text but for the case of ASCII
// letters, as option names and git's configuration keys and words are
// read: whatever the locale.
inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) {
      return false;
    }
  }
  return true;
}

}  // namespace duotext

#endif  // DUOTEXT_GIT_ASCII_CASE_H_
