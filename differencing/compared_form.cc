#include "differencing/compared_form.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "support/case_folding.h"
#include "support/country.h"
#include "support/shown_name.h"

namespace duotext {
namespace {

IgnoreRules rules;
CharacterSet ruleSet = CharacterSet::Bytes;
std::vector<std::unique_ptr<RE2>> compiled;
bool formsDiffer = false;

// The parts of a text that the patterns leave, as [begin, end) offsets.
using Segments = std::vector<std::pair<std::size_t, std::size_t>>;
Segments keptSegments;
Segments removed;

// The stretches of "text" that no pattern matches, in "*kept". Each
// pattern's matches are found from the left, one after the other; a match
// of no bytes removes nothing and the search goes on a byte further, so
// that a pattern that matches everywhere still ends. What any pattern
// matches is left out, so patterns that overlap remove their union.
void KeepUnmatched(std::string_view text, Segments* kept) {
  kept->clear();
  removed.clear();
  const re2::StringPiece whole(text.data(), text.size());
  for (const std::unique_ptr<RE2>& pattern : compiled) {
    std::size_t at = 0;
    while (at <= text.size()) {
      re2::StringPiece match;
      if (!pattern->Match(whole, at, text.size(), RE2::UNANCHORED, &match, 1)) {
        break;
      }
      const std::size_t begin =
          static_cast<std::size_t>(match.data() - text.data());
      const std::size_t end = begin + match.size();
      if (end > begin) {
        removed.emplace_back(begin, end);
        at = end;
      } else {
        at = begin + 1;
      }
    }
  }
  std::sort(removed.begin(), removed.end());
  std::size_t from = 0;
  for (const auto& [begin, end] : removed) {
    if (begin > from) {
      kept->emplace_back(from, begin);
    }
    from = std::max(from, end);
  }
  if (from < text.size()) {
    kept->emplace_back(from, text.size());
  }
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Appends the UTF-8 form of "codePoint" to "*form".
void AppendUtf8(unsigned codePoint, std::string* form) {
  if (codePoint < 0x80) {
    *form += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    *form += static_cast<char>(0xC0 | codePoint >> 6);
    *form += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    *form += static_cast<char>(0xE0 | codePoint >> 12);
    *form += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    *form += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    *form += static_cast<char>(0xF0 | codePoint >> 18);
    *form += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
    *form += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    *form += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

bool SetIgnoreRules(const IgnoreRules& wanted, CharacterSet set,
                    std::string* refused, std::string* reason) {
  rules = IgnoreRules{};
  compiled.clear();
  formsDiffer = false;
  ruleSet = set;
  RE2::Options options;
  options.set_log_errors(false);
  if (set != CharacterSet::MultiByte) {
    options.set_encoding(RE2::Options::EncodingLatin1);
  }
  std::vector<std::unique_ptr<RE2>> patterns;
  for (const std::string& text : wanted.patterns) {
    auto pattern = std::make_unique<RE2>(text, options);
    if (!pattern->ok()) {
      *refused = text;
      *reason = pattern->error();
      return false;
    }
    patterns.push_back(std::move(pattern));
  }
  rules = wanted;
  compiled = std::move(patterns);
  formsDiffer =
      rules.caseless || rules.spaceRuns || rules.allSpace || !compiled.empty();
  return true;
}

const IgnoreRules& IgnoreRulesInForce() { return rules; }

bool FormsDiffer() { return formsDiffer; }

bool MakeComparedForm(std::string_view text, std::string* form,
                      std::vector<uint32_t>* origins) {
  form->clear();
  if (origins != nullptr) {
    origins->clear();
  }
  if (compiled.empty()) {
    keptSegments.assign(1, {0, text.size()});
  } else {
    KeepUnmatched(text, &keptSegments);
  }
  auto emit = [&](char c, std::size_t origin) {
    *form += c;
    if (origins != nullptr) {
      origins->push_back(static_cast<uint32_t>(origin));
    }
  };
  // A run of blanks under the space rule: one blank, written only when
  // something follows it.
  bool blankPending = false;
  std::size_t blankOrigin = 0;
  for (const auto& [begin, end] : keptSegments) {
    std::size_t at = begin;
    while (at < end) {
      const char c = text[at];
      if (Blank(c) && (rules.allSpace || rules.spaceRuns)) {
        if (!rules.allSpace && !blankPending) {
          blankPending = true;
          blankOrigin = at;
        }
        ++at;
        continue;
      }
      if (blankPending) {
        emit(' ', blankOrigin);
        blankPending = false;
      }
      if (!rules.caseless) {
        emit(c, at);
        ++at;
        continue;
      }
      if (ruleSet != CharacterSet::MultiByte) {
        emit(UpperChar(c), at);
        ++at;
        continue;
      }
      unsigned codePoint = 0;
      const std::size_t length =
          Utf8SequenceLength(text.substr(at, end - at), &codePoint);
      if (length == 0) {
        // ASCII, or a byte that is no part of valid UTF-8: a character of
        // its own.
        const unsigned byte = static_cast<unsigned char>(c);
        emit(byte < 0x80 ? static_cast<char>(FoldCase(byte)) : c, at);
        ++at;
        continue;
      }
      AppendUtf8(FoldCase(codePoint), form);
      if (origins != nullptr) {
        origins->resize(form->size(), static_cast<uint32_t>(at));
      }
      at += length;
    }
  }
  if (form->size() == text.size() &&
      std::memcmp(form->data(), text.data(), text.size()) == 0) {
    form->clear();
    return false;
  }
  return true;
}

std::string IgnoredRulesLine() {
  std::string line;
  auto add = [&line](std::string_view word) {
    line += line.empty() ? " Ignored = " : ", ";
    line += word;
  };
  if (rules.caseless) {
    add("CASE");
  }
  if (rules.spaceRuns) {
    add("SPACE");
  }
  if (rules.allSpace) {
    add("ALLSPACE");
  }
  for (const std::string& pattern : rules.patterns) {
    add("PATTERN \"" + ShownName(pattern) + "\"");
  }
  if (!line.empty()) {
    line += '.';
  }
  return line;
}

}  // namespace duotext
