// diff's dash spellings as a user types them: each writes what its slash
// twin writes, byte for byte, with diff's exit status; words that name
// files stay names; an unknown one says where the options are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testing/program_runner.h"
#include "testing/temp_directory_test.h"

namespace duotext {
namespace {

class DiffSpellingsTest : public TempDirectoryTest {
 protected:
  void SetUp() override {
    TempDirectoryTest::SetUp();
    WriteFileWithStamp(Path("a"),
                       "p\nq\nr   \n" + std::string(150, 'w') + "x\nend\n");
    WriteFileWithStamp(Path("b"),
                       "p\nQ\nr\n" + std::string(150, 'w') + "y\nend\n");
    WriteFileWithStamp(Path("same"),
                       "p\nq\nr   \n" + std::string(150, 'w') + "x\nend\n");
    WriteFileWithStamp(Path("bin"), std::string("p\0q\nr\n", 6));
    WriteFileWithStamp(Path("bin2"), std::string("p\0q\ns\n", 6));
    // Two folders: a changed file, an equal one, one only in the first.
    for (const char* top : {"ta", "tb"}) {
      ASSERT_EQ(0, mkdir(Path(top).c_str(), 0755));
      WriteFileWithStamp(Path(top) + "/equal.txt", "e\n");
    }
    WriteFileWithStamp(Path("ta") + "/f.c", "one\n");
    WriteFileWithStamp(Path("tb") + "/f.c", "two\n");
    WriteFileWithStamp(Path("ta") + "/x.o", "object\n");
  }

  ProgramRun Duotext(std::vector<std::string> words,
                     std::vector<std::string> environment = {}) {
    ProgramCall call;
    call.words = std::move(words);
    call.directory = dir_;
    call.environment = std::move(environment);
    call.environment.push_back("COLUMNS=70");
    return RunBuiltProgram(call);
  }
};

// "report" with the time of the run cut off: the first line's "At: ..." of
// a report, the "At" entry of a page. Two runs a second apart differ there.
std::string WithoutRunTime(const std::string& report) {
  static const std::string kPageTime = "<dt>At</dt><dd>";
  const std::size_t entry = report.find(kPageTime);
  const std::size_t entryEnd = report.find("</dd>", entry);
  if (entry != std::string::npos && entryEnd != std::string::npos) {
    return report.substr(0, entry) + report.substr(entryEnd);
  }
  const std::size_t at = report.find("At: ");
  const std::size_t end = report.find('\n');
  if (at == std::string::npos || end == std::string::npos || at > end) {
    return report;
  }
  return report.substr(0, at) + report.substr(end);
}

TEST_F(DiffSpellingsTest, EachWritesWhatItsSlashTwinWrites) {
  const struct {
    std::vector<std::string> dashed;
    std::vector<std::string> slashed;  // /STATUS is added to these
    std::vector<std::string> environment = {};
  } kCases[] = {
      {{"a", "b", "-u"}, {"a", "b", "/U"}},
      {{"-u", "a", "b"}, {"a", "b", "/U"}},
      {{"a", "b", "-U", "1"}, {"a", "b", "/U:1"}},
      {{"a", "b", "-U0"}, {"a", "b", "/U:0"}},
      {{"a", "b", "--unified"}, {"a", "b", "/U"}},
      {{"a", "b", "--unified=5"}, {"a", "b", "/U:5"}},
      {{"a", "b", "--uni=2"}, {"a", "b", "/U:2"}},
      {{"a", "same", "-u"}, {"a", "same", "/U"}},
      {{"a", "b", "-U", "5", "-u"}, {"a", "b", "/U:5"}},
      {{"a", "b", "-q"}, {"a", "b", "/QUIET"}},
      {{"a", "same", "--brief"}, {"a", "same", "/QUIET"}},
      {{"a", "b", "-uq"}, {"a", "b", "/U", "/Q"}},
      {{"a", "b", "-y"}, {"a", "b", "/BESIDE"}},
      {{"a", "b", "--side-by-side"}, {"a", "b", "/B"}},
      {{"a", "b", "-W", "60"}, {"a", "b", "/B:60"}},
      {{"a", "b", "-W60"}, {"a", "b", "/B:60"}},
      {{"a", "b", "--width=60"}, {"a", "b", "/B:60"}},
      {{"a", "b", "--width", "60"}, {"a", "b", "/B:60"}},
      {{"a", "b", "-y", "-W", "60"}, {"a", "b", "/B:60"}},
      {{"a", "b", "-W", "60", "-y"}, {"a", "b", "/B:60"}},
      {{"a", "b", "-u", "--color=always"}, {"a", "b", "/U", "/C:ON"}},
      {{"a", "b", "-u", "--color=never"}, {"a", "b", "/U", "/C:OFF"}},
      {{"a", "b", "-u", "--color"}, {"a", "b", "/U"}},
      {{"a", "b", "-u", "--color=auto"}, {"a", "b", "/U"}},
      {{"bin", "bin2", "-u"}, {"bin", "bin2", "/U"}},
      {{"bin", "bin2", "-a", "-u"}, {"bin", "bin2", "/ALLTEXT", "/U"}},
      {{"bin", "bin2", "--text"}, {"bin", "bin2", "/A"}},
      {{"a", "b", "--html"}, {"a", "b", "/HTML"}},
      {{"a", "b", "-u", "--label", "old/x", "--label", "new/x"},
       {"a", "b", "/U"},
       {"DUOTEXT_LABEL_A=old/x", "DUOTEXT_LABEL_B=new/x"}},
      {{"a", "b", "--label=A"}, {"a", "b"}, {"DUOTEXT_LABEL_A=A"}},
      {{"a", "b", "-u", "--", "/L:1"}, {"a", "b", "/U", "/L:1"}},
      // Whole lines, so that the pair still differs past column 140.
      {{"a", "b", "-i", "/W:0"}, {"a", "b", "/I:CASE", "/W:0"}},
      {{"a", "b", "-ib", "-w", "/W:0"},
       {"a", "b", "/I:CASE,SPACE,ALLSPACE", "/W:0"}},
      {{"a", "b", "--ignore-space-change", "--ignore-all-space", "/W:0"},
       {"a", "b", "/IGNORE:SPACE,ALLSPACE", "/W:0"}},
      {{"a", "b", "--ignore-case", "-I", "w+x", "/W:0"},
       {"a", "b", "/I:CASE", "/P:^.*(?:w+x).*$", "/W:0"}},
      {{"a", "b", "--ignore-matching-lines=Q", "-I", "w"},
       {"a", "b", "/P:^.*(?:Q).*$", "/P:^.*(?:w).*$"}},
      {{"ta", "tb", "-r"}, {"ta", "tb"}},
      {{"-r", "ta", "tb", "--recursive"}, {"ta", "tb"}},
      {{"ta", "tb", "-ruN"}, {"ta", "tb", "/U", "/NEWFILE"}},
      {{"ta", "tb", "--new-file"}, {"ta", "tb", "/N"}},
      {{"ta", "tb", "-x", "*.o"}, {"ta", "tb", "/EXCLUDE:*.o"}},
      {{"ta", "tb", "-x*.o", "--exclude=equal*"},
       {"ta", "tb", "/E:*.o", "/E:equal*"}},
      {{"ta", "tb", "-s"}, {"ta", "tb", "/REPORTEQ"}},
      {{"a", "same", "--report-identical-files"}, {"a", "same", "/R"}},
  };
  for (const auto& c : kCases) {
    std::string line;
    for (const std::string& word : c.dashed) {
      line += " " + word;
    }
    std::vector<std::string> slashed = c.slashed;
    slashed.push_back("/STATUS");
    ProgramRun dashed = Duotext(c.dashed);
    ProgramRun twin = Duotext(slashed, c.environment);
    // The two runs may fall in different seconds: the report's time of
    // the run is left out.
    EXPECT_EQ(WithoutRunTime(twin.out), WithoutRunTime(dashed.out)) << line;
    EXPECT_EQ(twin.err, dashed.err) << line;
    EXPECT_EQ(twin.status, dashed.status) << line;
    // diff's status: 0 equal, 1 differ.
    const bool equal = c.dashed[1] == "same";
    EXPECT_EQ(equal ? 0 : 1, dashed.status) << line << "\n" << dashed.err;
  }
}

TEST_F(DiffSpellingsTest, HelpAndVersion) {
  ProgramRun help = Duotext({"--help"});
  ASSERT_EQ(0, help.status);
  EXPECT_NE(std::string::npos, help.out.find("--unified")) << help.out;
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"a", "b", "--help"},
        std::vector<std::string>{"a", "--he"}}) {
    ProgramRun run = Duotext(words);
    EXPECT_EQ(0, run.status) << words.back();
    EXPECT_EQ(help.out, run.out) << words.back();
  }
  ProgramRun version = Duotext({"--version"});
  ProgramRun late = Duotext({"a", "b", "--version"});
  EXPECT_EQ(0, late.status);
  EXPECT_EQ(version.out, late.out);
  EXPECT_TRUE(version.out.starts_with("duotext ")) << version.out;
}

TEST_F(DiffSpellingsTest, RefusedWithWhereTheOptionsAre) {
  const std::string where =
      "\nOptions start with /, or are diff's: see duotext --help\n";
  const struct {
    std::vector<std::string> words;
    std::string err;
  } kCases[] = {
      {{"a", "b", "-k"}, "Parameters:  Option not found:  -k" + where},
      {{"a", "b", "-uk"}, "Parameters:  Option not found:  -k" + where},
      {{"a", "b", "--frobnicate"},
       "Parameters:  Option not found:  --frobnicate" + where},
      {{"a", "b", "--h"}, "Parameters:  Option not unique:  --h" + where},
      {{"a", "b", "--"}, ""},
      {{"a", "b", "-U"}, "Parameters:  Option needs a value:  -U" + where},
      {{"a", "b", "--label"},
       "Parameters:  Option needs a value:  --label" + where},
      {{"a", "b", "--brief=2"},
       "Parameters:  Option takes no value:  --brief=2" + where},
      {{"a", "b", "--color=sometimes"},
       "Parameters: Illegal value: --color=sometimes" + where},
      {{"a", "b", "--label", "1", "--label", "2", "--label", "3"},
       "Parameters: Too many labels: --label 3" + where},
      {{"a", "b", "-U", "x"},
       "Parameters: Illegal numeric option: /UNIFIED:x\n"},
      {{"a", "b", "-W", "5"},
       "Parameters: Illegal numeric option: /BESIDE:5\n"},
      // After "--" a word is a name, whatever it starts with.
      {{"a", "--", "-u"}, "Parameters: File not known, parameter: -u\n"},
      {{"a", "b", "c", "-u"}, "Parameters: Too many parameters\n"},
  };
  for (const auto& c : kCases) {
    ProgramRun run = Duotext(c.words);
    EXPECT_EQ(c.err, run.err) << c.words.back();
    EXPECT_EQ(c.err.empty() ? 1 : 2, run.status) << c.words.back();
  }
}

// A word that names an existing file is that file, so "./-u" and even
// "-u" name a file called "-u"; "--" ends the options for names that do
// not exist yet.
TEST_F(DiffSpellingsTest, WordsThatNameFilesStayNames) {
  WriteFileWithStamp(Path("-u"), "p\nq\n");
  WriteFileWithStamp(Path("pq"), "p\nq\n");
  for (const std::string& name : {std::string("-u"), std::string("./-u")}) {
    ProgramRun run = Duotext({"pq", name, "/QUIET"});
    EXPECT_EQ(0, run.status) << name << run.err;
    EXPECT_EQ("", run.err) << name;
  }
  ProgramRun both = Duotext({"pq", "-u", "-q"});
  EXPECT_EQ(0, both.status) << both.err;
  // Typed by habit beside two names, it is a third name: the message says
  // why.
  ProgramRun three = Duotext({"a", "b", "-u"});
  EXPECT_EQ(
      "Parameters: Too many parameters\n"
      "-u names a file here, so it is no option\n",
      three.err);
}

}  // namespace
}  // namespace duotext
