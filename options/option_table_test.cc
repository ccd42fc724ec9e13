#include "options/option_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "options/command_line.h"
#include "options/program_tables.h"
#include "support/files.h"

namespace duotext {
namespace {

// One entry as "NAME=text", the number in parentheses for a Numeric entry,
// and "+" when the entry holds an accepted value.
// The values of an entry that keeps every one given show each followed
// by "|".
std::string Show(const OptionEntry& entry) {
  std::string text = entry.name + "=";
  if (entry.kind == OptionKind::WordText) {
    for (const std::string& value : entry.texts) {
      text += value + "|";
    }
  } else {
    text += entry.text;
  }
  if (entry.kind == OptionKind::Numeric ||
      (entry.kind == OptionKind::OptionalNumeric && entry.valid)) {
    text += "(" + std::to_string(entry.number) + ")";
  }
  return entry.valid ? text + "+" : text;
}

std::string Show(const OptionEntry* entries, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += (i == 0 ? "" : " ") + Show(entries[i]);
  }
  return text;
}

// The program's options that a parse touched: those holding an accepted
// value, and any other that no longer holds its default.
std::string ShowOptions(const ProgramTables& tables) {
  const ProgramTables defaults;
  std::string text;
  for (size_t i = 0; i < std::size(tables.optionTable); ++i) {
    const OptionEntry& entry = tables.optionTable[i];
    const OptionEntry& fresh = defaults.optionTable[i];
    if (entry.valid || entry.text != fresh.text ||
        entry.number != fresh.number) {
      text += (text.empty() ? "" : " ") + Show(entry);
    }
  }
  return text;
}

// How a parse that may end the program ended.
struct Outcome {
  int status;          // the exit status; -1 when the parse returned
  std::string output;  // what it wrote on standard error
};

// Runs "parse" in a child process, so that ParameterError can end it, and
// collects its exit status and standard error exactly.
template <typename Parse>
Outcome RunInChild(Parse parse) {
  int pipeEnds[2];
  EXPECT_EQ(0, pipe(pipeEnds));
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    dup2(pipeEnds[1], 2);
    parse();
    _exit(100);
  }
  close(pipeEnds[1]);
  Outcome outcome;
  char buffer[512];
  ssize_t got;
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
    outcome.output.append(buffer, static_cast<size_t>(got));
  }
  close(pipeEnds[0]);
  int waitStatus = 0;
  waitpid(child, &waitStatus, 0);
  outcome.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -2;
  if (outcome.status == 100) {
    outcome.status = -1;
  }
  return outcome;
}

// A scratch directory made the current one for the test, holding the files
// the command lines name.
class ParseTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/duotext_options_XXXXXX";
    dir_ = mkdtemp(pattern);
    ASSERT_EQ(0, chdir(dir_.c_str()));
    for (const char* name : {"a.txt", "b.txt", "Old.Txt", "noext", "report.TXT",
                             "dir/name.txt", "x.d/report"}) {
      std::string path(name);
      if (path.find('/') != std::string::npos) {
        mkdir(path.substr(0, path.find('/')).c_str(), 0755);
      }
      std::ofstream(path) << "line\n";
    }
    std::ofstream("locked.txt") << "line\n";
    chmod("locked.txt", 0444);
    std::ofstream("secret.txt") << "line\n";
    chmod("secret.txt", 0);
  }
  void TearDown() override {
    ASSERT_EQ(0, chdir("/"));
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Parses "words" against the program's tables in this process.
  static ProgramTables Parse(std::vector<std::string> words) {
    ProgramTables tables;
    SetCommandWords(std::move(words));
    ParseProgramCommandLine(&tables);
    return tables;
  }

  static Outcome ParseInChild(std::vector<std::string> words) {
    return RunInChild([&] { Parse(words); });
  }

  std::string dir_;
};

TEST(ProgramTablesTest, Defaults) {
  const ProgramTables tables;
  EXPECT_EQ("A= B=", Show(tables.parameterTable, 2));
  EXPECT_EQ(
      "LINES=(6) MARK=OFF TRAILING=OFF XRAY=OFF STATUS=OFF QUIET=OFF COLOR=OFF "
      "WIDTH=(140) UNIFIED= BESIDE= ALLTEXT=OFF HTML=OFF EXCLUDE= JOBS=(0) "
      "NEWFILE=OFF FOLLOW=OFF GITIGN=OFF REPORTEQ=OFF IGNORE=OFF PATTERN=",
      Show(tables.optionTable, 20));
  for (const OptionEntry& entry : tables.optionTable) {
    OptionKind kind = OptionKind::OnOff;
    if (entry.name == "LINES" || entry.name == "WIDTH" ||
        entry.name == "JOBS") {
      kind = OptionKind::Numeric;
    } else if (entry.name == "UNIFIED" || entry.name == "BESIDE") {
      kind = OptionKind::OptionalNumeric;
    } else if (entry.name == "EXCLUDE" || entry.name == "PATTERN") {
      kind = OptionKind::WordText;
    } else if (entry.name == "IGNORE") {
      kind = OptionKind::Text;
    }
    EXPECT_EQ(kind, entry.kind) << entry.name;
  }
}

// What ShowOptions gives for a parse that touched no option.
constexpr char kDefaults[] = "";

TEST_F(ParseTest, AcceptedCommandLines) {
  const std::string abs = dir_ + "/a.txt";
  const struct {
    std::vector<std::string> words;
    std::string parameters;
    std::string options;
  } kCases[] = {
      {{}, "A= B=", kDefaults},
      {{"a.txt"}, "A=a.txt+ B=", kDefaults},
      {{"a.txt", "b.txt", "/L:2", "/M"},
       "A=a.txt+ B=b.txt+",
       "LINES=2(2)+ MARK=ON+"},
      // Names keep their case; the empty default extension adds nothing.
      {{"Old.Txt", "noext"}, "A=Old.Txt+ B=noext+", kDefaults},
      {{"-", "b.txt"}, "A=-+ B=b.txt+", kDefaults},
      // Read-only and unreadable files pass: whether a file can be read
      // shows when it is opened.
      {{"locked.txt", "secret.txt"}, "A=locked.txt+ B=secret.txt+", kDefaults},
      // Options before, between and glued to the names.
      {{"/X", "a.txt/M", "/T:off", "b.txt"},
       "A=a.txt+ B=b.txt+",
       "MARK=ON+ TRAILING=OFF+ XRAY=ON+"},
      {{"/MARK/XRAY"}, "A= B=", "MARK=ON+ XRAY=ON+"},
      {{"/s/Q", "a.txt/c:off"},
       "A=a.txt+ B=",
       "STATUS=ON+ QUIET=ON+ COLOR=OFF+"},
      // A value ends at the next slash.
      {{"/X:ON/T"}, "A= B=", "TRAILING=ON+ XRAY=ON+"},
      {{"/mark:off", "/t:On"}, "A= B=", "MARK=OFF+ TRAILING=ON+"},
      // A later occurrence wins.
      {{"/L:3", "/L:9", "/M", "/M:OFF"}, "A= B=", "LINES=9(9)+ MARK=OFF+"},
      // Paths with slashes are file names when they name a file whole.
      {{abs, "dir/name.txt", "/M"},
       "A=" + abs + "+ B=dir/name.txt+",
       "MARK=ON+"},
      // Options glued after a path with slashes, cut off at the rightmost
      // "/" that leaves a file before them.
      {{"dir/name.txt/L:4", "./b.txt/M/X"},
       "A=dir/name.txt+ B=./b.txt+",
       "LINES=4(4)+ MARK=ON+ XRAY=ON+"},
      {{abs + "/m", "x.d/report/T:off/c"},
       "A=" + abs + "+ B=x.d/report+",
       "MARK=ON+ TRAILING=OFF+ COLOR=ON+"},
      // Numbers: hexadecimal, signs, leading blanks and zeros, the limits.
      {{"/L:$1F"}, "A= B=", "LINES=$1F(31)+"},
      {{"/l:-3"}, "A= B=", "LINES=-3(-3)+"},
      {{"/L:  +007"}, "A= B=", "LINES=  +007(7)+"},
      {{"/L:2147483647"}, "A= B=", "LINES=2147483647(2147483647)+"},
      {{"/L:-2147483647"}, "A= B=", "LINES=-2147483647(-2147483647)+"},
      {{"/L:$FFFFFFFF"}, "A= B=", "LINES=$FFFFFFFF(-1)+"},
      {{"/L:-$80000000"}, "A= B=", "LINES=-$80000000(-2147483648)+"},
      // A number that may be left out: without it the text is empty, and
      // a later occurrence without one drops an earlier number.
      {{"/U"}, "A= B=", "UNIFIED=(0)+"},
      {{"/u:5", "/B:$50"}, "A= B=", "UNIFIED=5(5)+ BESIDE=$50(80)+"},
      {{"/UNIFIED:0/BESIDE"}, "A= B=", "UNIFIED=0(0)+ BESIDE=(0)+"},
      {{"/U:7", "/U"}, "A= B=", "UNIFIED=(0)+"},
      {{"/H"}, "A= B=", "HTML=ON+"},
      {{"/html:off", "/HT"}, "A= B=", "HTML=ON+"},
      // A pattern runs to the end of its word, slashes and colons in it
      // included, and every one given counts.
      {{"/P:id=[0-9a-f]+"}, "A= B=", "PATTERN=id=[0-9a-f]+|+"},
      {{"/M/P:^/usr/lib:x/M", "/pat:b", "/I:case,Space"},
       "A= B=",
       "MARK=ON+ IGNORE=case,Space+ PATTERN=^/usr/lib:x/M|b|+"},
      {{"a.txt/P:x/y", "b.txt/M/P:z"},
       "A=a.txt+ B=b.txt+",
       "MARK=ON+ PATTERN=x/y|z|+"},
      {{"/I:CASE", "/I:off"}, "A= B=", "IGNORE=off+"},
  };
  for (const auto& c : kCases) {
    std::string line;
    for (const auto& w : c.words) {
      line += w + " ";
    }
    ProgramTables tables = Parse(c.words);
    EXPECT_EQ(c.parameters, Show(tables.parameterTable, 2)) << line;
    EXPECT_EQ(c.options, ShowOptions(tables)) << line;
  }
}

TEST_F(ParseTest, RefusedCommandLines) {
  const struct {
    std::vector<std::string> words;
    const char* message;
  } kCases[] = {
      {{"a.txt", "b.txt", "a.txt"}, "Too many parameters"},
      // The names are tested before any option, in order.
      {{"nosuch.txt", "b.txt", "/Q"}, "File not known, parameter: nosuch.txt"},
      {{"/Q", "a.txt", "NOSUCH"}, "File not known, parameter: NOSUCH"},
      {{"a.txt", "nosuch", "a.txt"}, "File not known, parameter: nosuch"},
      {{"A.TXT"}, "File not known, parameter: A.TXT"},
      // A missing file named by a path is refused by the whole word.
      {{"dir/missing.txt"}, "File not known, parameter: dir/missing.txt"},
      {{"a.txt", "./missing.txt"}, "File not known, parameter: ./missing.txt"},
      {{"/nosuch/missing.txt"},
       "File not known, parameter: /nosuch/missing.txt"},
      // A file with something after it that is no option is no file.
      {{"dir/name.txt/Z"}, "File not known, parameter: dir/name.txt/Z"},
      {{"a.txt/lx"}, "File not known, parameter: a.txt/lx"},
      {{"dir/sub/x.txt"}, "File not known, parameter: dir/sub/x.txt"},
      // Options glued to a missing name, a chain and a lone option keep
      // their meaning: the name goes first, then the options.
      {{"nosuch.txt/M"}, "File not known, parameter: nosuch.txt"},
      {{"nosuch.txt/L:3/X"}, "File not known, parameter: nosuch.txt"},
      {{"dir/m/x.txt"}, " Option not found:  /x.txt"},
      {{"nosuch/"}, "File not known, parameter: nosuch"},
      {{"a.txt/M/lx"}, " Option not found:  /lx"},
      {{"/M/Z"}, " Option not found:  /Z"},
      {{"/L:3/nosuch.txt"}, " Option not found:  /nosuch.txt"},
      {{"/x/missing.txt"}, " Option not found:  /missing.txt"},
      {{"/nosuch"}, " Option not found:  /nosuch"},
      {{"//missing.txt"}, " Option must be specifyed: /"},
      {{"/"}, " Option must be specifyed: /"},
      {{"//"}, " Option must be specifyed: /"},
      {{"/:5"}, " Option must be specifyed: /"},
      {{"a.txt/"}, " Option must be specifyed: /"},
      {{"/LINESX:3"}, " Option not found:  /LINESX"},
      {{"/lx"}, " Option not found:  /lx"},
      {{"/MARKMARKM"}, " Option not found:  /MARKMARKM"},
      {{"/MARK:YES"}, "Illegal ON/OFF option: /MARK:YES"},
      {{"/m:yes"}, "Illegal ON/OFF option: /MARK:yes"},
      {{"/COLOR:auto"}, "Illegal ON/OFF option: /COLOR:auto"},
      {{"/M:ON", "/M:XX"}, "Illegal ON/OFF option: /MARK:XX"},
      {{"/LINES"}, "Illegal numeric option: /LINES:"},
      {{"/L:12x"}, "Illegal numeric option: /LINES:12x"},
      {{"/L:3:4"}, "Illegal numeric option: /LINES:3:4"},
      {{"/L:2147483648"}, "Illegal numeric option: /LINES:2147483648"},
      {{"/L:-2147483648"}, "Illegal numeric option: /LINES:-2147483648"},
      {{"/L:$100000000"}, "Illegal numeric option: /LINES:$100000000"},
      {{"/L:7 "}, "Illegal numeric option: /LINES:7 "},
      {{"/L:- 7"}, "Illegal numeric option: /LINES:- 7"},
      {{"/L:$"}, "Illegal numeric option: /LINES:$"},
      {{"/L:-"}, "Illegal numeric option: /LINES:-"},
      {{"/L:$1G"}, "Illegal numeric option: /LINES:$1G"},
      {{"/U:x"}, "Illegal numeric option: /UNIFIED:x"},
      {{"/b:-"}, "Illegal numeric option: /BESIDE:-"},
      // What a message echoes is shown visibly: no word can drive the
      // terminal or add a line.
      {{"no\x1b]0;x\x07such\n.txt"},
       "File not known, parameter: no^[]0;x^Gsuch^J.txt"},
      {{"/L:2\r\x9b"}, "Illegal numeric option: /LINES:2^M\\x9b"},
      {{"/\x7f\x1b[2J"}, " Option not found:  /^?^[[2J"},
  };
  for (const auto& c : kCases) {
    std::string line;
    for (const auto& w : c.words) {
      line += w + " ";
    }
    Outcome outcome = ParseInChild(c.words);
    EXPECT_EQ(2, outcome.status) << line;
    EXPECT_EQ(std::string("Parameters: ") + c.message + "\n", outcome.output)
        << line;
  }
}

// No word and no value is cut, however long: a cut would drop options or
// change their values without a word.
TEST_F(ParseTest, LongCommandLinesAreReadWhole) {
  std::string offs;
  for (int i = 0; i < 27; ++i) {
    offs += "/MARK:OFF";
  }
  // 255 characters in one word, then an option beyond them.
  const std::string word255 = offs + "/M/M/M/M/M/M";
  ASSERT_EQ(255u, word255.size());
  const std::string zeros(300, '0');
  const struct {
    std::vector<std::string> words;
    std::string options;
  } kCases[] = {
      {{"a.txt", "b.txt", word255, "/QUIET"}, "MARK=ON+ QUIET=ON+"},
      {{word255, "/LINES:25"}, "LINES=25(25)+ MARK=ON+"},
      {{"a.txt/" + word255.substr(1) + "/X"}, "MARK=ON+ XRAY=ON+"},
      {{"/L:" + zeros + "7"}, "LINES=" + zeros + "7(7)+"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.options, ShowOptions(Parse(c.words))) << c.words.back();
  }
  Outcome outcome = ParseInChild({word255 + "/L:" + zeros + "x"});
  EXPECT_EQ(2, outcome.status);
  EXPECT_EQ("Parameters: Illegal numeric option: /LINES:" + zeros + "x\n",
            outcome.output);
}

TEST_F(ParseTest, ParametersOfEveryKind) {
  OptionEntry parameters[] = {
      {OptionKind::OnOff, false, "SW", 0, "OFF"},
      {OptionKind::Numeric, false, "N", 0, ""},
      {OptionKind::Text, false, "T", 0, ""},
      {OptionKind::UpperText, false, "U", 0, ""},
      {OptionKind::FileName, false, "F", 0, ".TXT"},
      {OptionKind::FileName, false, "G", 0, ".TXT"},
  };
  OptionEntry options[] = {
      {OptionKind::Text, false, "TEXT", 0, "x"},
      {OptionKind::UpperText, false, "UPPER", 0, ""},
      {OptionKind::FileName, false, "FILE", 0, ".TXT"},
  };
  SetCommandWords({"on", "$10", "Mixed", "Mixed", "report", "x.d/report",
                   "/TEXT:", "/U:abc", "/F:report"});
  ParseCommandLine(parameters, 6, options, 3);
  EXPECT_EQ("SW=ON+ N=$10(16)+ T=Mixed+ U=MIXED+ F=report.TXT+ G=x.d/report+",
            Show(parameters, 6));
  EXPECT_EQ("TEXT=+ UPPER=ABC+ FILE=report.TXT+", Show(options, 3));

  const struct {
    std::vector<std::string> words;
    const char* message;
  } kRefused[] = {
      {{"yes"}, "Illegal ON/OFF parameter: yes"},
      {{"off", "1x"}, "Illegal numeric parameter: 1x"},
      {{"off", "1", "t", "u", "REPORT"}, "File not known, parameter: REPORT"},
      {{"/F:nosuch"}, "File not known, option: /FILE:nosuch"},
  };
  for (const auto& c : kRefused) {
    Outcome outcome = RunInChild([&] {
      OptionEntry p[6] = {parameters[0], parameters[1], parameters[2],
                          parameters[3], parameters[4], parameters[5]};
      OptionEntry o[3] = {options[0], options[1], options[2]};
      p[4].text = ".TXT";
      o[2].text = ".TXT";
      SetCommandWords(c.words);
      ParseCommandLine(p, 6, o, 3);
    });
    EXPECT_EQ(2, outcome.status) << c.message;
    EXPECT_EQ(std::string("Parameters: ") + c.message + "\n", outcome.output);
  }
}

TEST_F(ParseTest, LongFileNamesAreKeptWhole) {
  // An existing file whose path is longer than other texts are kept, and a
  // second file whose path is exactly the first 255 characters of it: a
  // cut name would pick the wrong file.
  std::string deep = dir_ + "/" + std::string(200, 'd');
  ASSERT_EQ(0, mkdir(deep.c_str(), 0755));
  std::string longPath = deep + "/" + std::string(100, 'f') + ".txt";
  std::string cutPath = longPath.substr(0, 255);
  ASSERT_GT(cutPath.size(), deep.size() + 1);
  std::ofstream(longPath) << "line\n";
  std::ofstream(cutPath) << "line\n";

  EXPECT_EQ("A=" + longPath + "+ B=",
            Show(Parse({longPath}).parameterTable, 2));
  EXPECT_EQ("A=" + cutPath + "+ B=", Show(Parse({cutPath}).parameterTable, 2));
}

TEST_F(ParseTest, DirectoryIsAFolderNamedWhole) {
  // Taken apart at its slashes, an absolute directory name would be read
  // as unknown options: it is a folder, whole.
  std::string absolute = dir_ + "/dir";
  for (const std::string& word :
       {absolute, std::string("dir/"), absolute + "/", std::string("dir")}) {
    EXPECT_EQ("A=" + word + "+ B=a.txt+",
              Show(Parse({word, "a.txt"}).parameterTable, 2));
  }
}

TEST_F(ParseTest, PatternsRunToTheEndOfTheirWordAndAllCount) {
  ProgramTables tables = Parse({"a.txt", "/E:src/*.o", "/M/EXCL:*~", "/E:-x"});
  const OptionEntry& exclude = tables.optionTable[kOptionExclude];
  EXPECT_EQ((std::vector<std::string>{"src/*.o", "*~", "-x"}), exclude.texts);
  EXPECT_EQ("ON", tables.optionTable[kOptionMark].text);
  // Glued after a file name, and before another option of the same word.
  tables = Parse({"a.txt/M/E:a/b", "/E:c/L:3"});
  EXPECT_EQ((std::vector<std::string>{"a/b", "c/L:3"}),
            tables.optionTable[kOptionExclude].texts);
  EXPECT_EQ(6, tables.optionTable[kOptionLines].number);
  // An empty one is kept too: it matches nothing.
  tables = Parse({"a.txt", "/E:"});
  EXPECT_EQ((std::vector<std::string>{""}),
            tables.optionTable[kOptionExclude].texts);
}

TEST(ParseErrorTest, UnknownKind) {
  for (bool asOption : {false, true}) {
    Outcome outcome = RunInChild([&] {
      OptionEntry entries[] = {
          {static_cast<OptionKind>(7), false, "ODD", 0, ""}};
      SetCommandWords({asOption ? "/O:1" : "1"});
      ParseCommandLine(entries, 1, entries, 1);
    });
    EXPECT_EQ(2, outcome.status);
    EXPECT_EQ("Parameters: Illegal syntax, option: ODD\n", outcome.output);
  }
}

TEST(FindOptionTest, UniquePrefixes) {
  const OptionEntry options[] = {
      {OptionKind::OnOff, false, "LINE", 0, "OFF"},
      {OptionKind::Numeric, false, "LINES", 6, ""},
      {OptionKind::OnOff, false, "MARK", 0, "OFF"},
  };
  static const struct {
    const char* name;
    int16_t found;
  } kCases[] = {
      {"LINE", -1},  // a whole name is not preferred over a longer one
      {"L", -1},    {"LINES", 2}, {"lines", 2},     {"LINESX", 0}, {"M", 3},
      {"mArK", 3},  {"MARKS", 0}, {"MARKMARKM", 0}, {"X", 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.found, FindOption(c.name, options, 3)) << c.name;
  }
  Outcome outcome = RunInChild([&] {
    OptionEntry table[3] = {options[0], options[1], options[2]};
    ParseOptions("/M/line:on", table, 3);
  });
  EXPECT_EQ(2, outcome.status);
  EXPECT_EQ("Parameters:  Option not unique:  /line\n", outcome.output);
}

TEST(ConvertNumberTest, AcceptedAndRefused) {
  static const struct {
    const char* text;
    bool ok;
    int32_t number;
  } kCases[] = {
      {"0", true, 0},
      {"   42", true, 42},
      {"-$1f", true, -31},
      {"+$7fffffff", true, INT32_MAX},
      {"$80000000", true, INT32_MIN},
      {"$000000001", true, 1},
      {"-$FFFFFFFF", true, 1},
      {"", false, 0},
      {"+", false, 0},
      {"$", false, 0},
      {" ", false, 0},
      {"12 ", false, 0},
      {"1.5", false, 0},
      {"$1FG", false, 0},
      {"--1", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const auto& c : kCases) {
    int32_t number = 77;
    EXPECT_EQ(c.ok, ConvertNumber(c.text, &number)) << c.text;
    EXPECT_EQ(c.number, number) << c.text;
  }
}

TEST(CommandWordsTest, WordsAsDelivered) {
  SetCommandWords({"a b", "/M", ""});
  EXPECT_EQ(3, CommandWordCount());
  EXPECT_EQ("a b", CommandWord(1));
  EXPECT_EQ("", CommandWord(3));
  EXPECT_EQ("", CommandWord(0));
  EXPECT_EQ("", CommandWord(4));
  SetCommandWords({});
  EXPECT_EQ(0, CommandWordCount());
}

}  // namespace
}  // namespace duotext
