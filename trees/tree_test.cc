// Two folders compared as trees by the built program: a table of trees
// made here, each through the report, the patch (applied by patch and by
// git apply to a copy of the first tree, which then holds what the second
// does), /QUIET and /STATUS, with 1, 2 and 16 workers giving the same
// bytes; the exclude options; and two trees of this repository's history.
#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/hostile_names.h"
#include "testing/program_runner.h"

namespace duotext {
namespace {

// Creates the file or empties an existing one, so a second Write to the same path replaces the
// first bytes instead of adding to them. The parent folder must exist already. A failed ASSERT
// ends only this helper, not the test that called it.
void Write(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_LE(0, fd) << path;
  // A single write must take every byte, so a short write counts as a failure. Empty "bytes" pass
  // as 0 against 0 and leave an empty file.
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
            write(fd, bytes.data(), bytes.size()));
  close(fd);
}

// Makes one level only, so callers make parents first. A folder that is already there fails the
// check, which is why the table's test removes both tops before each case.
void Folder(const std::string& path) {
  ASSERT_EQ(0, mkdir(path.c_str(), 0755)) << path;
}

// The target is stored as it stands and need not exist. A relative one is resolved from the link's
// own folder: "sub" in the top leads to top/sub, and "nowhere" dangles.
void Link(const std::string& target, const std::string& path) {
  ASSERT_EQ(0, symlink(target.c_str(), path.c_str())) << path;
}

// Lines "first" to "last" of a file that counts them.
std::string Numbered(int first, int last) {
  // Both ends are included: Numbered(1, 3) gives three lines, and a "first" above "last" gives an
  // empty string.
  std::string text;
  for (int i = first; i <= last; ++i) {
    text += "line " + std::to_string(i) + "\n";
  }
  return text;
}

// The unprivileged user a run that must meet unreadable entries runs as
// where the tests run as the superuser (who reads everything); -1 where
// they do not, and 0 when there is no such user.
uid_t UnprivilegedUser(gid_t* group) {
  // A result of -1 is also what Run takes to mean "stay the current user", so the caller can pass
  // it on unchanged. "group" is written only when a usable user is found; otherwise it keeps the
  // caller's value.
  if (geteuid() != 0) {
    return static_cast<uid_t>(-1);
  }
  const struct passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == 0) {
    return 0;
  }
  *group = nobody->pw_gid;
  return nobody->pw_uid;
}

// The cases fill this struct by position, so a field added or moved in the middle shifts the
// values of every case. The fields with defaults come last, so a case names them only as far as
// the last one it changes. "make" is given two tops that exist and are empty.
struct TreeCase {
  const char* what;
  std::function<void(const std::string& a, const std::string& b)> make;
  // Lines the report holds, each whole.
  std::vector<std::string> lines;
  // The status with /STATUS, and with /QUIET.
  int status;
  // /QUIET tells the outcome without /STATUS being given: a case that differs expects 1 here,
  // while the plain report of the same trees exits with 0.
  int quietStatus;
  // patch -p1 and git apply turn a copy of a into b; "patchToo": patch as
  // well as git apply (patch cannot turn a file into a folder, nor take a
  // binary file's bytes).
  bool roundTrip = true;
  // Looked at only when "roundTrip" is true.
  bool patchToo = true;
  // Entries that cannot be read: run as an unprivileged user.
  bool unreadable = false;
  // Pairs whose report inside the tree is checked against the report of
  // the pair named alone.
  std::vector<std::string> alone = {};
};

std::vector<TreeCase> Cases() {
  std::vector<TreeCase> cases = {
      {"an added file",
       [](auto a, auto b) {
         // The equal file shows how the summary counts: it is the one pair compared, while
         // new.txt, having no partner, is counted under "only in" and not among the pairs that
         // differ.
         Write(a + "/same", "x\n");
         Write(b + "/same", "x\n");
         Write(b + "/new.txt", "new\n");
       },
       {"Only in b: new.txt", " Pairs compared: 1, differ: 0.",
        " Only in filea: 0, only in fileb: 1."},
       1,
       1},
      {"a deleted file",
       [](auto a, auto) { Write(a + "/old.txt", "old\nlines\n"); },
       {"Only in a: old.txt"},
       1,
       1},
      {"a changed file",
       [](auto a, auto b) {
         Folder(a + "/src");
         Folder(b + "/src");
         Write(a + "/src/x.c", Numbered(1, 30));
         Write(b + "/src/x.c",
               Numbered(1, 10) + "changed\n" + Numbered(12, 30));
         Write(a + "/src/y.c", "same\n");
         Write(b + "/src/y.c", "same\n");
       },
       {" ==== src/x.c", " Pairs compared: 2, differ: 1."},
       1,
       1,
       true,
       true,
       false,
       {"src/x.c"}},
      {"a renamed file, deleted and added",
       [](auto a, auto b) {
         Write(a + "/before", Numbered(1, 5));
         Write(b + "/after", Numbered(1, 5));
       },
       {"Only in b: after", "Only in a: before"},
       1,
       1},
      {"an empty file against none",
       [](auto a, auto) { Write(a + "/empty", ""); },
       {"Only in a: empty"},
       1,
       1},
      {"an empty folder against none",
       [](auto a, auto) { Folder(a + "/hollow"); },
       {"Only in a: hollow"},
       1,
       1,
       false},
      {"a file against a folder of its name",
       [](auto a, auto b) {
         // Both directions are made, a file that becomes a folder and a folder that becomes a
         // file. The report compares neither, yet the patch still has to turn each into the other,
         // which git apply checks.
         Write(a + "/thing", "a file\n");
         Folder(b + "/thing");
         Write(b + "/thing/inside", "in a folder\n");
         Folder(a + "/other");
         Write(a + "/other/inside", "in a folder\n");
         Write(b + "/other", "a file\n");
       },
       {"Not compared: a/other is a folder, b/other is a file",
        "Not compared: a/thing is a file, b/thing is a folder",
        " Not compared: 2 (2 of different kinds)."},
       1,
       1,
       true,
       false},
      {"binary files",
       [](auto a, auto b) {
         // The length is passed because the literal holds a NUL, at which a plain const char*
         // would end. The two strings part at their fifth byte, d against e, hence "byte 5" in the
         // expected line.
         Write(a + "/blob", std::string("ab\0cd", 5));
         Write(b + "/blob", std::string("ab\0ce", 5));
         std::string large(150000, '\0');
         for (std::size_t i = 0; i < large.size(); ++i) {
           // The remainder runs from 0 to 250 and repeats every 251 bytes. It is 0 at i = 0, so
           // the content starts with a NUL, as does the prefix of it written to "deleted".
           large[i] = static_cast<char>(i * 7919 % 251);
         }
         Write(b + "/added", large);
         Write(a + "/deleted", large.substr(0, 65535));
         // An empty file has no byte that could mark it as binary; only the other side's single
         // NUL does.
         Write(a + "/empty-and-binary", "");
         Write(b + "/empty-and-binary", std::string("\0", 1));
       },
       {" ==== blob", " Binary files differ at byte 5."},
       1,
       1,
       true,
       false,
       false,
       {"blob"}},
      {"symbolic links",
       [](auto a, auto b) {
         // Both tops get the same entries here, and the links that differ follow below. The seven
         // pairs are target1, target2, sub/f, loop, to-folder, to-file and dangling; the last two
         // differ. Links count as pairs of their own and are compared by target, so "loop", which
         // points at its own folder, is not walked into.
         for (const std::string& top : {a, b}) {
           Write(top + "/target1", "one\n");
           Write(top + "/target2", "two\n");
           Folder(top + "/sub");
           Write(top + "/sub/f", "f\n");
           Link(".", top + "/loop");
           Link("sub", top + "/to-folder");
         }
         Link("target1", a + "/to-file");
         Link("target2", b + "/to-file");
         Link("nowhere", a + "/dangling");
         Link("elsewhere", b + "/dangling");
         Link("target1", b + "/new-link");
       },
       {" ==== dangling", " Symbolic link targets differ:", "   a  nowhere",
        "   b  elsewhere", " ==== to-file", "Only in b: new-link",
        " Pairs compared: 7, differ: 2."},
       1,
       1},
      {"a FIFO",
       [](auto a, auto b) {
         // Opening a FIFO for reading normally waits for a writer, and none exists here, so a
         // program that opened the pipe as a file would hang this case. The "after" pair shows
         // that other files are still compared. A patch cannot carry a FIFO, so there is no round
         // trip.
         ASSERT_EQ(0, mkfifo((a + "/pipe").c_str(), 0644));
         ASSERT_EQ(0, mkfifo((b + "/pipe").c_str(), 0644));
         ASSERT_EQ(0, mkfifo((b + "/lone").c_str(), 0644));
         Write(a + "/after", "x\n");
         Write(b + "/after", "y\n");
       },
       {"Only in b: lone", "Not compared: a/pipe is a FIFO, b/pipe is a FIFO",
        " ==== after", " Not compared: 1 (1 FIFO)."},
       1,
       1,
       false},
      {"an unreadable file and folder",
       [](auto a, auto b) {
         // Modes are taken away only after the contents are in place, since nothing could be added
         // to the folder afterwards by an ordinary user. The file and the folder each count once
         // as not compared, and z-after shows that the walk continues past them. The status is 2
         // even without /STATUS.
         for (const std::string& top : {a, b}) {
           Write(top + "/secret", "hidden\n");
           chmod((top + "/secret").c_str(), 0);
           Folder(top + "/vault");
           Write(top + "/vault/in", "hidden\n");
           chmod((top + "/vault").c_str(), 0);
           Write(top + "/z-after", "the walk goes on\n");
         }
         Write(b + "/z-after", "and finds this\n");
       },
       {" I/O error 13: Permission denied: a/secret",
        " I/O error 13: Permission denied: a/vault", " ==== z-after",
        " Not compared: 2 (2 I/O error)."},
       2,
       2,
       false,
       true,
       true},
      {"no line end at the end, a new mode",
       [](auto a, auto b) {
         // The report finds these three pairs equal: a missing last line end, a mode, and CRLF
         // with trailing blanks do not count as differences there. The round trip stays on, so the
         // patch must still carry the changed bytes that the report passes over.
         Write(a + "/last", "one\ntwo");
         Write(b + "/last", "one\ntwo\n");
         Write(a + "/tool", "run\n");
         Write(b + "/tool", "run\n");
         chmod((b + "/tool").c_str(), 0755);
         Write(a + "/crlf", "one\r\ntwo  \r\n");
         Write(b + "/crlf", "one\ntwo\n");
       },
       {" Pairs compared: 3, differ: 0."},
       0,
       0},
      {"ten thousand files in one folder",
       [](auto a, auto b) {
         Folder(a + "/many");
         Folder(b + "/many");
         for (int i = 0; i < 10000; ++i) {
           const std::string name = "/many/f" + std::to_string(i);
           Write(a + name, Numbered(i, i + 3));
           // The multiples of 997 below 10000 are 0, 997 and so on up to 9970, eleven in all,
           // which is the "differ: 11" expected. In those the second file has three lines instead
           // of four.
           Write(b + name,
                 i % 997 == 0 ? Numbered(i, i + 2) : Numbered(i, i + 3));
         }
       },
       {" ==== many/f0", " ==== many/f997",
        " Pairs compared: 10000, differ: 11."},
       1,
       1},
      {"a depth of 200",
       [](auto a, auto b) {
         std::string path;
         // "path" grows by one "/d" each time round, and each level is made before the next needs
         // it as a parent. After the loop it names the deepest folder, where the files go.
         for (int i = 0; i < 200; ++i) {
           path += "/d";
           Folder(a + path);
           Folder(b + path);
         }
         Write(a + path + "/deep", "old\n");
         Write(b + path + "/deep", "new\n");
         Write(b + path + "/added", "added\n");
       },
       {" Pairs compared: 1, differ: 1.",
        " Only in filea: 0, only in fileb: 1."},
       1,
       1},
  };
  // Built apart from the table because its expected lines are computed from HostileNames(), three
  // for each name.
  TreeCase hostile{"hostile names",
                   [](auto a, auto b) {
                     // Each name is used three ways: as a pair that differs, behind a leading dash
                     // that could be taken for an option, and with a tab inside, which the report
                     // must show as ^I. The files are made with "name", while the expected lines
                     // use "shown".
                     for (const HostileName& n : HostileNames()) {
                       Write(a + "/" + n.name, "old\n");
                       Write(b + "/" + n.name, "new\n");
                       Write(b + "/-" + n.name + " added", "added\n");
                       Write(a + "/" + n.name + "\tgone", "gone\n");
                     }
                   },
                   {},
                   1,
                   1};
  for (const HostileName& n : HostileNames()) {
    hostile.lines.push_back(" ==== " + n.shown);
    hostile.lines.push_back("Only in b: -" + n.shown + " added");
    hostile.lines.push_back("Only in a: " + n.shown + "^Igone");
    hostile.alone.push_back(n.name);
  }
  cases.push_back(hostile);
  return cases;
}

// Each test gets a new fixture, and with it a folder of its own and an empty environment list, so
// nothing set in one test reaches the next.
class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDirectory();
    // Readable to an unprivileged user, who runs the cases of unreadable
    // entries.
    chmod(dir_.c_str(), 0755);
  }
  void TearDown() override {
    // Cases may leave a folder with mode 0, whose entries its owner cannot delete, so the
    // permissions are given back before the removal.
    RunCommand("/bin/chmod", {"-R", "u+rwx", dir_}, {}, "/", "/dev/null");
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  // The program runs inside dir_, so words such as "a" and "b" are relative and appear that way in
  // the report. The default user of -1 keeps the current user and the program as built; any other
  // switches to the copy that user can reach.
  ProgramRun Run(const std::vector<std::string>& words, uid_t user = -1,
                 gid_t group = -1) {
    ProgramCall call;
    call.environment = environment_;
    call.directory = dir_;
    call.words = words;
    call.user = user;
    call.group = group;
    if (user != static_cast<uid_t>(-1)) {
      call.program = ReachableCopy();
    }
    return RunBuiltProgram(call);
  }

  // A copy of the program that an unprivileged user may run: a checkout
  // in a private folder (mktemp -d makes it 0700) is out of that user's
  // reach.
  std::string ReachableCopy() {
    // Kept beside the two trees and not inside them, so the copy never becomes an entry of the
    // comparison. It is made on the first call of a test and reused by later ones. The chmod calls
    // set the modes whatever the umask took away.
    const std::string folder = dir_ + "/program";
    std::string copy = folder + "/duotext";
    if (access(copy.c_str(), X_OK) != 0) {
      mkdir(folder.c_str(), 0755);
      RunCommand("/bin/cp", {DUOTEXT_BINARY, copy}, {}, "/", "/dev/null");
      chmod(folder.c_str(), 0755);
      chmod(copy.c_str(), 0755);
    }
    return copy;
  }

  // Runs "words" with 1, 2 and 16 workers, expects the same output and
  // status from each and returns the first.
  ProgramRun RunOnEveryCount(std::vector<std::string> words,
                             const std::string& what, uid_t user = -1,
                             gid_t group = -1) {
    // The run with one worker is the reference and the other two are held against it. Reports pass
    // through MaskReport first, and the masked text is also what the caller gets back; the error
    // output is compared as it came.
    ProgramRun first;
    for (const char* jobs : {"/J:1", "/J:2", "/J:16"}) {
      std::vector<std::string> withJobs = words;
      withJobs.push_back(jobs);
      ProgramRun run = Run(withJobs, user, group);
      run.out = MaskReport(run.out, dir_);
      if (jobs == std::string("/J:1")) {
        first = run;
        continue;
      }
      EXPECT_EQ(first.status, run.status) << what << " " << jobs;
      EXPECT_TRUE(first.out == run.out) << what << " " << jobs << "\n"
                                        << DescribeMismatch(first.out, run.out);
      EXPECT_EQ(first.err, run.err) << what << " " << jobs;
    }
    return first;
  }

  // Applies "patch" to a copy of "a" with "tool" and expects the copy to
  // be "b" exactly.
  // The files of "carried" (paths from the tops), which the patch leaves
  // out, are carried over from "b" before the two are compared.
  void ExpectRoundTrip(const std::string& patchText, const std::string& tool,
                       const std::string& what,
                       const std::vector<std::string>& carried = {}) {
    // Each tool works on its own fresh copy, so dir_/a stays untouched for the next one. The copy
    // must not exist beforehand: cp would then put the tree inside it instead of making it. The
    // removal at the end ensures that.
    const std::string copy = dir_ + "/copy-" + tool;
    const std::string patchFile = dir_ + "/tree.patch";
    Write(patchFile, patchText);
    ASSERT_EQ(0, RunCommand("/bin/cp", {"-a", dir_ + "/a", copy}, {}, "/",
                            "/dev/null")
                     .status);
    // Both tools run with the copy as their working folder and drop the leading a/ or b/ from the
    // names, patch by -p1 and git by default. With -f patch asks no questions, and HOME points to
    // the test's folder so that a user's own git settings play no part.
    ProgramRun applied =
        tool == "patch"
            ? RunCommand("/usr/bin/patch", {"-p1", "-s", "-f", "-i", patchFile},
                         {"PATH=/usr/bin:/bin"}, copy, "/dev/null")
            : RunCommand("/usr/bin/git", {"apply", patchFile},
                         {"PATH=/usr/bin:/bin", "HOME=" + dir_}, copy,
                         "/dev/null");
    EXPECT_EQ(0, applied.status)
        << what << " " << tool << ": " << applied.out << applied.err;
    // The old file is removed first, so one that "b" lacks disappears from the copy, and one that
    // only "b" has is put in along with its folders. The paths reach the shell as $1 and $2, so
    // their characters need no quoting inside the script.
    for (const std::string& path : carried) {
      const std::string from = dir_ + "/b/" + path;
      const std::string to = copy + "/" + path;
      RunCommand("/bin/sh",
                 {"-c",
                  "rm -f \"$2\"; if [ -e \"$1\" ]; then mkdir -p "
                  "\"$(dirname \"$2\")\" && cp -a \"$1\" \"$2\"; fi",
                  "sh", from, to},
                 {"PATH=/usr/bin:/bin"}, "/", "/dev/null");
    }
    // Links are compared by their targets and not followed; otherwise a dangling link or one to
    // its own folder would get in the way.
    ProgramRun compared = RunCommand(
        "/usr/bin/diff", {"-r", "--no-dereference", copy, dir_ + "/b"},
        {"PATH=/usr/bin:/bin"}, "/", "/dev/null");
    EXPECT_EQ(0, compared.status)
        << what << " " << tool << ": " << compared.out << compared.err;
    RunCommand("/bin/rm", {"-rf", copy, patchFile}, {}, "/", "/dev/null");
  }

  std::string dir_;
  // Given to every run of the program; empty unless a test sets it, as the one with the small heap
  // does.
  std::vector<std::string> environment_;
};

// The lines of "text" after its first "count".
std::string AfterLines(const std::string& text, int count) {
  // "at" is the start of the next line or npos once the line ends run out. For "x\ny\nz" and a
  // count of 1 the result is "y\nz"; with fewer lines than "count" it is empty.
  std::size_t at = 0;
  for (int i = 0; i < count && at != std::string::npos; ++i) {
    at = text.find('\n', at);
    at = at == std::string::npos ? at : at + 1;
  }
  return at == std::string::npos ? "" : text.substr(at);
}

TEST_F(TreeTest, EveryCaseThroughEveryForm) {
  gid_t group = -1;
  const uid_t unprivileged = UnprivilegedUser(&group);
  for (const TreeCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    const std::string a = dir_ + "/a";
    const std::string b = dir_ + "/b";
    // The case before may have left entries with mode 0, which must be opened up before rm can
    // empty them. The first time round there is nothing to remove, and the results of both
    // commands are not looked at.
    RunCommand("/bin/chmod", {"-R", "u+rwx", a, b}, {}, "/", "/dev/null");
    RunCommand("/bin/rm", {"-rf", a, b}, {}, "/", "/dev/null");
    Folder(a);
    Folder(b);
    c.make(a, b);
    uid_t user = -1;
    if (c.unreadable) {
      // Skips every check of this case, since the superuser would read the entries and the
      // expected errors would not occur. When the tests run as an ordinary user, "unprivileged" is
      // -1 and the case runs as that user.
      if (unprivileged == 0) {
        continue;  // no user who cannot read them
      }
      user = unprivileged;
    }

    ProgramRun report = RunOnEveryCount({"a", "b"}, c.what, user, group);
    // Without /STATUS differing trees still exit with 0; only trouble, here the unreadable
    // entries, gives 2.
    EXPECT_EQ(c.unreadable ? 2 : 0, report.status);
    for (const std::string& line : c.lines) {
      // The line end put in front lets the first line of the report match too, so each expected
      // line must be a whole one and not part of a longer one.
      EXPECT_NE(std::string::npos, ("\n" + report.out).find("\n" + line + "\n"))
          << line << "\n"
          << Escaped(report.out);
    }
    EXPECT_EQ(std::string::npos, RawControlAt(report.out + report.err));
    for (const std::string& path : c.alone) {
      // The pair's blocks inside the tree are those of the pair alone.
      ProgramRun alone = Run({"a/" + path, "b/" + path});
      // The first six lines of the lone report are dropped, and the rest must follow the pair's
      // heading directly in the tree's report.
      const std::string blocks = AfterLines(alone.out, 6);
      std::string heading = " ==== ";
      for (const HostileName& n : HostileNames()) {
        if (n.name == path) {
          heading += n.shown;
        }
      }
      // Nothing added means the path is none of the hostile names and is shown as it is written.
      if (heading == " ==== ") {
        heading += path;
      }
      EXPECT_NE(std::string::npos, report.out.find(heading + "\n" + blocks))
          << path << "\n"
          << Escaped(report.out) << "\n"
          << Escaped(blocks);
    }

    EXPECT_EQ(
        c.status,
        RunOnEveryCount({"a", "b", "/STATUS"}, c.what, user, group).status);
    ProgramRun quiet = Run({"a", "b", "/QUIET"}, user, group);
    EXPECT_EQ(c.quietStatus, quiet.status);
    EXPECT_EQ("", quiet.out);
    // Only the agreement between the worker counts is checked for this form; the text itself is
    // not.
    RunOnEveryCount({"a", "b", "/BESIDE:100"}, c.what, user, group);

    ProgramRun patch = RunOnEveryCount({"a", "b", "/U"}, c.what, user, group);
    EXPECT_EQ(c.unreadable ? 2 : 0, patch.status);
    if (c.roundTrip) {
      ExpectRoundTrip(patch.out, "git", c.what);
      if (c.patchToo) {
        ExpectRoundTrip(patch.out, "patch", c.what);
      }
    }
  }
}

TEST_F(TreeTest, AFileAgainstAFolderIsComparedWithItsEntry) {
  Folder(dir_ + "/backup");
  Write(dir_ + "/notes.txt", Numbered(1, 9));
  Write(dir_ + "/backup/notes.txt", Numbered(2, 10));
  const std::string named =
      MaskReport(Run({"notes.txt", "backup/notes.txt"}).out, dir_);
  EXPECT_NE(std::string::npos,
            named.find(" mismatch:") + named.find(" extra text:"));
  // A folder named against a file stands for its entry of that file's name, so "backup" and
  // "backup/" must both give the same report as the full path. The last check swaps the sides,
  // with the folder first.
  EXPECT_EQ(named, MaskReport(Run({"notes.txt", "backup"}).out, dir_));
  EXPECT_EQ(named, MaskReport(Run({"notes.txt", "backup/"}).out, dir_));
  EXPECT_EQ(MaskReport(Run({"backup/notes.txt", "notes.txt"}).out, dir_),
            MaskReport(Run({"backup", "notes.txt"}).out, dir_));
  // No entry of the name: the open fails as for any missing file.
  Write(dir_ + "/other.txt", "x\n");
  ProgramRun missing = Run({"other.txt", "backup"});
  EXPECT_EQ(2, missing.status);
  EXPECT_EQ(" I/O error 2: No such file or directory: backup/other.txt\n",
            missing.out);
}

TEST_F(TreeTest, ExcludedEntriesAreLeftOut) {
  const std::string a = dir_ + "/a";
  const std::string b = dir_ + "/b";
  for (const std::string& top : {a, b}) {
    Folder(top);
    Folder(top + "/src");
    Folder(top + "/build");
    // These rules cover the main kinds: a wildcard, an exception that brings keep.log back, a
    // folder, and a name tied to the top by its slash. So /G drops a/top.tmp but keeps
    // a/src/top.tmp. The second .gitignore applies within src alone.
    Write(top + "/.gitignore", "*.log\n!keep.log\nbuild/\n/top.tmp\n");
    Write(top + "/src/.gitignore", "local.txt\n");
  }
  Write(a + "/x.o", "a\n");
  Write(b + "/src/y.o", "b\n");
  Write(a + "/src/keep.c", "old\n");
  Write(b + "/src/keep.c", "new\n");
  Write(a + "/run.log", "a\n");
  Write(b + "/keep.log", "kept\n");
  Write(a + "/build/out", "a\n");
  Write(a + "/top.tmp", "a\n");
  Write(a + "/src/top.tmp", "a\n");
  Write(b + "/src/local.txt", "b\n");
  Write(a + "/-dash", "a\n");
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {{},
       {"Only in a: x.o", "Only in b/src: y.o", "Only in a: run.log",
        "Only in a/build: out"},
       {}},
      {{"/E:*.o"}, {"Only in a: run.log"}, {"x.o", "y.o"}},
      {{"/EXCLUDE:src/*.o", "/E:-dash"}, {"Only in a: x.o"}, {"y.o", "-dash"}},
      {{"/E:src"}, {"Only in a: x.o"}, {"keep.c", "y.o"}},
      {{"/G"},
       {"Only in b: keep.log", "Only in a/src: top.tmp", "Only in a: x.o",
        " ==== src/keep.c"},
       {"run.log", "build", "Only in a: top.tmp", "local.txt"}},
      {{"/GITIGN", "/E:*.o", "/E:*.c"},
       {"Only in b: keep.log"},
       {"x.o", "y.o", "keep.c", "run.log"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"a", "b"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    std::string what;
    for (const std::string& option : c.options) {
      what += option + " ";
    }
    ProgramRun run = RunOnEveryCount(words, what);
    for (const std::string& line : c.present) {
      EXPECT_NE(std::string::npos, run.out.find(line + "\n"))
          << what << line << "\n"
          << run.out;
    }
    for (const std::string& piece : c.absent) {
      EXPECT_EQ(std::string::npos, run.out.find(piece)) << what << piece << "\n"
                                                        << run.out;
    }
  }
  // A patch leaves the excluded files as they are.
  ProgramRun patch = Run({"a", "b", "/U", "/E:*.o", "/G"});
  // The search covers the whole patch, so an excluded file may appear neither in a heading nor
  // anywhere else. The second check makes sure the patch is not simply empty.
  EXPECT_EQ(std::string::npos, patch.out.find(".o"));
  EXPECT_NE(std::string::npos, patch.out.find("+++ b/src/keep.c"));
}

TEST_F(TreeTest, NewFilesEqualsAndFollowedLinks) {
  const std::string a = dir_ + "/a";
  const std::string b = dir_ + "/b";
  Folder(a);
  Folder(b);
  // A folder on one side only shows the effect of /N: without it one line names the folder, and
  // with it the file inside is reported as if compared with an empty one, every line being extra
  // text.
  Folder(b + "/added");
  Write(b + "/added/one", "first\nsecond\n");
  Write(a + "/same", "same\n");
  Write(b + "/same", "same\n");
  Folder(a + "/real");
  Folder(b + "/real");
  Write(a + "/real/f", "x\n");
  Write(b + "/real/f", "y\n");
  Link("real", a + "/via");
  Link("real", b + "/via");
  Link(".", a + "/loop");
  Link(".", b + "/loop");
  Link("real/f", a + "/to-f");
  Link("real/f", b + "/to-f");

  ProgramRun plain = RunOnEveryCount({"a", "b"}, "plain");
  EXPECT_NE(std::string::npos, plain.out.find("Only in b: added\n"));
  // Unfollowed, "via" is a link compared by its target, so no file is reached through it. With /R
  // that same pair is then named as equal.
  EXPECT_EQ(std::string::npos, plain.out.find(" ==== via/f"));

  ProgramRun newFile = RunOnEveryCount({"a", "b", "/N"}, "/N");
  EXPECT_NE(std::string::npos,
            newFile.out.find(" ==== added/one\n"
                             "           ********************************"
                             "************\n"
                             " extra text:  on fileb,  Before eof on filea\n\n"
                             "   b    1  first\n"
                             "   b    2  second\n"
                             " *** eof ***\n\n"))
      << newFile.out;

  ProgramRun equal = RunOnEveryCount({"a", "b", "/R"}, "/R");
  EXPECT_NE(std::string::npos,
            equal.out.find(" ==== same\n No Differences.\n"));
  EXPECT_NE(std::string::npos, equal.out.find(" ==== via\n No Differences.\n"));

  // Followed, a link to a file is its file, and a folder met a second
  // time (the top through "loop", "real" through "via") is not walked
  // again.
  ProgramRun followed = RunOnEveryCount({"a", "b", "/FOLLOW"}, "/F");
  EXPECT_NE(std::string::npos, followed.out.find(" ==== real/f\n"));
  EXPECT_NE(std::string::npos, followed.out.find(" ==== to-f\n"));
  EXPECT_EQ(std::string::npos, followed.out.find(" ==== via/f\n"));
  EXPECT_NE(
      std::string::npos,
      followed.out.find("Not compared: a/loop is a folder seen before\n"));
  EXPECT_NE(std::string::npos,
            followed.out.find("Not compared: a/via is a folder seen before\n"));
  EXPECT_NE(std::string::npos,
            followed.out.find(" Not compared: 2 (2 seen before)."));
}

TEST_F(TreeTest, APairThatEndsItsWorkerIsNamedAndTheWalkGoesOn) {
  const std::string a = dir_ + "/a";
  const std::string b = dir_ + "/b";
  Folder(a);
  Folder(b);
  Write(a + "/1-small", "x\n");
  Write(b + "/1-small", "y\n");
  std::string large;
  std::string other;
  // The lines begin with different words, so the two files have no line in common over 20000
  // lines.
  for (int i = 0; i < 20000; ++i) {
    large += "line " + std::to_string(i) + "\n";
    other += "other " + std::to_string(i) + "\n";
  }
  Write(a + "/2-large", large);
  Write(b + "/2-large", other);
  Write(a + "/3-after", "x\n");
  Write(b + "/3-after", "z\n");
  // A heap too small for the large pair's difference.
  environment_ = {"DUOTEXT_HEAP=64K"};
  ProgramRun run = RunOnEveryCount({"a", "b"}, "heap");
  // One pair failing makes the status 2 without /STATUS, and with /STATUS it outranks the 1 for
  // differing trees.
  EXPECT_EQ(2, run.status);
  // Matched as one piece to fix the order: the failed pair keeps its place under its own heading,
  // and the next pair follows directly after the message. The failed pair then counts as not
  // compared, which leaves two compared, both differing.
  EXPECT_NE(std::string::npos,
            run.out.find(" ==== 2-large\n"
                         " Run out of Heap storage. DUOTEXT aborted. \n"
                         " ==== 3-after\n"))
      << run.out;
  EXPECT_NE(std::string::npos,
            run.out.find(" Pairs compared: 2, differ: 2.\n"));
  EXPECT_NE(std::string::npos,
            run.out.find(" Not compared: 1 (1 out of heap).\n"));
  EXPECT_EQ(" Run out of Heap storage. DUOTEXT aborted. \n", run.err);
  EXPECT_EQ(2, RunOnEveryCount({"a", "b", "/STATUS"}, "heap").status);
  ProgramRun patch = RunOnEveryCount({"a", "b", "/U"}, "heap patch");
  EXPECT_EQ(2, patch.status);
  // The message must stay out of the patch, where it would be a line that belongs to no file, yet
  // the pair after the failure still has to be in it.
  EXPECT_EQ(std::string::npos, patch.out.find("Heap"));
  EXPECT_NE(std::string::npos, patch.out.find("+++ b/3-after"));
}

// The paths, from the tops, of the files under "dir"/a and "dir"/b with a
// NUL byte among their first 4096 bytes.
std::vector<std::string> BinaryFiles(const std::string& dir) {
  // nftw takes a plain function pointer and passes no data of the caller's, so the lambda cannot
  // capture and reaches the list and the prefix length through statics. The pointer refers to the
  // local "paths" and is valid only during this call.
  static std::vector<std::string>* found;
  static std::size_t prefix;
  std::vector<std::string> paths;
  found = &paths;
  for (const char* top : {"/a", "/b"}) {
    // The 3 covers "/a/" or "/b/": with a "dir" of 6 characters the path from the top starts at
    // index 9.
    prefix = dir.size() + 3;
    nftw((dir + top).c_str(),
         [](const char* path, const struct stat* info, int type, struct FTW*) {
           if (type != FTW_F || !S_ISREG(info->st_mode)) {
             return 0;
           }
           char bytes[4096];
           int fd = open(path, O_RDONLY | O_CLOEXEC);
           // A file that cannot be opened counts as having no bytes and is left out of the list.
           // The walk goes on, because any return value other than 0 would stop it.
           ssize_t n = fd < 0 ? 0 : read(fd, bytes, sizeof bytes);
           if (fd >= 0) {
             close(fd);
           }
           if (n > 0 &&
               memchr(bytes, 0, static_cast<std::size_t>(n)) != nullptr) {
             // A file that is binary under both tops is listed twice. That does no harm to the
             // caller, as excluding or carrying over the same path again changes nothing.
             found->push_back(std::string(path).substr(prefix));
           }
           return 0;
         },
         16, FTW_PHYS);
  }
  return paths;
}

// Two trees of this repository's own history, as archives of two commits.
TEST_F(TreeTest, TwoCommitsOfThisRepository) {
  const std::string source = DUOTEXT_SOURCE_DIR;
  std::vector<std::string> commits;
  for (const char* revision : {"HEAD~40", "HEAD"}) {
    ProgramRun found = RunCommand(
        "/usr/bin/git", {"-C", source, "rev-parse", "--verify", "-q", revision},
        {"PATH=/usr/bin:/bin", "HOME=" + dir_}, "/", "/dev/null");
    // A checkout without git data, or with too few commits to have HEAD~40, skips the test and
    // does not fail it.
    if (found.status != 0) {
      GTEST_SKIP() << "no history to compare";
    }
    // Cut before the line end, because the name goes into a shell command below, where a line end
    // would split it.
    commits.push_back(found.out.substr(0, found.out.find('\n')));
  }
  for (int i = 0; i < 2; ++i) {
    const std::string top = dir_ + (i == 0 ? "/a" : "/b");
    Folder(top);
    ProgramRun unpacked =
        RunCommand("/bin/sh",
                   {"-c", "git -C '" + source + "' archive " + commits[i] +
                              " | tar -x -C '" + top + "'"},
                   {"PATH=/usr/bin:/bin", "HOME=" + dir_}, "/", "/dev/null");
    ASSERT_EQ(0, unpacked.status) << unpacked.err;
  }
  ProgramRun report = RunOnEveryCount({"a", "b", "/M"}, "history");
  EXPECT_EQ(0, report.status);
  EXPECT_NE(std::string::npos, report.out.find(" ==== "));
  RunOnEveryCount({"a", "b", "/B:120"}, "history side by side");
  ProgramRun patch = RunOnEveryCount({"a", "b", "/U"}, "history patch");
  ExpectRoundTrip(patch.out, "git", "history");
  // patch takes no binary file's bytes: its round trip is of the text
  // files.
  std::vector<std::string> words = {"a", "b", "/U"};
  const std::vector<std::string> binary = BinaryFiles(dir_);
  // Each binary path becomes an exclude option and is also handed over as "carried", so the copy
  // receives those files from "b" and the final comparison can still cover the whole trees.
  for (const std::string& path : binary) {
    words.push_back("/E:" + path);
  }
  ExpectRoundTrip(Run(words).out, "patch", "history", binary);
}

}  // namespace
}  // namespace duotext
