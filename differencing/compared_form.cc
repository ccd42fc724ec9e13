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

constinit thread_local bool formsDiffer = false;

namespace {

// The parts of a text that the patterns leave, as [begin, end) offsets.
using Segments = std::vector<std::pair<std::size_t, std::size_t>>;

// The rules in force are each thread's own, as its comparison is. What
// needs destroying when the thread ends is held in one record, so that a
// thread's first use registers one destructor with the C library rather
// than one for each (each registration searches the loaded objects).
struct HeldRules {
  IgnoreRules rules;
  std::vector<std::unique_ptr<RE2>> compiled;
  Segments keptSegments;
  Segments removed;
};
thread_local HeldRules held;
thread_local CharacterSet ruleSet = CharacterSet::Bytes;

// The stretches of "text" that no pattern matches, in "*kept". Each
// pattern's matches are found from the left, one after the other; a match
// of no bytes removes nothing and the search goes on a byte further, so
// that a pattern that matches everywhere still ends. What any pattern
// matches is left out, so patterns that overlap remove their union.
void KeepUnmatched(std::string_view text, Segments* kept) {
  kept->clear();
  held.removed.clear();
  const re2::StringPiece whole(text.data(), text.size());
  for (const std::unique_ptr<RE2>& pattern : held.compiled) {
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
        held.removed.emplace_back(begin, end);
        at = end;
      } else {
        at = begin + 1;
      }
    }
  }
  std::sort(held.removed.begin(), held.removed.end());
  std::size_t from = 0;
  for (const auto& [begin, end] : held.removed) {
    if (begin > from) {
      kept->emplace_back(from, begin);
    }
    from = std::max(from, end);
  }
  if (from < text.size()) {
    kept->emplace_back(from, text.size());
  }
}

// Fills the byte tables of BuildForm for the rules in force.
void ClassifyBytes();

}  // namespace

bool SetIgnoreRules(const IgnoreRules& wanted, CharacterSet set,
                    std::string* refused, std::string* reason) {
  held.rules = IgnoreRules{};
  held.compiled.clear();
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
  held.rules = wanted;
  held.compiled = std::move(patterns);
  formsDiffer = held.rules.caseless || held.rules.spaceRuns ||
                held.rules.allSpace || !held.compiled.empty();
  ClassifyBytes();
  return true;
}

const IgnoreRules& IgnoreRulesInForce() { return held.rules; }

bool IgnoresLines() { return held.rules.blankLines || !held.compiled.empty(); }

bool IsIgnoredLine(std::string_view text, std::string_view form) {
  if (!form.empty()) {
    return false;
  }
  if (held.rules.blankLines) {
    return true;
  }
  if (held.compiled.empty()) {
    return false;
  }
  // The form before the patterns: the white-space rules empty a line of
  // blanks and tabs alone, case folding empties nothing.
  if (held.rules.spaceRuns || held.rules.allSpace) {
    return text.find_first_not_of(" \t") != std::string_view::npos;
  }
  return !text.empty();
}

namespace {

// Writes the UTF-8 form of "codePoint" at "out"; returns the bytes.
std::size_t PutUtf8(unsigned codePoint, char* out) {
  if (codePoint < 0x80) {
    out[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<char>(0xC0 | codePoint >> 6);
    out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    out[0] = static_cast<char>(0xE0 | codePoint >> 12);
    out[1] = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | codePoint >> 18);
  out[1] = static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
  return 4;
}

// What the rules do to each byte value: kCopied bytes stand as they are;
// kBlank bytes are blanks and tabs under a space rule; kMapped bytes go
// through foldedByte (the ASCII capitals, and under a single-byte set
// every byte whose case the country's tables fold); kLead bytes start a
// UTF-8 character that simple case folding may change.
enum ByteClass : uint8_t { kCopied = 0, kBlank = 1, kMapped = 2, kLead = 3 };
thread_local ByteClass byteClass[256];
thread_local char foldedByte[256];

void ClassifyBytes() {
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    char folded = byte;
    if (held.rules.caseless) {
      folded = c < 0x80 || ruleSet != CharacterSet::MultiByte
                   ? LowerChar(UpperChar(byte))
                   : byte;
      if (c >= 'A' && c <= 'Z') {
        folded = static_cast<char>(c + ('a' - 'A'));
      }
    }
    foldedByte[c] = folded;
    byteClass[c] = folded != byte ? kMapped : kCopied;
    if (held.rules.caseless && c >= 0x80 &&
        ruleSet == CharacterSet::MultiByte) {
      byteClass[c] = kLead;
    }
    if ((held.rules.allSpace || held.rules.spaceRuns) &&
        (c == ' ' || c == '\t')) {
      byteClass[c] = kBlank;
    }
  }
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;

// The high bit of each byte of "word" that equals "value".
uint64_t BytesEqual(uint64_t word, uint8_t value) {
  const uint64_t y = word ^ (kOnes * value);
  return ~(((y & kLows) + kLows) | y | kLows);
}

// The high bit of each byte of "word" that the rules may turn into
// anything but itself, "previousBlank" telling whether the byte before it
// was a blank or a tab ("caseless", "blanks" and "allSpace" the rules in
// force, read once a line): under the space rules a tab, a blank or tab after
// another (and under ALLSPACE every one); under the case rule an ASCII
// capital and every byte above ASCII. A word without any is its own form.
[[gnu::always_inline]] inline uint64_t SpecialBytes(uint64_t word,
                                                    bool previousBlank,
                                                    bool caseless, bool blanks,
                                                    bool allSpace) {
  uint64_t special = 0;
  if (caseless) {
    const uint64_t t = word & kLows;
    const uint64_t fromA = t + kOnes * (0x80 - 'A');
    const uint64_t pastZ = t + kOnes * (0x80 - 'Z' - 1);
    special |= (fromA & ~pastZ & ~word & kHighs) | (word & kHighs);
  }
  if (blanks) {
    const uint64_t tabs = BytesEqual(word, '\t');
    const uint64_t spaces = BytesEqual(word, ' ') | tabs;
    special |= tabs | (spaces & (spaces << 8 | (previousBlank ? 0x80 : 0)));
    if (allSpace) {
      special |= spaces;
    }
  }
  return special;
}

// The form of the kept stretches of "text" into "form" (sized for the
// most it can take), and with "kOrigins" each byte's origin into
// "*origins". Returns the form's length. A run of blanks and tabs gives
// one blank under SPACE (none at the end) and nothing under ALLSPACE; the
// case rule folds ASCII capitals and single bytes through a table, other
// UTF-8 characters by simple case folding. Eight bytes that the rules
// leave alone are copied at once.
template <bool kOrigins>
std::size_t BuildForm(std::string_view text, const Segments& kept, char* form,
                      std::vector<uint32_t>* origins) {
  std::size_t length = 0;
  // The bytes written since the last note came from "origin" on, one each
  // ("stride" 1) or all from it (0).
  auto note = [&](std::size_t origin, std::size_t stride) {
    if constexpr (kOrigins) {
      while (origins->size() < length) {
        origins->push_back(static_cast<uint32_t>(origin));
        origin += stride;
      }
    } else {
      (void)origin;
      (void)stride;
    }
  };
  // The kept byte before: a blank or a tab under a space rule.
  bool previousBlank = false;
  const bool caseless = held.rules.caseless;
  const bool allSpace = held.rules.allSpace;
  const bool blanks = held.rules.spaceRuns || allSpace;
  for (const auto& [begin, end] : kept) {
    std::size_t at = begin;
    while (at < end) {
      if (at + 8 <= end) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        if (SpecialBytes(word, previousBlank, caseless, blanks, allSpace) ==
            0) {
          std::memcpy(form + length, text.data() + at, 8);
          length += 8;
          note(at, 1);
          const char last = text[at + 7];
          previousBlank = byteClass[static_cast<unsigned char>(last)] == kBlank;
          at += 8;
          continue;
        }
      }
      const unsigned char c = static_cast<unsigned char>(text[at]);
      const ByteClass kind = byteClass[c];
      if (kind == kBlank) {
        if (!allSpace && !previousBlank) {
          form[length++] = ' ';
          note(at, 0);
        }
        previousBlank = true;
        ++at;
        continue;
      }
      previousBlank = false;
      if (kind != kLead) {
        form[length++] = foldedByte[c];
        note(at, 0);
        ++at;
        continue;
      }
      unsigned codePoint = 0;
      const std::size_t bytes =
          Utf8SequenceLength(text.substr(at, end - at), &codePoint);
      if (bytes == 0) {
        // A byte that is no part of valid UTF-8: a character of its own.
        form[length++] = static_cast<char>(c);
        note(at, 0);
        ++at;
        continue;
      }
      length += PutUtf8(FoldCase(codePoint), form + length);
      note(at, 0);
      at += bytes;
    }
  }
  // The blank of a run at the end: none there.
  if (previousBlank && !allSpace) {
    --length;
    if constexpr (kOrigins) {
      origins->pop_back();
    }
  }
  return length;
}

}  // namespace

std::size_t MostFormBytes(std::size_t bytes) { return bytes + bytes / 2 + 4; }

std::size_t WriteComparedForm(std::string_view text, char* out) {
  if (held.compiled.empty()) {
    held.keptSegments.assign(1, {0, text.size()});
  } else {
    KeepUnmatched(text, &held.keptSegments);
  }
  const std::size_t length =
      BuildForm<false>(text, held.keptSegments, out, nullptr);
  if (length == text.size() &&
      std::memcmp(out, text.data(), text.size()) == 0) {
    return kSameForm;
  }
  return length;
}

bool MakeComparedForm(std::string_view text, std::string* form,
                      std::vector<uint32_t>* origins) {
  form->resize(MostFormBytes(text.size()));
  std::size_t length;
  if (origins != nullptr) {
    origins->clear();
    if (held.compiled.empty()) {
      held.keptSegments.assign(1, {0, text.size()});
    } else {
      KeepUnmatched(text, &held.keptSegments);
    }
    length = BuildForm<true>(text, held.keptSegments, form->data(), origins);
    if (length == text.size() &&
        std::memcmp(form->data(), text.data(), text.size()) == 0) {
      length = kSameForm;
    }
  } else {
    length = WriteComparedForm(text, form->data());
  }
  if (length == kSameForm) {
    form->clear();
    return false;
  }
  form->resize(length);
  return true;
}

std::string IgnoredRulesLine() {
  std::string line;
  auto add = [&line](std::string_view word) {
    line += line.empty() ? " Ignored = " : ", ";
    line += word;
  };
  if (held.rules.caseless) {
    add("CASE");
  }
  if (held.rules.spaceRuns) {
    add("SPACE");
  }
  if (held.rules.allSpace) {
    add("ALLSPACE");
  }
  if (held.rules.blankLines) {
    add("BLANKLINES");
  }
  for (const std::string& pattern : held.rules.patterns) {
    add("PATTERN \"" + ShownName(pattern) + "\"");
  }
  if (!line.empty()) {
    line += '.';
  }
  return line;
}

}  // namespace duotext
