// Writes a pair of input files for the benchmark, the same bytes for the same
// arguments on every machine:
//
//   generate_workload identical SIZE SEED A B       equal files of SIZE bytes
//   generate_workload identical-crlf SIZE SEED A B  the same with CR LF ends
//   generate_workload edited SIZE SEED A B RATE     b: RATE lines in 10,000
//                                                   changed, in small hunks
//   generate_workload rewrite LINES SEED A B        b: the middle 90% new
//   generate_workload repeated LINES SEED A B       mostly blank lines and
//                                                   braces, scattered edits
//   generate_workload mixed-ends SIZE SEED A B      equal texts, a with LF
//                                                   ends, b with CR LF
//   generate_workload alternating LINES SEED A B    a,b,a,b... against
//                                                   a,c,a,c...
//   generate_workload paragraphs LINES SEED A B     blank lines between
//                                                   paragraphs that all
//                                                   changed
//   generate_workload blocks LINES SEED A B         runs of 48 equal lines
//                                                   between unique ones,
//                                                   which all changed
//   generate_workload braces LINES SEED A B         40% blank, 20% "}",
//                                                   10% "{", the middle
//                                                   rewritten
//   generate_workload csv LINES SEED A B            rows of 300 characters;
//                                                   b: three rows changed
//                                                   in column 200
//   generate_workload logs LINES SEED A B           two logs of one run, a
//                                                   timestamp before every
//                                                   line, b's hours later
//                                                   and six lines changed
//
// Pairs built to defeat a search that walks every equal position (each
// file about LINES lines):
//
//   runs5, runs48     runs of 5 (48) equal lines, each followed by a line
//                     of its own, against that one line throughout
//   every6, every50   one line throughout, against the same with every
//                     6th (50th) line changed
//   pieces            5-line pieces of a 7-line cycle, at every phase in
//                     turn and each followed by "S", against the cycle
//   tmfib             the Thue-Morse bits, a line each, against the bits
//                     of the Fibonacci word
//   blanks            empty lines, against the same with every 3rd a "0"
//   random16          lines drawn at random from 16 values, both files
//   randombits        "0" or "1" at random, both files
//   collide           distinct lines of 16 printable characters that
//                     all share one value of the unkeyed line hash of
//                     earlier versions, against the same lines shuffled:
//                     a table that probes on that hash alone walks every
//                     earlier line for each new one
//   rarey             the line "x" throughout, a "y" at random 1 in 3000,
//                     both files
//   period6           a period of six lines, a random line changed at
//                     random 1 in 500, both files
//   staircase         runs of "x" growing by one line, each closed by a
//                     line of its own, against the same runs closed by
//                     other lines
//   bursts            "x" with a "y" every 1000th line, against the same
//                     with the "y" lines 500 later: checks that read far
//                     ahead in one file while the other grows line by
//                     line, against the near-tail index of the search
//   drift             "x" with a "y" every 1000th line, against the same
//                     with each gap one line longer than the last: the
//                     read-ahead of both files drifts apart
//   copies, shortcopies
//                     distinct lines, against lines of their own and then
//                     a's lines in pieces of a sixteenth of the lines
//                     (at most 60000; 999 for shortcopies), each piece
//                     followed by a line of its own: a check far back in a
//                     reads a whole piece of b ahead, and a then grows a
//                     line at a time against that read-ahead, which its
//                     new lines never start, against the search's index of
//                     ends near the tail
//   alternates        "b" and "a" in turn for a sixteenth of the lines (at
//                     most 60000), then "a" throughout, against lines of
//                     their own and then that first part again and again,
//                     each time followed by a line of its own: a grows by
//                     "a" lines against a read-ahead of "b a b a ...",
//                     where each new line ends and begins runs on half
//                     the read-ahead, against the end runs' following of
//                     the scanned file's lines
//   phases            a period of 17 lines throughout, against lines of
//                     their own for a sixteenth of the lines (at most
//                     60000), then pieces of 17 lines of that period, each
//                     starting one line later in the period than the last
//                     ended and followed by a line of its own: stretches
//                     of x's period recur all over the read-ahead, each
//                     followed by a line other than x's next, against the
//                     end runs kept over stretches of lines
//   swapped           two "x" lines and a line of its own, against the
//                     same with the lines of their own of neighbouring
//                     blocks swapped: windows that hold no run the other
//                     file lacks and are met nowhere, against the runs
//                     that rule windows out and the tables that enter
//                     positions only as far as asked
//   edge24            "x" with a line of its own every 24th line, against
//                     "x" with a "z" every 5th: at the default criterion one
//                     distinct window for every four lines, as many as
//                     the exact index's tables of windows hold before it
//                     turns to automata, so that it fills them and turns
//                     late
//   lengths           "x" with a "y" every 7th line, against "x" with a
//                     run of "y" lines every 70th, whose read-ahead keeps
//                     changing: many window lengths asked of the tables
//
// SIZE may end in K, M or G.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Random {
  uint64_t state;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  uint64_t Below(uint64_t n) { return Next() % n; }
};

const char* const kWords[] = {
    "int",    "return", "value",  "count", "line",  "file",   "buffer",
    "if",     "else",   "for",    "while", "const", "size_t", "char",
    "struct", "next",   "head",   "tail",  "=",     "+=",     "==",
    "(void)", "result", "error",  "text",  "0",     "1",      "nullptr",
    "{",      "}",      "static", "auto",  "std::", "begin",  "end",
    "offset", "length", "// the", "and",   "of",    "to",     "a"};

// A line of source-like text of 0 to about 90 characters.
std::string RandomLine(Random* random) {
  std::string line(random->Below(4) * 2, ' ');
  size_t words = 1 + random->Below(12);
  for (size_t i = 0; i < words; ++i) {
    if (i > 0)
      line += ' ';
    line += kWords[random->Below(sizeof kWords / sizeof kWords[0])];
  }
  // A number makes most lines unique, as in real files.
  line += " " + std::to_string(random->Below(1000000));
  return line;
}

std::string RepeatedLine(Random* random) {
  switch (random->Below(8)) {
    case 0:
    case 1:
    case 2:
      return "";
    case 3:
      return "}";
    case 4:
      return "  }";
    case 5:
      return "    break;";
    default:
      return RandomLine(random);
  }
}

// The unkeyed line hash of earlier versions, for a line of 16 bytes in
// two little-endian words: each word mixed in by a multiply and a shift,
// then an empty last word.
constexpr uint64_t kOldMultiplier = 0x9E3779B97F4A7C15ull;

// The inverse of the odd multiplier modulo 2^64, by Newton's iteration.
uint64_t InverseOf(uint64_t odd) {
  uint64_t inverse = odd;
  for (int i = 0; i < 6; ++i) {
    inverse *= 2 - odd * inverse;
  }
  return inverse;
}

// Undoes x ^= x >> 29.
uint64_t UndoShift29(uint64_t y) { return y ^ (y >> 29) ^ (y >> 58); }

// The state of the old hash after the first word of a 16-byte line.
uint64_t OldStateAfterFirstWord(uint64_t first) {
  uint64_t hash = (16 * kOldMultiplier ^ first) * kOldMultiplier;
  return hash ^ (hash >> 29);
}

uint32_t OldLineHash16(uint64_t first, uint64_t second) {
  uint64_t hash = (OldStateAfterFirstWord(first) ^ second) * kOldMultiplier;
  hash ^= hash >> 29;
  hash *= kOldMultiplier;
  hash ^= hash >> 32;
  return static_cast<uint32_t>(hash);
}

bool Printable(uint64_t word) {
  for (int i = 0; i < 8; ++i) {
    uint8_t byte = static_cast<uint8_t>(word >> (8 * i));
    if (byte < 0x21 || byte > 0x7e) {
      return false;
    }
  }
  return true;
}

// The "index"-th line of 16 printable characters whose old hash is
// "target": a first word made of the index, and a second word worked
// back from the hash's last steps, each invertible, for random upper
// halves of the final state until all its bytes are printable.
std::string CollidingLine(uint64_t index, uint32_t target, Random* random) {
  uint64_t first = 0;
  for (int i = 0; i < 8; ++i) {
    first |= uint64_t{static_cast<uint8_t>('0' + index % 64)} << (8 * i);
    index /= 64;
  }
  const uint64_t inverse = InverseOf(kOldMultiplier);
  const uint64_t state = OldStateAfterFirstWord(first);
  for (;;) {
    uint64_t end = (random->Next() & 0xFFFFFFFF00000000ull) | target;
    uint64_t before = (end ^ (end >> 32)) * inverse;
    uint64_t second = (UndoShift29(before) * inverse) ^ state;
    if (Printable(second)) {
      std::string line(16, ' ');
      memcpy(line.data(), &first, 8);
      memcpy(line.data() + 8, &second, 8);
      if (OldLineHash16(first, second) != target) {
        abort();
      }
      return line;
    }
  }
}

uint64_t ParseSize(const char* text) {
  char* end = nullptr;
  uint64_t value = strtoull(text, &end, 10);
  switch (*end) {
    case 'K':
      return value << 10;
    case 'M':
      return value << 20;
    case 'G':
      return value << 30;
  }
  return value;
}

class Output {
 public:
  Output(const char* path, bool crlf) : file_(fopen(path, "wb")), crlf_(crlf) {
    if (file_ == nullptr) {
      perror(path);
      exit(1);
    }
  }
  ~Output() {
    if (fclose(file_) != 0) {
      perror("close");
      exit(1);
    }
  }
  void Line(const std::string& text) {
    fwrite(text.data(), 1, text.size(), file_);
    fputs(crlf_ ? "\r\n" : "\n", file_);
    written_ += text.size() + (crlf_ ? 2 : 1);
  }
  uint64_t written() const { return written_; }

 private:
  FILE* file_;
  bool crlf_;
  uint64_t written_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: %s KIND SIZE SEED A B [RATE]\n", argv[0]);
    return 2;
  }
  std::string kind = argv[1];
  uint64_t size = ParseSize(argv[2]);
  Random random{0x9E3779B97F4A7C15ull ^ strtoull(argv[3], nullptr, 10)};
  Output a(argv[4], kind == "identical-crlf");
  Output b(argv[5], kind == "identical-crlf" || kind == "mixed-ends");

  if (kind == "identical" || kind == "identical-crlf" || kind == "mixed-ends") {
    while (a.written() < size) {
      std::string line = RandomLine(&random);
      a.Line(line);
      b.Line(line);
    }
  } else if (kind == "edited") {
    uint64_t rate = argc > 6 ? strtoull(argv[6], nullptr, 10) : 10;
    while (a.written() < size) {
      std::string line = RandomLine(&random);
      if (random.Below(10000) >= rate) {
        a.Line(line);
        b.Line(line);
        continue;
      }
      // A hunk: one to three lines changed, inserted or deleted.
      uint64_t n = 1 + random.Below(3);
      switch (random.Below(3)) {
        case 0:
          for (uint64_t i = 0; i < n; ++i) {
            a.Line(RandomLine(&random));
            b.Line(RandomLine(&random));
          }
          break;
        case 1:
          for (uint64_t i = 0; i < n; ++i)
            b.Line(RandomLine(&random));
          break;
        default:
          for (uint64_t i = 0; i < n; ++i)
            a.Line(RandomLine(&random));
          break;
      }
    }
  } else if (kind == "rewrite") {
    uint64_t keep = size / 20;
    for (uint64_t i = 0; i < size; ++i) {
      std::string line = RandomLine(&random);
      a.Line(line);
      b.Line(i < keep || i >= size - keep ? line : RandomLine(&random));
    }
  } else if (kind == "repeated") {
    for (uint64_t i = 0; i < size; ++i) {
      std::string line = RepeatedLine(&random);
      a.Line(line);
      if (random.Below(1000) == 0) {
        b.Line(RepeatedLine(&random));
      } else {
        b.Line(line);
      }
    }
  } else if (kind == "alternating") {
    for (uint64_t i = 0; i < size; ++i) {
      a.Line(i % 2 == 0 ? "a" : "b");
      b.Line(i % 2 == 0 ? "a" : "c");
    }
  } else if (kind == "paragraphs") {
    for (uint64_t i = 0; i < size / 2; ++i) {
      a.Line("");
      b.Line("");
      a.Line("para " + std::to_string(i) + " old text");
      b.Line("para " + std::to_string(i) + " new text");
    }
  } else if (kind == "blocks") {
    for (uint64_t i = 0; i < size / 49; ++i) {
      a.Line("unique " + std::to_string(i) + " in a");
      b.Line("unique " + std::to_string(i) + " in b");
      for (int k = 0; k < 48; ++k) {
        a.Line("the same line");
        b.Line("the same line");
      }
    }
  } else if (kind == "braces") {
    for (uint64_t i = 0; i < size; ++i) {
      uint64_t pick = random.Below(10);
      std::string line = pick < 4   ? ""
                         : pick < 6 ? "}"
                         : pick < 7 ? "{"
                                    : RandomLine(&random);
      a.Line(line);
      bool middle = i >= size / 4 && i < size - size / 4;
      b.Line(middle && pick >= 7 ? RandomLine(&random) : line);
    }
  } else if (kind == "csv") {
    for (uint64_t i = 0; i < size; ++i) {
      std::string row = std::to_string(i);
      while (row.size() < 300) {
        row += "," + std::to_string(random.Below(100000));
      }
      row.resize(300);
      a.Line(row);
      if (i == size / 4 || i == size / 2 || i == size - size / 4) {
        row[199] = row[199] == 'X' ? 'Y' : 'X';
      }
      b.Line(row);
    }
  } else if (kind == "logs") {
    // Milliseconds since midnight, the same steps in both logs.
    auto stamp = [](uint64_t ms) {
      char text[64];
      snprintf(text, sizeof text, "2026-12-22T%02u:%02u:%02u.%03u+01:00 ",
               static_cast<unsigned>(ms / 3600000 % 24),
               static_cast<unsigned>(ms / 60000 % 60),
               static_cast<unsigned>(ms / 1000 % 60),
               static_cast<unsigned>(ms % 1000));
      return std::string(text);
    };
    uint64_t at = 10 * 3600000ull;
    for (uint64_t i = 0; i < size; ++i) {
      at += random.Below(200);
      std::string message = RandomLine(&random);
      a.Line(stamp(at) + message);
      b.Line(stamp(at + 3 * 3600000ull + 17) + (i % (size / 6 + 1) == size / 12
                                                    ? message + " changed"
                                                    : message));
    }
  } else if (kind == "runs5" || kind == "runs48") {
    uint64_t run = kind == "runs5" ? 5 : 48;
    for (uint64_t i = 0; i < size; ++i) {
      a.Line(i % (run + 1) < run ? "x" : "distinct " + std::to_string(i));
      b.Line("x");
    }
  } else if (kind == "every6" || kind == "every50") {
    uint64_t period = kind == "every6" ? 6 : 50;
    for (uint64_t i = 0; i < size; ++i) {
      a.Line("x");
      b.Line(i % period == period - 1 ? "y" : "x");
    }
  } else if (kind == "pieces") {
    const char* const kCycle[] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6"};
    for (uint64_t i = 0; i < size / 6; ++i) {
      for (uint64_t k = 0; k < 5; ++k) {
        a.Line(kCycle[(i + k) % 7]);
      }
      a.Line("S");
    }
    for (uint64_t i = 0; i < size; ++i) {
      b.Line(kCycle[i % 7]);
    }
  } else if (kind == "tmfib") {
    // The Fibonacci word is the fixed point of 0 -> 01, 1 -> 0.
    std::string fibonacci = "0";
    while (fibonacci.size() < size) {
      std::string next;
      for (char bit : fibonacci) {
        next += bit == '0' ? "01" : "0";
      }
      fibonacci.swap(next);
    }
    for (uint64_t i = 0; i < size; ++i) {
      a.Line(__builtin_popcountll(i) % 2 == 0 ? "0" : "1");
      b.Line(std::string(1, fibonacci[i]));
    }
  } else if (kind == "blanks") {
    for (uint64_t i = 1; i <= size; ++i) {
      a.Line("");
      b.Line(i % 3 == 0 ? "0" : "");
    }
  } else if (kind == "random16" || kind == "randombits") {
    uint64_t values = kind == "random16" ? 16 : 2;
    for (uint64_t i = 0; i < size; ++i) {
      a.Line(std::to_string(random.Below(values)));
      b.Line(std::to_string(random.Below(values)));
    }
  } else if (kind == "collide") {
    std::vector<std::string> lines;
    for (uint64_t i = 0; i < size; ++i) {
      lines.push_back(CollidingLine(i, 0x5EED0001u, &random));
      a.Line(lines.back());
    }
    for (uint64_t i = lines.size(); i > 1; --i) {
      std::swap(lines[i - 1], lines[random.Below(i)]);
    }
    for (const std::string& line : lines) {
      b.Line(line);
    }
  } else if (kind == "staircase") {
    for (uint64_t run = 1, i = 0; i < size; ++run) {
      for (uint64_t k = 0; k < run && i < size; ++k, ++i) {
        a.Line("x");
        b.Line("x");
      }
      a.Line("a" + std::to_string(run));
      b.Line("b" + std::to_string(run));
      ++i;
    }
  } else if (kind == "edge24") {
    for (uint64_t i = 0; i < size; ++i) {
      a.Line(i % 24 == 23 ? "d" + std::to_string(i) : "x");
      b.Line(i % 5 == 4 ? "z" : "x");
    }
  } else if (kind == "swapped") {
    for (uint64_t i = 0; i < size; ++i) {
      const uint64_t block = i / 3;
      a.Line(i % 3 < 2 ? "x" : "d" + std::to_string(block));
      b.Line(i % 3 < 2 ? "x" : "d" + std::to_string(block ^ 1));
    }
  } else if (kind == "lengths") {
    for (uint64_t i = 0; i < size; ++i) {
      a.Line(i % 7 == 6 ? "y" : "x");
      b.Line(i % 70 < i / 70 % 9 ? "y" : "x");
    }
  } else if (kind == "bursts") {
    for (uint64_t i = 0; i < size; ++i) {
      a.Line(i % 1000 == 999 ? "y" : "x");
      b.Line(i % 1000 == 499 ? "y" : "x");
    }
  } else if (kind == "drift") {
    for (uint64_t i = 0; i < size; ++i) {
      a.Line(i % 1000 == 999 ? "y" : "x");
    }
    for (uint64_t i = 0, gap = 1000; i < size; gap += 1) {
      for (uint64_t k = 1; k < gap && i < size; ++k, ++i) {
        b.Line("x");
      }
      if (i < size) {
        b.Line("y");
        ++i;
      }
    }
  } else if (kind == "copies" || kind == "shortcopies") {
    const uint64_t piece =
        kind == "copies"
            ? std::max<uint64_t>(1, std::min<uint64_t>(size / 16, 60000))
            : 999;
    for (uint64_t i = 0; i < size; ++i) {
      a.Line("a" + std::to_string(i));
    }
    uint64_t i = 0;
    for (; i < piece && i < size; ++i) {
      b.Line("j" + std::to_string(i));
    }
    for (uint64_t from = 0; i < size; from += piece) {
      for (uint64_t k = 0; k < piece && i < size; ++k, ++i) {
        b.Line("a" + std::to_string(from + k));
      }
      if (i < size) {
        b.Line("k" + std::to_string(i));
        ++i;
      }
    }
  } else if (kind == "alternates") {
    const uint64_t piece =
        std::max<uint64_t>(2, std::min<uint64_t>(size / 16, 60000)) & ~1ull;
    for (uint64_t i = 0; i < size; ++i) {
      a.Line(i < piece && i % 2 == 0 ? "b" : "a");
    }
    uint64_t i = 0;
    for (; i < piece && i < size; ++i) {
      b.Line("j" + std::to_string(i));
    }
    while (i < size) {
      for (uint64_t k = 0; k < piece && i < size; ++k, ++i) {
        b.Line(k % 2 == 0 ? "b" : "a");
      }
      if (i < size) {
        b.Line("k" + std::to_string(i));
        ++i;
      }
    }
  } else if (kind == "phases") {
    constexpr uint64_t kPeriod = 17;
    const uint64_t piece =
        std::max<uint64_t>(2, std::min<uint64_t>(size / 16, 60000));
    for (uint64_t i = 0; i < size; ++i) {
      a.Line("q" + std::to_string(i % kPeriod));
    }
    uint64_t i = 0;
    for (; i < piece && i < size; ++i) {
      b.Line("j" + std::to_string(i));
    }
    uint64_t phase = 0;
    while (i < size) {
      for (uint64_t k = 0; k < kPeriod && i < size; ++k, ++i) {
        b.Line("q" + std::to_string((phase + k) % kPeriod));
      }
      phase = (phase + kPeriod + 1) % kPeriod;
      if (i < size) {
        b.Line("k" + std::to_string(i));
        ++i;
      }
    }
  } else if (kind == "rarey") {
    for (uint64_t i = 0; i < size; ++i) {
      a.Line(random.Below(3000) == 0 ? "y" : "x");
      b.Line(random.Below(3000) == 0 ? "y" : "x");
    }
  } else if (kind == "period6") {
    static const char* const kPeriod[] = {"p0", "p1", "p2", "p3", "p4", "p5"};
    for (uint64_t i = 0; i < size; ++i) {
      for (Output* file : {&a, &b}) {
        file->Line(random.Below(500) == 0
                       ? "changed " + std::to_string(random.Below(1000000))
                       : kPeriod[i % 6]);
      }
    }
  } else {
    fprintf(stderr, "unknown kind: %s\n", kind.c_str());
    return 2;
  }
  return 0;
}
