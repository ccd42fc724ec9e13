// The built program on inputs, outputs and surroundings that are not the
// plain files of an ordinary run: special files, binary and huge inputs,
// failing and closing outputs, odd heap sizes and environments. Each one
// either completes with the right report or stops with a clear message and
// a non-zero status; none may crash, hang, or cut a report short with
// status 0.
//
// Inputs of 4 GiB and more, and of more than 2^31 lines, take some seconds
// each: they run when DUOTEXT_LARGE_TESTS is set.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/program_runner.h"
#include "testing/pseudo_terminal.h"
#include "testing/temp_directory_test.h"

namespace duotext {
namespace {

// Report lines end with LF; the inputs made here use CR LF.
constexpr char kEol[] = "\n";
constexpr char kCrLf[] = "\r\n";
constexpr int64_t kGiB = int64_t{1} << 30;

// The report with the run's stamp, the files' stamps and "directory"
// masked: the stamps of special files and of files made here vary.
std::string Masked(const std::string& report, const std::string& directory) {
  static const std::regex kFileStamp(R"(\(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\))");
  return std::regex_replace(MaskReport(report, directory), kFileStamp,
                            "(<stamp>)");
}

// The six header lines as Masked shows them.
std::string Header(const std::string& labelA, const std::string& labelB,
                   int criterion = 6) {
  return std::string(" DUOTEXT  (v." DUOTEXT_VERSION
                     ")           At: <stamp>") +
         kEol + kEol + "  Filea =  " + labelA + "   (<stamp>)" + kEol +
         "  Fileb =  " + labelB + "   (<stamp>)" + kEol +
         " Match criterion = " + std::to_string(criterion) + " lines." + kEol +
         kEol;
}

std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) {
    text += line;
    text += kEol;
  }
  return text;
}

const std::string kLongLineWarning =
    Lines({"", " WARNING:  Some lines were longer than 140 characters.",
           "           They were not compared past that point."});

// A file of "size" bytes that holds "head" at its start and "tail" at its
// end, zeros (a hole) between.
// A first block of text before the holes of a sparse file.
const std::string kTextBlock(4096, 'x');

void WriteSparse(const std::string& path, const std::string& head, int64_t size,
                 const std::string& tail) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_LE(0, fd);
  ASSERT_EQ(0, ftruncate(fd, size));
  ASSERT_EQ(static_cast<ssize_t>(head.size()),
            pwrite(fd, head.data(), head.size(), 0));
  ASSERT_EQ(static_cast<ssize_t>(tail.size()),
            pwrite(fd, tail.data(), tail.size(),
                   size - static_cast<int64_t>(tail.size())));
  close(fd);
}

bool LargeTestsWanted() { return getenv("DUOTEXT_LARGE_TESTS") != nullptr; }

std::string ReadAll(int fd) {
  std::string text;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return text;
    }
    text.append(chunk, static_cast<size_t>(n));
  }
}

// Starts a process that opens "path" for writing (waiting for a reader, as
// a FIFO's writer does), writes "count" line feeds and then "last", and
// ends.
pid_t StartWriter(const std::string& path, int64_t count,
                  const std::string& last) {
  pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) {
      _exit(1);
    }
    std::string chunk(1 << 20, '\n');
    for (int64_t left = count; left > 0;) {
      size_t n = static_cast<size_t>(
          std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
      ssize_t done = write(fd, chunk.data(), n);
      if (done <= 0) {
        _exit(2);
      }
      left -= done;
    }
    if (write(fd, last.data(), last.size()) !=
        static_cast<ssize_t>(last.size())) {
      _exit(3);
    }
    _exit(0);
  }
  return child;
}

// Ends a writer that may still wait for its reader.
void StopWriter(pid_t writer) {
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
}

// Runs "launch" with its report in "reportPath" and returns the report.
std::string RunToFile(ProgramCall launch, const std::string& reportPath,
                      ProgramRun* finish) {
  int out =
      open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  launch.out = out;
  *finish = WaitProgram(StartProgram(launch));
  close(out);
  int in = open(reportPath.c_str(), O_RDONLY | O_CLOEXEC);
  std::string report = ReadAll(in);
  close(in);
  return report;
}

class BadInputTest : public TempDirectoryTest {
 protected:
  void SetUp() override {
    TempDirectoryTest::SetUp();
    WriteFileWithStamp(dir_ + "/a.txt", "p\r\nq\r\n");
    WriteFileWithStamp(dir_ + "/one.txt", "x\r\n");
  }
};

// Names that exist but are no files to compare, and files that open but
// cannot be read.
TEST_F(BadInputTest, SpecialFilesAsInputs) {
  ASSERT_EQ(0, mkdir(Path("folder").c_str(), 0755));
  // A socket's name exists, but no open succeeds on it.
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_LE(0, sock);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::string socketPath = Path("socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(0,
            bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address));

  const std::string aLabel = "<dir>/a.txt";
  const struct {
    std::vector<std::string> words;
    std::string out;
    std::string err;
    int status;
    std::string stdinPath = "/dev/null";
  } kCases[] = {
      {{"folder", "a.txt"},
       "",
       "Parameters: Is a directory, parameter: folder\n",
       2},
      {{"a.txt", "folder/"},
       "",
       "Parameters: Is a directory, parameter: folder/\n",
       2},
      // A socket's name is an entry of the file system; it fails at its
      // open. The diagnostic goes with the report and, as the report is
      // no terminal, to standard error as well.
      {{"a.txt", "socket"},
       Lines({" I/O error 6: No such device or address: socket"}),
       " I/O error 6: No such device or address: socket\n",
       6},
      {{"a.txt", "/dev/null"},
       Header(aLabel, "/dev/null") + Lines({" Fileb is Empty"}),
       "",
       0},
      {{"/dev/null", "a.txt"},
       Header("/dev/null", aLabel) + Lines({" Filea is Empty"}),
       "",
       0},
      // It opens, and its first read fails.
      {{"a.txt", "/proc/self/mem"},
       Lines({" I/O error 5: Input/output error: /proc/self/mem"}),
       " I/O error 5: Input/output error: /proc/self/mem\n",
       5},
      // Standard input redirected from a directory.
      {{"a.txt", "-"},
       Lines({" I/O error 21: Is a directory: (standard input)"}),
       " I/O error 21: Is a directory: (standard input)\n",
       21,
       "/"},
  };
  for (const auto& c : kCases) {
    ProgramCall call;
    call.directory = dir_;
    call.words = c.words;
    call.stdinPath = c.stdinPath;
    ProgramRun run = RunBuiltProgram(call);
    std::string what = c.words[0] + " " + c.words[1];
    EXPECT_EQ(c.out, Masked(run.out, dir_)) << what;
    EXPECT_EQ(c.err, run.err) << what;
    EXPECT_EQ(c.status, run.status) << what;
  }
  close(sock);
}

// A FIFO is read once, by the comparison: what its writer sends is all
// there, and nothing waits for a second writer.
TEST_F(BadInputTest, FifoAsInput) {
  ASSERT_EQ(0, mkfifo(Path("fifo").c_str(), 0644));
  // The program's open once raced with a test of the name that opened and
  // closed the FIFO first: a few rounds show it.
  for (int attempt = 0; attempt < 10; ++attempt) {
    pid_t writer = StartWriter(Path("fifo"), 0, "p\r\nr\r\n");
    ProgramRun run = Run({"a.txt", "fifo"});
    StopWriter(writer);
    EXPECT_EQ(0, run.status) << "attempt " << attempt;
    EXPECT_EQ(
        Header("<dir>/a.txt", "<dir>/fifo") +
            Lines({"           ********************************************",
                   " mismatch:    filea, Line 2 (before eof)   not equal "
                   "to   ",
                   " fileb, Line 2 (before eof):", "", "   a    2  q",
                   " *** eof ***", "", "   b    2  r", " *** eof ***", ""}),
        Masked(run.out, dir_))
        << "attempt " << attempt;
    if (HasFailure()) {
      break;
    }
  }
}

// One stream named for both inputs would feed each a share of its bytes:
// a pipe, a FIFO or a terminal is refused under any two names, with
// nothing on standard output. A regular file or a device that gives every
// reader the same bytes compares with itself.
TEST_F(BadInputTest, OneStreamNamedTwice) {
  ASSERT_EQ(0, mkfifo(Path("fifo").c_str(), 0644));
  ASSERT_EQ(0, link(Path("a.txt").c_str(), Path("linked.txt").c_str()));
  const std::string oneStandardInput =
      "Parameters: Standard input can be only one of the two files\n";
  const std::string sameA =
      Header("<dir>/a.txt", "<dir>/linked.txt") + Lines({" No Differences."});
  enum Input { kPipe, kTerminal, kFile };
  const struct {
    std::vector<std::string> words;
    Input in;
    std::string out;
    std::string err;
    int status;
  } kCases[] = {
      {{"-", "/dev/stdin"}, kPipe, "", oneStandardInput, 2},
      {{"/dev/stdin"}, kPipe, "", oneStandardInput, 2},
      {{"/proc/self/fd/0", "/dev/fd/0"},
       kPipe,
       "",
       "Parameters: One stream cannot be both files: /dev/fd/0\n",
       2},
      {{"fifo", "fifo"},
       kFile,
       "",
       "Parameters: One stream cannot be both files: fifo\n",
       2},
      {{"/dev/stdin", "-"}, kTerminal, "", oneStandardInput, 2},
      {{"a.txt", "linked.txt"}, kFile, sameA, "", 0},
      // The header names the file that was read: /dev/stdin leads to it.
      {{"-", "/dev/stdin"},
       kFile,
       Header("(standard input)", "<dir>/a.txt") + Lines({" No Differences."}),
       "",
       0},
      {{"/dev/null", "/dev/null"},
       kFile,
       Header("/dev/null", "/dev/null") +
           Lines({" Filea is Empty", " Fileb is Empty"}),
       "",
       0},
  };
  for (const auto& c : kCases) {
    std::string what = c.words[0] + " " + c.words.back();
    int in = -1;
    std::optional<PseudoTerminal> terminal;
    if (c.in == kPipe) {
      int ends[2];
      ASSERT_EQ(0, pipe2(ends, O_CLOEXEC));
      const std::string lines = "1\n2\n3\n4\n5\n";
      ASSERT_EQ(static_cast<ssize_t>(lines.size()),
                write(ends[1], lines.data(), lines.size()));
      close(ends[1]);
      in = ends[0];
    } else if (c.in == kTerminal) {
      terminal.emplace();
      in = terminal->ProgramSide();
    } else {
      in = open(Path("a.txt").c_str(), O_RDONLY | O_CLOEXEC);
    }
    // The FIFO's writer stays until the run is over: one that left after
    // its lines would leave the second open waiting for another.
    int fifoWriter = open(Path("fifo").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_LE(0, fifoWriter);
    ASSERT_EQ(2, write(fifoWriter, "p\n", 2));
    int err = open(Path("errors").c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ProgramCall launch;
    launch.words = c.words;
    launch.directory = dir_;
    launch.in = in;
    launch.err = err;
    ProgramRun finish;
    std::string out = RunToFile(launch, Path("report"), &finish);
    close(fifoWriter);
    close(err);
    if (!terminal) {
      close(in);
    }
    int errors = open(Path("errors").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(c.err, ReadAll(errors)) << what;
    close(errors);
    EXPECT_EQ(c.out, Masked(out, dir_)) << what;
    EXPECT_EQ(c.status, finish.status) << what;
  }
}

// A single line of 1 GiB without a line end: memory stays small, the
// line is compared over its first 140 characters, and the warning comes.
// The holes after its first block are NUL bytes: text there, where a NUL
// among the first 4096 bytes would make the file binary.
TEST_F(BadInputTest, OneLineOfOneGibibyte) {
  WriteSparse(Path("big-a"), kTextBlock, kGiB, "a");
  WriteSparse(Path("big-b"), kTextBlock, kGiB, "b");
  int out = open(Path("report").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_LE(0, out);
  ProgramCall launch;
  launch.words = {"big-a", "big-b"};
  launch.directory = dir_;
  launch.out = out;
  ProgramRun finish = WaitProgram(StartProgram(launch));
  close(out);
  int in = open(Path("report").c_str(), O_RDONLY);
  std::string report = ReadAll(in);
  close(in);
  EXPECT_EQ(0, finish.status);
  EXPECT_EQ(Header("<dir>/big-a", "<dir>/big-b") + Lines({" No Differences."}) +
                kLongLineWarning,
            Masked(report, dir_));
  // Far below the line's size. The sanitizers' shadow memory and the
  // quarantine of freed blocks come on top, and vary from run to run.
#ifdef DUOTEXT_SANITIZED_PROGRAM
  const long capKiB = 256 * 1024;
#else
  const long capKiB = 64 * 1024;
#endif
  EXPECT_GT(capKiB, finish.peakKiB) << "peak memory in KiB";
}

// Past 4 GiB: the lines after a 4 GiB line are numbered and compared as
// everywhere else.
TEST_F(BadInputTest, FileOverFourGibibytes) {
  if (!LargeTestsWanted()) {
    GTEST_SKIP() << "set DUOTEXT_LARGE_TESTS to read 8 GiB of holes";
  }
  int64_t size = 4 * kGiB + 64;
  WriteSparse(Path("huge-a"), "x\r\n" + kTextBlock, size,
              "\r\nsame\r\nlast a\r\n");
  WriteSparse(Path("huge-b"), "x\r\n" + kTextBlock, size,
              "\r\nsame\r\nlast b\r\n");
  ProgramRun run = Run({"huge-a", "huge-b"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(
      Header("<dir>/huge-a", "<dir>/huge-b") +
          Lines({"           ********************************************",
                 " mismatch:    filea, Line 4 (before eof)   not equal to   ",
                 " fileb, Line 4 (before eof):", "", "   a    4  last a",
                 " *** eof ***", "", "   b    4  last b", " *** eof ***", ""}) +
          kLongLineWarning,
      Masked(run.out, dir_));
}

// More lines than a 32-bit count holds, from a pipe and a FIFO.
TEST_F(BadInputTest, MoreThanTwoToTheThirtyOneLines) {
  if (!LargeTestsWanted()) {
    GTEST_SKIP() << "set DUOTEXT_LARGE_TESTS to compare 2^31 lines";
  }
  int64_t count = int64_t{1} << 31;
  ASSERT_EQ(0, mkfifo(Path("fifo-a").c_str(), 0644));
  ASSERT_EQ(0, mkfifo(Path("fifo-b").c_str(), 0644));
  pid_t writerA = StartWriter(Path("fifo-a"), count, "a\n");
  pid_t writerB = StartWriter(Path("fifo-b"), count, "b\n");
  ProgramRun run = Run({"fifo-a", "fifo-b"});
  StopWriter(writerA);
  StopWriter(writerB);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(
      Header("<dir>/fifo-a", "<dir>/fifo-b") +
          Lines({"           ********************************************",
                 " mismatch:    filea, Line 2147483649 (before eof)   not "
                 "equal to   ",
                 " fileb, Line 2147483649 (before eof):", "",
                 "   a2147483649  a", " *** eof ***", "", "   b2147483649  b",
                 " *** eof ***", ""}),
      Masked(run.out, dir_));
}

// A report that cannot be written ends with the error number, and the
// diagnostic goes to standard error.
TEST_F(BadInputTest, OutputThatFails) {
  const struct {
    const char* what;
    std::string stdoutPath;
    bool closeStdout;
    std::string err;
    int status;
  } kCases[] = {
      {"/dev/full", "/dev/full", false,
       " I/O error 28: No space left on device: (standard output)\n", 28},
      {"closed", "", true,
       " I/O error 9: Bad file descriptor: (standard output)\n", 9},
  };
  for (const auto& c : kCases) {
    ProgramCall call;
    call.directory = dir_;
    call.words = {"a.txt", "one.txt"};
    call.stdoutPath = c.stdoutPath;
    call.closeStdout = c.closeStdout;
    ProgramRun run = RunBuiltProgram(call);
    EXPECT_EQ(c.status, run.status) << c.what;
    EXPECT_EQ(c.err, run.err) << c.what;
  }
}

// Closed standard descriptors: an input opened in place of a closed
// standard input is not read a second time as standard input, and each
// stream fails as closed (EBADF) where it is used.
TEST_F(BadInputTest, ClosedStandardDescriptors) {
  const std::string badInput =
      Lines({" I/O error 9: Bad file descriptor: (standard input)"});
  const struct {
    const char* what;
    std::vector<std::string> words;
    bool closeIn, closeErr;
    std::string out;
    int status;
  } kCases[] = {
      {"input b from closed standard input",
       {"a.txt", "-"},
       true,
       false,
       badInput,
       9},
      {"input a from closed standard input",
       {"-", "a.txt"},
       true,
       false,
       badInput,
       9},
      {"closed standard input, not read",
       {"a.txt", "a.txt"},
       true,
       false,
       Header("<dir>/a.txt", "<dir>/a.txt") + Lines({" No Differences."}),
       0},
      {"closed standard error",
       {"a.txt", "one.txt", "/M"},
       false,
       true,
       Header("<dir>/a.txt", "<dir>/one.txt") +
           Lines({"           ********************************************",
                  " mismatch:    filea, Lines 1 thru 2 (before eof)   not "
                  "equal to   ",
                  " fileb, Line 1 (before eof):", "", "   a    1  p",
                  "   a    2  q", " *** eof ***", "", "   b    1  x",
                  " *** eof ***", ""}),
       0},
      {"refused with closed standard error",
       {"a.txt", "/Z"},
       false,
       true,
       "",
       2},
  };
  for (const auto& c : kCases) {
    int out = open(Path("report").c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_LE(0, out);
    ProgramCall launch;
    launch.words = c.words;
    launch.directory = dir_;
    launch.in = c.closeIn ? kClosed : -1;
    launch.out = out;
    launch.err = c.closeErr ? kClosed : -1;
    ProgramRun finish = WaitProgram(StartProgram(launch));
    close(out);
    int in = open(Path("report").c_str(), O_RDONLY);
    std::string report = ReadAll(in);
    close(in);
    EXPECT_EQ(c.status, finish.status) << c.what;
    EXPECT_EQ(c.out, Masked(report, dir_)) << c.what;
  }
}

// A reader that takes one line and closes the pipe (| head -1): the
// program stops at once, by SIGPIPE as every filter does, or, when it was
// started with SIGPIPE ignored, with EPIPE's diagnostic on standard error.
// Never status 0, never more on standard error than the diagnostic.
TEST_F(BadInputTest, ReaderClosesThePipeEarly) {
  // A report far larger than a pipe holds: one mismatch of 40000 lines.
  std::string a, b;
  for (int i = 0; i < 20000; ++i) {
    a += "a line " + std::to_string(i) + kCrLf;
    b += "b line " + std::to_string(i) + kCrLf;
  }
  WriteFileWithStamp(Path("many-a"), a);
  WriteFileWithStamp(Path("many-b"), b);
  const struct {
    bool ignoreSigpipe;
    int status;
    const char* err;
  } kCases[] = {
      {false, 128 + SIGPIPE, ""},
      {true, 32, " I/O error 32: Broken pipe: (standard output)\n"},
  };
  for (const auto& c : kCases) {
    int report[2];
    int errors[2];
    ASSERT_EQ(0, pipe2(report, O_CLOEXEC));
    ASSERT_EQ(0, pipe2(errors, O_CLOEXEC));
    ProgramCall launch;
    launch.words = {"many-a", "many-b"};
    launch.directory = dir_;
    launch.out = report[1];
    launch.err = errors[1];
    launch.ignoreSigpipe = c.ignoreSigpipe;
    pid_t child = StartProgram(launch);
    close(report[1]);
    close(errors[1]);
    std::string first;
    char byte;
    while (read(report[0], &byte, 1) == 1 && byte != '\n') {
      first += byte;
    }
    close(report[0]);
    ProgramRun finish = WaitProgram(child);
    std::string err = ReadAll(errors[0]);
    close(errors[0]);
    EXPECT_EQ(0u, first.find(" DUOTEXT  (v." DUOTEXT_VERSION ")")) << first;
    EXPECT_EQ(c.status, finish.status)
        << "SIGPIPE ignored: " << c.ignoreSigpipe;
    EXPECT_EQ(c.err, err) << "SIGPIPE ignored: " << c.ignoreSigpipe;
  }
}

// The heap's size at its edges: no record fits in 146 bytes, one in 147,
// two in 293; a size that is no number or too large is refused.
TEST_F(BadInputTest, HeapSizes) {
  const std::string aborted =
      Header("<dir>/one.txt", "<dir>/one.txt") +
      Lines({" Run out of Heap storage. DUOTEXT aborted. "});
  const struct {
    std::string value;
    std::string out;
    std::string err;
    int status;
  } kCases[] = {
      {"0", aborted, "", 2},
      {"146", aborted, "", 2},
      // One record fits, and two lines need two.
      {"147", aborted, "", 2},
      {"292", aborted, "", 2},
      {"293",
       Header("<dir>/one.txt", "<dir>/one.txt") +
           Lines({" No Differences.",
                  " Heap storage used: 292 bytes.   1 bytes remaining. "}),
       "", 0},
      {"2147483648", "",
       "Parameters: Illegal heap size: DUOTEXT_HEAP=2147483648\n", 2},
      {"99999999999999999999999", "",
       "Parameters: Illegal heap size: DUOTEXT_HEAP=99999999999999999999999\n",
       2},
      {"3G", "", "Parameters: Illegal heap size: DUOTEXT_HEAP=3G\n", 2},
      {"-1", "", "Parameters: Illegal heap size: DUOTEXT_HEAP=-1\n", 2},
      {"1.5M", "", "Parameters: Illegal heap size: DUOTEXT_HEAP=1.5M\n", 2},
      {"", "", "Parameters: Illegal heap size: DUOTEXT_HEAP=\n", 2},
      {"lots", "", "Parameters: Illegal heap size: DUOTEXT_HEAP=lots\n", 2},
  };
  for (const auto& c : kCases) {
    ProgramRun run =
        Run({"one.txt", "one.txt", "/X"}, {"DUOTEXT_HEAP=" + c.value});
    EXPECT_EQ(c.out, Masked(run.out, dir_)) << "DUOTEXT_HEAP=" << c.value;
    EXPECT_EQ(c.err, run.err) << "DUOTEXT_HEAP=" << c.value;
    EXPECT_EQ(c.status, run.status) << "DUOTEXT_HEAP=" << c.value;
  }
}

// Under a cap on its address space, from too small to load the program to
// enough for the whole comparison, every run either does not start (the
// loader's status 127, nothing written) or ends as designed: the report
// so far, then the heap's stop or the allocation's I/O error with their
// statuses. No run ends by a signal (std::bad_alloc's SIGABRT, a stack
// that cannot grow).
TEST_F(BadInputTest, MemoryCapSweep) {
#ifdef DUOTEXT_SANITIZED_PROGRAM
  GTEST_SKIP() << "the sanitizers reserve far more address space than any "
                  "cap tried here";
#endif
  // Sporadic differences first, so that a report is under way, then a long
  // stretch without any match, which fills the line buffers and the
  // search's index.
  std::string a, b;
  for (int i = 0; i < 200000; ++i) {
    std::string line = "line " + std::to_string(i);
    a += line + kEol;
    if (i < 50000) {
      b += (i % 1000 == 999 ? line + " changed" : line) + kEol;
    } else {
      b += "other " + line + kEol;
    }
  }
  WriteFileWithStamp(Path("capped-a"), a);
  WriteFileWithStamp(Path("capped-b"), b);
  ProgramCall launch;
  launch.words = {"capped-a", "capped-b"};
  launch.directory = dir_;
  ProgramRun finish;
  const std::string whole =
      Masked(RunToFile(launch, Path("report"), &finish), dir_);
  ASSERT_EQ(0, finish.status);

  const std::string heapStop =
      std::string(" Run out of Heap storage. DUOTEXT aborted. ") + kEol;
  const std::string noMemory = " I/O error 12: Cannot allocate memory: ";
  std::vector<rlim_t> caps;
  for (rlim_t kib = 4096; kib < 12288; kib += 256) {
    caps.push_back(kib << 10);
  }
  for (rlim_t kib = 12288; kib < 262144; kib += kib / 4) {
    caps.push_back(kib << 10);
  }
  int started = 0;
  int completed = 0;
  for (rlim_t cap : caps) {
    launch.addressSpace = cap;
    std::string report =
        Masked(RunToFile(launch, Path("report"), &finish), dir_);
    std::string what = "cap of " + std::to_string(cap >> 10) + " KiB";
    ASSERT_GT(128, finish.status) << what << ": " << report;
    if (finish.status == 127 && report.empty()) {
      EXPECT_EQ(0, started) << what << ": a smaller cap let it start";
      continue;
    }
    ++started;
    if (finish.status == 0) {
      EXPECT_EQ(whole, report) << what;
      ++completed;
      continue;
    }
    const size_t eol = std::strlen(kEol);
    size_t lastLine = report.size() < 2 * eol
                          ? std::string::npos
                          : report.rfind(kEol, report.size() - 2 * eol);
    lastLine = lastLine == std::string::npos ? 0 : lastLine + eol;
    std::string stop = report.substr(lastLine);
    if (finish.status == 2) {
      EXPECT_EQ(heapStop, stop) << what;
    } else {
      EXPECT_EQ(12, finish.status) << what << ": " << stop;
      EXPECT_EQ(0u, stop.find(noMemory)) << what << ": " << stop;
    }
    EXPECT_EQ(whole.substr(0, lastLine), report.substr(0, lastLine))
        << what
        << DescribeMismatch(whole.substr(0, lastLine),
                            report.substr(0, lastLine));
  }
  EXPECT_LT(0, started) << "no cap let the program start";
  EXPECT_LT(0, completed) << "no cap was enough for the whole comparison";
}

// A working directory removed under the run: an absolute name needs none,
// and a relative name that still opens is shown as typed.
TEST_F(BadInputTest, RemovedWorkingDirectory) {
  const struct {
    std::vector<std::string> words;
    std::string out;
  } kCases[] = {
      {{Path("a.txt"), Path("a.txt")},
       Header("<dir>/a.txt", "<dir>/a.txt") + Lines({" No Differences."})},
      {{"../a.txt", Path("one.txt")},
       Header("../a.txt", "<dir>/one.txt") +
           Lines({"           ********************************************",
                  " mismatch:    filea, Lines 1 thru 2 (before eof)   not "
                  "equal to   ",
                  " fileb, Line 1 (before eof):", "", "   a    1  p",
                  "   a    2  q", " *** eof ***", "", "   b    1  x",
                  " *** eof ***", ""})},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(0, mkdir(Path("gone").c_str(), 0755));
    ProgramCall launch;
    launch.words = c.words;
    launch.directory = Path("gone");
    launch.removeDirectory = true;
    ProgramRun finish;
    std::string report = RunToFile(launch, Path("report"), &finish);
    EXPECT_EQ(0, finish.status) << c.words[0];
    EXPECT_EQ(c.out, Masked(report, dir_)) << c.words[0];
  }
}

// With no environment at all (env -i): no PATH, locale, zone or HELPDIR,
// and the program still compares and helps.
TEST_F(BadInputTest, EmptyEnvironment) {
  ProgramCall call;
  call.directory = dir_;
  call.cleanEnvironment = true;
  call.words = {"a.txt", "a.txt"};
  ProgramRun run = RunBuiltProgram(call);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(Header("<dir>/a.txt", "<dir>/a.txt") + Lines({" No Differences."}),
            Masked(run.out, dir_));
  EXPECT_EQ("", run.err);

  call.words = {};
  run = RunBuiltProgram(call);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_NE(std::string::npos, run.err.find("duotext filea [fileb]"))
      << run.err;
}

}  // namespace
}  // namespace duotext
