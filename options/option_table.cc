#include "options/option_table.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "options/command_line.h"
#include "support/country.h"
#include "support/files.h"
#include "support/shown_name.h"

namespace duotext {

namespace {

// True when "name" names a directory other than the root, which a word of
// slashes alone would name.
bool NamesDirectory(const std::string& name) {
  struct stat status;
  return name.find_first_not_of('/') != std::string::npos &&
         stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string_view EntryName(const OptionEntry& entry) {
  return std::string_view(entry.name).substr(0, kOptionNameLength);
}

void SetText(OptionEntry* entry, std::string_view text) {
  entry->text = std::string(text);
}

// Where a value came from, for the wording of its error messages.
struct ValueSource {
  bool isOption;
  std::string_view value;  // as typed
};

[[noreturn]] void ValueError(std::string_view optionText,
                             std::string_view parameterText,
                             const OptionEntry& entry, ValueSource source) {
  std::string message;
  if (source.isOption) {
    message = std::string(optionText) + "/" + std::string(EntryName(entry)) +
              ":" + std::string(source.value);
  } else {
    message = std::string(parameterText) + std::string(source.value);
  }
  ParameterError(message);
}

void StoreFileName(OptionEntry* entry, ValueSource source) {
  std::string_view value = source.value;
  if (value == kStandardInputName) {
    SetText(entry, value);
    entry->valid = true;
    return;
  }
  // The name is kept as typed: the file system tells case apart.
  std::string name(value);
  if (value.find('.') == std::string_view::npos) {
    name += entry->text;
  }
  // A file name is kept whole, however long: a cut name could be that of
  // another file, and paths are often longer than other texts.
  // A directory is a folder, compared as a tree.
  entry->valid = FileExists(name) || NamesDirectory(name);
  entry->text = name;
  if (entry->valid) {
    return;
  }
  ValueError("File not known, option: ", "File not known, parameter: ", *entry,
             source);
}

// Stores "source" into "entry" as its kind says; a value that the kind
// does not accept ends the program with the matching message.
void StoreValue(OptionEntry* entry, ValueSource source) {
  std::string_view value = source.value;
  switch (entry->kind) {
    case OptionKind::OnOff:
      if (source.isOption && value.empty()) {
        SetText(entry, "ON");
        entry->valid = true;
        return;
      }
      SetText(entry, UpperString(value));
      entry->valid = entry->text == "ON" || entry->text == "OFF";
      if (!entry->valid) {
        ValueError("Illegal ON/OFF option: ", "Illegal ON/OFF parameter: ",
                   *entry, source);
      }
      return;
    case OptionKind::OptionalNumeric:
      if (source.isOption && value.empty()) {
        SetText(entry, "");
        entry->number = 0;
        entry->valid = true;
        return;
      }
      [[fallthrough]];
    case OptionKind::Numeric:
      SetText(entry, value);
      entry->valid = ConvertNumber(value, &entry->number);
      if (!entry->valid) {
        ValueError("Illegal numeric option: ", "Illegal numeric parameter: ",
                   *entry, source);
      }
      return;
    case OptionKind::Text:
      SetText(entry, value);
      entry->valid = true;
      return;
    case OptionKind::UpperText:
      SetText(entry, UpperString(value));
      entry->valid = true;
      return;
    case OptionKind::FileName:
      StoreFileName(entry, source);
      return;
    case OptionKind::WordText:
      // An empty one matches nothing, and so leaves nothing out.
      entry->texts.emplace_back(value);
      entry->text = std::string(value);
      entry->valid = true;
      return;
  }
  ParameterError("Illegal syntax, option: " + std::string(EntryName(*entry)));
}

// True when "piece", up to its next "/", starts with the name of an
// option of "options" (any prefix of one, or none at all, as the options
// are looked up), with or without a ":" and value.
bool StartsWithOption(std::string_view piece, const OptionEntry* options,
                      int16_t optionCount) {
  std::string_view name = piece.substr(0, piece.find_first_of(":/"));
  return name.empty() || FindOption(name, options, optionCount) != 0;
}

// True when "text" is a chain of options ("/M", "/L:2/X") each of which
// names an option of "options" by a prefix.
bool ReadsAsOptions(std::string_view text, const OptionEntry* options,
                    int16_t optionCount) {
  if (text.empty()) {
    return false;
  }
  while (!text.empty()) {
    if (text.front() != '/') {
      return false;
    }
    text.remove_prefix(1);
    const size_t colon = text.find_first_of(":/");
    std::string_view name = text.substr(0, colon);
    int16_t found = FindOption(name, options, optionCount);
    if (name.empty() || found == 0) {
      return false;
    }
    if (found > 0 && options[found - 1].kind == OptionKind::WordText &&
        colon != std::string_view::npos && text[colon] == ':') {
      return true;  // its value takes the rest of the word
    }
    size_t next = text.find('/');
    text =
        next == std::string_view::npos ? std::string_view() : text.substr(next);
  }
  return true;
}

// Where "word", which names no file, splits into an existing file and the
// options glued after it ("sub/new.txt/M", "./b.txt/L:2"): the position of
// the "/" that starts the options, the rightmost that works; npos when
// there is none.
size_t FileWithOptions(const std::string& word, const OptionEntry* options,
                       int16_t optionCount) {
  for (size_t slash = word.rfind('/'); slash != std::string::npos && slash > 0;
       slash = word.rfind('/', slash - 1)) {
    if (FileExists(word.substr(0, slash)) &&
        ReadsAsOptions(std::string_view(word).substr(slash), options,
                       optionCount)) {
      return slash;
    }
  }
  return std::string::npos;
}

// True when "word", which names no file, is shaped like a path rather than
// like options: "/" and then no option up to a further "/", or a piece
// before a "/" and then no option. Such a word is refused whole, as the
// file it was meant to name.
bool LooksLikePath(const std::string& word, const OptionEntry* options,
                   int16_t optionCount) {
  size_t slash = word.find('/');
  if (slash == std::string::npos) {
    return false;
  }
  std::string_view rest = std::string_view(word).substr(slash + 1);
  if (slash == 0 && rest.find('/') == std::string_view::npos) {
    return false;
  }
  return !StartsWithOption(rest, options, optionCount);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

}  // namespace

bool ConvertNumber(std::string_view text, int32_t* number) {
  *number = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = i < text.size() && text[i] == '$';
  if (hex) {
    ++i;
  }
  const uint64_t base = hex ? 16 : 10;
  const uint64_t largest = hex ? 0xFFFFFFFFu : 2147483647u;
  if (i == text.size()) {
    return false;
  }
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int digit = HexDigit(text[i]);
    if (digit < 0 || static_cast<uint64_t>(digit) >= base) {
      return false;
    }
    magnitude = magnitude * base + static_cast<uint64_t>(digit);
    if (magnitude > largest) {
      return false;
    }
  }
  // Unsigned arithmetic: a hexadecimal value may use all 32 bits, and its
  // negation wraps as the 32-bit value does.
  uint32_t bits = static_cast<uint32_t>(magnitude);
  if (negative) {
    bits = 0u - bits;
  }
  *number = static_cast<int32_t>(bits);
  return true;
}

int16_t FindOption(std::string_view name, const OptionEntry* options,
                   int16_t optionCount) {
  std::string wanted = UpperString(name);
  if (wanted.size() > kOptionNameLength) {
    return 0;
  }
  int16_t found = 0;
  for (int16_t i = 1; i <= optionCount; ++i) {
    if (EntryName(options[i - 1]).starts_with(wanted)) {
      // A whole-name match is not preferred: any second match makes the
      // name ambiguous.
      if (found != 0) {
        return -1;
      }
      found = i;
    }
  }
  return found;
}

void ParseOptions(std::string_view optionString, OptionEntry* options,
                  int16_t optionCount) {
  // A NUL byte, which no word can hold, ends the options of a word.
  constexpr std::string_view kPieceEnds("/\0", 2);
  std::string_view rest = optionString;
  for (size_t slash = rest.find('/'); slash != std::string_view::npos;
       slash = rest.find('/')) {
    rest.remove_prefix(slash + 1);
    size_t next = rest.find_first_of(kPieceEnds);
    std::string_view piece = rest.substr(0, next);
    rest =
        next == std::string_view::npos ? std::string_view() : rest.substr(next);

    size_t colon = piece.find(':');
    std::string_view name = piece.substr(0, colon);
    std::string_view value = colon == std::string_view::npos
                                 ? std::string_view()
                                 : piece.substr(colon + 1);
    if (name.empty()) {
      ParameterError(" Option must be specifyed: /");
    }
    int16_t found = FindOption(name, options, optionCount);
    if (found < 0) {
      ParameterError(" Option not unique:  /" + std::string(name));
    }
    if (found == 0) {
      ParameterError(" Option not found:  /" + std::string(name));
    }
    if (options[found - 1].kind == OptionKind::WordText &&
        colon != std::string_view::npos) {
      // Its value runs on over any "/" to the end of its word.
      std::string_view word(piece.data(), piece.size() + rest.size());
      size_t end = word.find('\0');
      value = word.substr(colon + 1, end == std::string_view::npos
                                         ? std::string_view::npos
                                         : end - colon - 1);
      rest =
          end == std::string_view::npos ? std::string_view() : word.substr(end);
    }
    StoreValue(&options[found - 1], {true, value});
  }
}

void ParseCommandLine(OptionEntry* parameters, int16_t parameterCount,
                      OptionEntry* options, int16_t optionCount,
                      const std::vector<SpelledOption>& spelled) {
  // The slash options of each word and the spelled options, in the order
  // of the line.
  struct Piece {
    std::string slashes;
    const SpelledOption* spelled;
  };
  std::vector<Piece> pieces;
  std::size_t nextSpelled = 0;
  // The first name that starts with "-", which may have been meant as an
  // option: a surplus word says so.
  std::string dashedName;
  auto tooManyParameters = [&](const std::string& surplus) {
    const std::string& dashed = dashedName.empty() ? surplus : dashedName;
    if (dashed.size() > 1 && dashed[0] == '-') {
      ParameterError(
          "Too many parameters",
          ShownName(dashed) + " names a file here, so it is no option");
    }
    ParameterError("Too many parameters");
  };
  auto takeSpelledBefore = [&](std::size_t word) {
    for (; nextSpelled < spelled.size() &&
           spelled[nextSpelled].beforeWord <= word;
         ++nextSpelled) {
      pieces.push_back({std::string(), &spelled[nextSpelled]});
    }
  };
  int positional = 0;
  int wordCount = CommandWordCount();
  for (int n = 1; n <= wordCount; ++n) {
    takeSpelledBefore(static_cast<std::size_t>(n - 1));
    std::string word = CommandWord(n);
    // Paths hold "/": a word that names an existing file as it stands is
    // never taken apart at one. Nor is one that names a directory, or a
    // missing file by a path, so that it is refused as the file it was
    // meant to be, not as options or as its first piece. Options glued
    // after a path are cut off at the rightmost "/" that leaves a file
    // before them.
    if (!FileExists(word) && !NamesDirectory(word)) {
      size_t glued = FileWithOptions(word, options, optionCount);
      if (glued == std::string::npos &&
          !LooksLikePath(word, options, optionCount)) {
        glued = word.find('/');
      }
      // Each word's options end with a NUL, so that a value that runs to
      // the end of its word knows where that is.
      if (glued == 0) {
        pieces.push_back({word, nullptr});
        continue;
      }
      if (glued != std::string::npos) {
        pieces.push_back({word.substr(glued), nullptr});
        word.erase(glued);
      }
    }
    ++positional;
    if (positional > parameterCount) {
      tooManyParameters(word);
    }
    if (word.size() > 1 && word[0] == '-' && dashedName.empty()) {
      dashedName = word;
    }
    StoreValue(&parameters[positional - 1], {false, word});
  }
  takeSpelledBefore(SIZE_MAX);
  for (const Piece& piece : pieces) {
    if (piece.spelled == nullptr) {
      ParseOptions(piece.slashes, options, optionCount);
      continue;
    }
    int16_t found = FindOption(piece.spelled->name, options, optionCount);
    if (found <= 0) {
      ParameterError("Illegal syntax, option: " + piece.spelled->name);
    }
    StoreValue(&options[found - 1], {true, piece.spelled->value});
  }
}

void ParameterError(std::string_view message) {
  ParameterError(message, std::string_view());
}

void ParameterError(std::string_view message, std::string_view hint) {
  // The message echoes words and values as they were given: shown
  // visibly, none can drive the terminal or add a line.
  std::string line = "Parameters: " + ShownName(message) + "\n";
  if (!hint.empty()) {
    line += std::string(hint) + "\n";
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::exit(2);
}

}  // namespace duotext
