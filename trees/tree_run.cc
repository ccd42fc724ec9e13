#include "trees/tree_run.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "differencing/comparison.h"
#include "differencing/line_buffer.h"
#include "differencing/run_state.h"
#include "platform/io_stop.h"
#include "platform/record_heap.h"
#include "platform/report_output.h"
#include "reports/designed_report.h"
#include "support/patch_name.h"
#include "support/shown_name.h"
#include "trees/binary_patch.h"
#include "trees/worker_pool.h"

namespace duotext {
namespace {

// The most bytes of reports that wait for their turn, and the most steps
// of the walk held ahead of the one written next; past either, the walk
// and the workers wait.
constexpr std::size_t kWaitingCap = 8 << 20;
constexpr std::size_t kMostSlots = 1 << 14;
// The end of a pair's output kept to tell why it failed: its last line.
constexpr std::size_t kKeptTail = 16 << 10;

// Blocks a worker takes from its heap rather than as mappings of their
// own, and how much of its heap it keeps when it is free.
constexpr int kWorkerHeapBlock = 4 << 20;
constexpr int kWorkerHeapKept = 64 << 20;

// What every pair starts from: the switches as the command line set them.
struct EngineStart {
  RunState runState;
  EngineTuning tuning;
  int64_t heapCapacity = kDefaultHeapCapacity;
};

// The path of "path" (from the tops) under the top "top".
std::string UnderTop(const std::string& top, std::string_view path) {
  if (path.empty()) {
    return top;
  }
  std::string joined = top;
  if (joined.empty() || joined.back() != '/') {
    joined += '/';
  }
  joined += path;
  return joined;
}

// A patch's mode of a file of "mode": a link, an executable or a plain
// file.
std::string_view PatchMode(uint32_t mode) {
  if (S_ISLNK(mode)) {
    return "120000";
  }
  return (mode & 0111) != 0 ? "100755" : "100644";
}

// The heading of a pair in the designed and side-by-side reports.
std::string Heading(std::string_view path) {
  return " ==== " + ShownName(path) + "\n";
}

// A pair's blocks in the designed form, without the header and the
// summary, which the tree's report writes once.
class TreeBlocks : public DesignedReport {
 public:
  explicit TreeBlocks(ReportSettings settings)
      : DesignedReport(std::move(settings)) {}
  void StartReport(const ReportInputs&) override {}
  void EndReport(const EqualStretch&, const RunOutcome&) override {}
};

// One pair as a task for a worker: which sides it has, and of those
// which come as a descriptor with the task (a link's target, with its
// mode); the others the worker opens by the path from its top.
struct PairTask {
  bool has[2] = {false, false};
  bool given[2] = {false, false};
  uint32_t mode[2] = {0, 0};
  std::string path;
};

std::string EncodeTask(const PairTask& task) {
  std::string bytes(10, '\0');
  std::memcpy(bytes.data(), &task.mode[0], 4);
  std::memcpy(bytes.data() + 4, &task.mode[1], 4);
  for (int side = 0; side < 2; ++side) {
    bytes[8 + side] = static_cast<char>((task.has[side] ? 1 : 0) |
                                        (task.given[side] ? 2 : 0));
  }
  return bytes + task.path;
}

PairTask DecodeTask(std::string_view bytes) {
  PairTask task;
  std::memcpy(&task.mode[0], bytes.data(), 4);
  std::memcpy(&task.mode[1], bytes.data() + 4, 4);
  for (int side = 0; side < 2; ++side) {
    task.has[side] = (bytes[8 + side] & 1) != 0;
    task.given[side] = (bytes[8 + side] & 2) != 0;
  }
  task.path = std::string(bytes.substr(10));
  return task;
}

// A worker's result: how the pair came out, whether a line was longer than
// the width, and for a pair that could not be opened the side, its kind
// or the error number.
enum class PairOutcome : char { kEqual, kDiffer, kOpenFailed, kNotAFile };

struct PairResult {
  PairOutcome outcome = PairOutcome::kEqual;
  bool longLine = false;
  char side = 'a';
  EntryKind kind = EntryKind::kFile;
  int error = 0;
};

// A pair's files as a worker opened them: their descriptors (-1 where a
// side has none), their modes and which of them were empty.
struct PairFiles {
  int opened[2] = {-1, -1};
  uint32_t mode[2] = {0, 0};
  bool empty[2] = {false, false};
};

// A patch of the pair is written even when its files are equal: a file
// new or deleted, or its mode changed.
bool PatchForced(const PairTask& task, const PairFiles& files) {
  return !task.has[0] || !task.has[1] ||
         PatchMode(files.mode[0]) != PatchMode(files.mode[1]);
}

std::string EncodeResult(const PairResult& result) {
  std::string bytes(8, '\0');
  bytes[0] = static_cast<char>(result.outcome);
  bytes[1] = result.longLine ? 1 : 0;
  bytes[2] = result.side;
  bytes[3] = static_cast<char>(result.kind);
  std::memcpy(bytes.data() + 4, &result.error, 4);
  return bytes;
}

PairResult DecodeResult(std::string_view bytes) {
  PairResult result;
  if (bytes.size() < 8) {
    return result;
  }
  result.outcome = static_cast<PairOutcome>(bytes[0]);
  result.longLine = bytes[1] != 0;
  result.side = bytes[2];
  result.kind = static_cast<EntryKind>(bytes[3]);
  std::memcpy(&result.error, bytes.data() + 4, 4);
  return result;
}

// What a worker's stop writes before its line when a pair ends it: the
// pair's heading, unless its report has begun; and where: into the
// report, or on standard error for a patch.
struct PairStop {
  std::string heading;
  const bool* begun = nullptr;
  bool apart = false;
};
PairStop pairStop;

void WritePairStop(std::string_view line) {
  // The pairs finished before this one are not taken for the one that
  // ended the worker.
  SendWorkerResults();
  std::string text =
      pairStop.begun != nullptr && *pairStop.begun ? "" : pairStop.heading;
  text += line;
  text += '\n';
  if (pairStop.apart) {
    // What the report holds of this pair is a patch cut short: it is
    // dropped with the worker, never written.
    WriteAll(STDERR_FILENO, text);
    return;
  }
  ReportText(text);
  FlushReport();
}

// Why an entry was not compared, as the summary counts it.
enum class Reason {
  kFifo,
  kSocket,
  kDevice,
  kKinds,
  kSeenBefore,
  kIoError,
  kHeap,
  kEnded,
};

constexpr std::string_view kReasonWords[] = {
    "FIFO",        "socket",    "device",      "of different kinds",
    "seen before", "I/O error", "out of heap", "worker ended",
};

Reason ReasonOfKinds(EntryKind a, EntryKind b) {
  for (EntryKind kind : {a, b}) {
    if (kind == EntryKind::kFifo) {
      return Reason::kFifo;
    }
    if (kind == EntryKind::kSocket) {
      return Reason::kSocket;
    }
    if (kind == EntryKind::kCharDevice || kind == EntryKind::kBlockDevice ||
        kind == EntryKind::kOther) {
      return Reason::kDevice;
    }
  }
  return Reason::kKinds;
}

// One step of the walk on its way to the report, in the trees' order.
struct Slot {
  enum class Outcome { kNone, kEqual, kDiffer, kOnlyA, kOnlyB, kNotCompared };
  std::string text;  // written as soon as the slot is the first
  std::string tail;  // a pair's last output, for the line of its failure
  bool done = false;
  bool pair = false;
  bool failed = false;
  bool longLine = false;
  bool trouble = false;
  bool noted = false;  // "text" goes to standard error, not the report
  Outcome outcome = Outcome::kNone;
  Reason reason = Reason::kKinds;
  std::string path;  // a pair's
};

class TreeRunner : public PoolEvents {
 public:
  TreeRunner(const TreeRun& run, const EngineStart& start)
      : run_(run), start_(start) {}

  int Run();

  // PoolEvents.
  void Output(uint64_t task, std::string_view bytes) override;
  void Done(uint64_t task, std::string_view result) override;
  void Failed(uint64_t task, int status) override;

  // The work of a worker: one pair.
  std::string ComparePair(std::string_view task, const std::vector<int>& fds,
                          int outFd);

 private:
  // The writer of a pair's report inside the tree's, the heading before
  // it and whether it writes even when the files are equal.
  struct PairWriting {
    std::unique_ptr<ReportWriter> inner;
    std::string heading;
    bool forced = false;
  };

  // The steps of ComparePair: the engine made ready for a pair, its files
  // opened (false, with every descriptor closed and "result" telling why,
  // when one could not be), its writer chosen, and its report written
  // (true when the files differ).
  void StartPairEngine(int outFd);
  bool OpenPairFiles(const PairTask& task, const std::vector<int>& fds,
                     PairFiles* files, PairResult* result);
  PairWriting ChoosePairWriter(const PairTask& task, const PairFiles& files);
  bool ReportPair(const PairTask& task, const PairFiles& files);
  // The steps of Run: both tops opened, whether messages are copied to
  // standard error, and the walk fed to the workers (DriveWalk, which
  // returns the item it had read and not yet taken when the run stopped).
  void OpenTops(int tops[2]);
  void ChooseErrorCopy();
  void CompareOnWorkers(const int tops[2]);
  std::optional<TreeItem> DriveWalk(WorkerPool* pool, TreeWalk* walk);
  Slot& SlotOf(uint64_t task) { return slots_[task - firstSlot_]; }
  void Take(TreeItem& item);
  // The parts of Take: a pair given to a free worker, and two links'
  // targets noted.
  void GivePair(const TreeItem& item);
  void NoteLinks(Slot* slot, const TreeItem& item);
  void Note(Slot* slot, std::string text);
  void Emit(std::string_view bytes, bool noted);
  void WriteReady();
  void Account(const Slot& slot);
  void WriteHeader();
  void WriteSummary();
  void NoteError(Slot* slot, char side, const std::string& path, int error);
  void NoteNotCompared(Slot* slot, const std::string& path, EntryKind kindA,
                       EntryKind kindB);
  std::string Shown(char side, std::string_view path) const {
    return ShownName(UnderTop(side == 'a' ? run_.topA : run_.topB, path));
  }

  const TreeRun& run_;
  const EngineStart& start_;
  WorkerPool* pool_ = nullptr;
  std::deque<Slot> slots_;
  uint64_t firstSlot_ = 0;
  std::size_t waiting_ = 0;
  bool stopped_ = false;
  // The counts of the summary, taken in the trees' order.
  int64_t compared_ = 0;
  int64_t differ_ = 0;
  int64_t onlyA_ = 0;
  int64_t onlyB_ = 0;
  std::map<Reason, int64_t> notCompared_;
  bool trouble_ = false;
  bool longLine_ = false;
  bool copyErrors_ = false;
  // The tops, for the workers to open their files from.
  int tops_[2] = {-1, -1};
};

void TreeRunner::Emit(std::string_view bytes, bool noted) {
  if (bytes.empty()) {
    return;
  }
  if (noted) {
    FlushReport();
    WriteAll(STDERR_FILENO, bytes);
    return;
  }
  ReportText(bytes);
}

void TreeRunner::Note(Slot* slot, std::string text) {
  slot->text = std::move(text);
  // A patch holds nothing but patches, and /QUIET writes no report: their
  // notes go where the messages go.
  slot->noted = run_.quiet || run_.form == TreeForm::kUnified;
}

void TreeRunner::NoteError(Slot* slot, char side, const std::string& path,
                           int error) {
  slot->outcome = Slot::Outcome::kNotCompared;
  slot->reason = Reason::kIoError;
  slot->trouble = true;
  std::string line = " I/O error " + std::to_string(error) + ": " +
                     std::strerror(error) + ": " + Shown(side, path) + "\n";
  Note(slot, line);
  if (!slot->noted && copyErrors_) {
    slot->tail = line;
  }
}

void TreeRunner::NoteNotCompared(Slot* slot, const std::string& path,
                                 EntryKind kindA, EntryKind kindB) {
  slot->outcome = Slot::Outcome::kNotCompared;
  slot->reason = ReasonOfKinds(kindA, kindB);
  if (!run_.quiet) {
    Note(slot, "Not compared: " + Shown('a', path) + " is " +
                   std::string(KindWords(kindA)) + ", " + Shown('b', path) +
                   " is " + std::string(KindWords(kindB)) + "\n");
  }
}

void TreeRunner::GivePair(const TreeItem& item) {
  PairTask task;
  task.path = item.path;
  std::vector<int> fds;
  for (int side = 0; side < 2; ++side) {
    const EntryKind kind = side == 0 ? item.kindA : item.kindB;
    const int fd = side == 0 ? item.fdA : item.fdB;
    task.has[side] = kind != EntryKind::kMissing;
    task.given[side] = fd >= 0;
    task.mode[side] = side == 0 ? item.modeA : item.modeB;
    if (fd >= 0) {
      fds.push_back(fd);
    }
  }
  const uint64_t id = firstSlot_ + slots_.size();
  Slot slot;
  slot.pair = true;
  slot.path = item.path;
  slots_.push_back(std::move(slot));
  pool_->Give(pool_->Free(), id, EncodeTask(task), fds);
  for (int fd : fds) {
    close(fd);
  }
}

void TreeRunner::NoteLinks(Slot* slot, const TreeItem& item) {
  slot->outcome = item.equal ? Slot::Outcome::kEqual : Slot::Outcome::kDiffer;
  if (!run_.quiet && (!item.equal || run_.reportEqual)) {
    std::string text = Heading(item.path);
    if (item.equal) {
      text += " No Differences.\n";
    } else {
      text += " Symbolic link targets differ:\n   a  " +
              ShownName(item.targetA) + "\n   b  " + ShownName(item.targetB) +
              "\n";
    }
    Note(slot, std::move(text));
  }
}

void TreeRunner::Take(TreeItem& item) {
  if (item.type == TreeItem::Type::kPair) {
    GivePair(item);
    return;
  }
  Slot slot;
  slot.done = true;
  switch (item.type) {
    case TreeItem::Type::kPair:
      break;
    case TreeItem::Type::kOnlyIn:
      slot.outcome =
          item.side == 'a' ? Slot::Outcome::kOnlyA : Slot::Outcome::kOnlyB;
      if (!run_.quiet) {
        Note(&slot, "Only in " + Shown(item.side, item.path) + ": " +
                        ShownName(item.name) + "\n");
      }
      break;
    case TreeItem::Type::kNotCompared:
      NoteNotCompared(&slot, item.path, item.kindA, item.kindB);
      break;
    case TreeItem::Type::kSeenBefore:
      slot.reason = Reason::kSeenBefore;
      if (!run_.quiet) {
        Note(&slot, "Not compared: " + Shown(item.side, item.path) +
                        " is a folder seen before\n");
      }
      notCompared_[Reason::kSeenBefore] += 0;
      slot.outcome = Slot::Outcome::kNone;
      slot.trouble = false;
      break;
    case TreeItem::Type::kLinks:
      NoteLinks(&slot, item);
      break;
    case TreeItem::Type::kError:
      NoteError(&slot, item.side, item.path, item.error);
      break;
  }
  slots_.push_back(std::move(slot));
}

void TreeRunner::Output(uint64_t task, std::string_view bytes) {
  Slot& slot = SlotOf(task);
  if (slot.failed) {
    return;
  }
  slot.tail += bytes;
  if (slot.tail.size() > 2 * kKeptTail) {
    slot.tail.erase(0, slot.tail.size() - kKeptTail);
  }
  if (&slot == &slots_.front()) {
    Emit(bytes, run_.quiet);
  } else {
    slot.text += bytes;
    waiting_ += bytes.size();
  }
}

void TreeRunner::Done(uint64_t task, std::string_view bytes) {
  Slot& slot = SlotOf(task);
  slot.done = true;
  slot.tail.clear();
  const PairResult result = DecodeResult(bytes);
  slot.longLine = result.longLine;
  switch (result.outcome) {
    case PairOutcome::kEqual:
      slot.outcome = Slot::Outcome::kEqual;
      return;
    case PairOutcome::kDiffer:
      slot.outcome = Slot::Outcome::kDiffer;
      return;
    case PairOutcome::kOpenFailed:
      NoteError(&slot, result.side, slot.path, result.error);
      break;
    case PairOutcome::kNotAFile:
      NoteNotCompared(&slot, slot.path,
                      result.side == 'a' ? result.kind : EntryKind::kFile,
                      result.side == 'b' ? result.kind : EntryKind::kFile);
      break;
  }
  // Counted as a pair's output that waits.
  waiting_ += slot.text.size();
}

void TreeRunner::Failed(uint64_t task, int) {
  Slot& slot = SlotOf(task);
  slot.done = true;
  slot.failed = true;
  slot.trouble = true;
  slot.outcome = Slot::Outcome::kNotCompared;
  // The last line of its output says why it stopped.
  std::string_view tail = slot.tail;
  if (!tail.empty() && tail.back() == '\n') {
    tail.remove_suffix(1);
  }
  std::size_t start = tail.rfind('\n');
  std::string_view last =
      start == std::string_view::npos ? tail : tail.substr(start + 1);
  if (last.starts_with(" I/O error")) {
    slot.reason = Reason::kIoError;
  } else if (last.starts_with(" Run out of Heap")) {
    slot.reason = Reason::kHeap;
  } else {
    slot.reason = Reason::kEnded;
  }
  slot.tail = copyErrors_ && !last.empty() ? std::string(last) + "\n" : "";
}

void TreeRunner::Account(const Slot& slot) {
  trouble_ = trouble_ || slot.trouble;
  longLine_ = longLine_ || slot.longLine;
  switch (slot.outcome) {
    case Slot::Outcome::kNone:
      if (slot.reason == Reason::kSeenBefore) {
        ++notCompared_[Reason::kSeenBefore];
      }
      return;
    case Slot::Outcome::kEqual:
      ++compared_;
      return;
    case Slot::Outcome::kDiffer:
      ++compared_;
      ++differ_;
      break;
    case Slot::Outcome::kOnlyA:
      ++onlyA_;
      break;
    case Slot::Outcome::kOnlyB:
      ++onlyB_;
      break;
    case Slot::Outcome::kNotCompared:
      ++notCompared_[slot.reason];
      if (slot.trouble) {
        return;
      }
      break;
  }
  if (run_.quiet) {
    // The answer is known: the trees differ.
    stopped_ = true;
  }
}

void TreeRunner::WriteReady() {
  while (!slots_.empty() && !stopped_) {
    Slot& front = slots_.front();
    if (!front.text.empty()) {
      if (front.pair) {
        waiting_ -= front.text.size();
      }
      Emit(front.text, front.noted || (front.pair && run_.quiet));
      front.text.clear();
      front.text.shrink_to_fit();
    }
    if (!front.done) {
      return;
    }
    if (!front.tail.empty() && (front.failed || front.trouble)) {
      // A report sent to a file still shows on the screen why a pair was
      // not compared.
      FlushReport();
      WriteAll(STDERR_FILENO, front.tail);
    }
    Account(front);
    slots_.pop_front();
    ++firstSlot_;
  }
}

void TreeRunner::WriteHeader() {
  if (run_.quiet || run_.form != TreeForm::kDesigned) {
    return;
  }
  // The designed header, naming the two tops.
  for (auto [input, top] : {std::pair{&fileA.input, &run_.topA},
                            std::pair{&fileB.input, &run_.topB}}) {
    int fd = open(top->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      IoErrorStop(errno, *top);
    }
    BindInputFd(input, fd, *top);
  }
  DesignedReport(run_.settings)
      .StartReport(ReportInputs{&fileA.input, &fileB.input, fileA.endOfInput,
                                fileB.endOfInput});
  CloseInput(&fileA.input);
  CloseInput(&fileB.input);
}

void TreeRunner::WriteSummary() {
  if (run_.quiet || run_.form == TreeForm::kUnified) {
    return;
  }
  ReportLineEnd();
  ReportText(" Pairs compared: ");
  ReportNumber(compared_);
  ReportText(", differ: ");
  ReportNumber(differ_);
  ReportLine(".");
  ReportText(" Only in filea: ");
  ReportNumber(onlyA_);
  ReportText(", only in fileb: ");
  ReportNumber(onlyB_);
  ReportLine(".");
  int64_t notCompared = 0;
  std::string reasons;
  for (const auto& [reason, count] : notCompared_) {
    if (count == 0) {
      continue;
    }
    notCompared += count;
    reasons += (reasons.empty() ? "" : ", ") + std::to_string(count) + " " +
               std::string(kReasonWords[static_cast<int>(reason)]);
  }
  ReportText(" Not compared: ");
  ReportNumber(notCompared);
  if (!reasons.empty()) {
    ReportText(" (" + reasons + ")");
  }
  ReportLine(".");
  if (differ_ == 0 && onlyA_ == 0 && onlyB_ == 0 && notCompared == 0) {
    ReportLine(" No Differences.");
  }
  if (longLine_) {
    ReportLineEnd();
    WriteLongLineWarning(start_.runState.comparedWidth);
  }
}

void TreeRunner::StartPairEngine(int outFd) {
  // The engine as at the program's start, but for the text rings, which
  // the next pair takes over as they are: a pair's lines go at the start
  // of an empty ring, and a ring mapped and faulted in again for every
  // pair cost more than many a pair's comparison.
  const TextRing rings[2] = {fileA.ring, fileB.ring};
  fileA.ring = fileB.ring = TextRing{};
  ResetEngine();
  fileA.ring = rings[0];
  fileB.ring = rings[1];
  runState = start_.runState;
  tuning = start_.tuning;
  SetHeapCapacity(start_.heapCapacity);
  SetReportFd(outFd);
}

bool TreeRunner::OpenPairFiles(const PairTask& task,
                               const std::vector<int>& fds, PairFiles* files,
                               PairResult* result) {
  std::size_t given = 0;
  const int openFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC |
                        (run_.walk.follow ? 0 : O_NOFOLLOW);
  for (int side = 0; side < 2; ++side) {
    if (!task.has[side]) {
      continue;
    }
    int& opened = files->opened[side];
    if (task.given[side]) {
      opened = given < fds.size() ? fds[given++] : -1;
    } else {
      // Never left waiting on a FIFO that took the file's place.
      opened = openat(tops_[side], task.path.c_str(), openFlags);
      struct stat info;
      if (opened < 0 || fstat(opened, &info) != 0) {
        result->outcome = PairOutcome::kOpenFailed;
        result->error = errno;
      } else if (!S_ISREG(info.st_mode)) {
        result->outcome = PairOutcome::kNotAFile;
        result->kind = KindOfMode(info.st_mode);
      } else {
        files->mode[side] = info.st_mode;
        files->empty[side] = info.st_size == 0;
      }
    }
    if (result->outcome != PairOutcome::kEqual || opened < 0) {
      result->side = side == 0 ? 'a' : 'b';
      for (int fd : files->opened) {
        if (fd >= 0) {
          close(fd);
        }
      }
      for (std::size_t i = given; i < fds.size(); ++i) {
        close(fds[i]);
      }
      return false;
    }
  }
  return true;
}

TreeRunner::PairWriting TreeRunner::ChoosePairWriter(const PairTask& task,
                                                     const PairFiles& files) {
  const bool hasA = task.has[0];
  const bool hasB = task.has[1];
  const uint32_t* mode = files.mode;
  PairWriting writing;
  if (run_.form != TreeForm::kUnified) {
    writing.heading = Heading(task.path);
    if (run_.form == TreeForm::kBeside) {
      writing.inner = run_.makeWriter(
          InputLabels{hasA ? UnderTop(run_.topA, task.path) : "/dev/null",
                      hasB ? UnderTop(run_.topB, task.path) : "/dev/null"});
    } else {
      writing.inner = std::make_unique<TreeBlocks>(run_.settings);
    }
    return writing;
  }
  const std::string pathA = "a/" + task.path;
  const std::string pathB = "b/" + task.path;
  writing.heading = "diff --git " + QuotedPatchName(pathA) + " " +
                    QuotedPatchName(pathB) + "\n";
  if (!hasA) {
    writing.heading +=
        "new file mode " + std::string(PatchMode(mode[1])) + "\n";
  } else if (!hasB) {
    writing.heading +=
        "deleted file mode " + std::string(PatchMode(mode[0])) + "\n";
    if (files.empty[0]) {
      // Without a hunk, patch takes the deletion of an empty file for
      // an addition, unless the index line names the empty blob.
      writing.heading += "index e69de29..0000000\n";
    }
  } else if (PatchMode(mode[0]) != PatchMode(mode[1])) {
    writing.heading += "old mode " + std::string(PatchMode(mode[0])) +
                       "\nnew mode " + std::string(PatchMode(mode[1])) + "\n";
  }
  writing.forced = PatchForced(task, files);
  writing.inner =
      run_.makeWriter(InputLabels{hasA ? pathA : std::string("/dev/null"),
                                  hasB ? pathB : std::string("/dev/null")});
  return writing;
}

bool TreeRunner::ReportPair(const PairTask& task, const PairFiles& files) {
  const bool patch = run_.form == TreeForm::kUnified;
  const bool hasA = task.has[0];
  const bool hasB = task.has[1];
  const bool onlyOneSide = !hasA || !hasB;
  PairWriting writing = ChoosePairWriter(task, files);
  TreePairWriter writer(writing.inner.get(), writing.heading, writing.forced,
                        run_.form == TreeForm::kDesigned && !onlyOneSide,
                        run_.reportEqual && !patch);
  pairStop.begun = writer.Begun();
  if (patch) {
    const uint32_t* mode = files.mode;
    writer.SetBinaryPatch(
        hasA, hasB,
        hasA && hasB && PatchMode(mode[0]) == PatchMode(mode[1])
            ? std::string(PatchMode(mode[0]))
            : std::string());
  }
  RunComparison(&writer, onlyOneSide);
  writer.Finish();
  FlushReport();
  return !runState.noDifferences || fileA.endOfInput != fileB.endOfInput;
}

std::string TreeRunner::ComparePair(std::string_view bytes,
                                    const std::vector<int>& fds, int outFd) {
  const PairTask task = DecodeTask(bytes);
  StartPairEngine(outFd);
  // Both files are opened before anything is written: one that cannot be
  // is the parent's to report, in its turn.
  PairResult result;
  PairFiles files;
  files.mode[0] = task.mode[0];
  files.mode[1] = task.mode[1];
  if (!OpenPairFiles(task, fds, &files, &result)) {
    return EncodeResult(result);
  }
  for (int side = 0; side < 2; ++side) {
    FileState* file = side == 0 ? &fileA : &fileB;
    if (task.has[side]) {
      BindInputFd(&file->input, files.opened[side],
                  UnderTop(side == 0 ? run_.topA : run_.topB, task.path));
    } else {
      BindInput(&file->input, "/dev/null");
    }
  }
  const bool onlyOneSide = !task.has[0] || !task.has[1];
  pairStop.heading = Heading(task.path);
  pairStop.begun = nullptr;
  pairStop.apart = run_.form == TreeForm::kUnified;
  SetStopLineWriter(WritePairStop);
  const bool differs = run_.quiet ? FilesDiffer() : ReportPair(task, files);
  SetStopLineWriter(nullptr);
  pairStop.begun = nullptr;
  const bool forced =
      run_.form == TreeForm::kUnified && PatchForced(task, files);
  result.outcome = differs || forced || onlyOneSide ? PairOutcome::kDiffer
                                                    : PairOutcome::kEqual;
  result.longLine = runState.longLineSeen;
  CloseInput(&fileA.input);
  CloseInput(&fileB.input);
  return EncodeResult(result);
}

void TreeRunner::OpenTops(int tops[2]) {
  for (int side = 0; side < 2; ++side) {
    const std::string& top = side == 0 ? run_.topA : run_.topB;
    tops[side] = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tops[side] < 0) {
      IoErrorStop(errno, top);
    }
  }
}

void TreeRunner::ChooseErrorCopy() {
  copyErrors_ = !run_.quiet && run_.form != TreeForm::kUnified &&
                isatty(STDOUT_FILENO) == 0;
  if (copyErrors_) {
    struct stat output;
    struct stat error;
    copyErrors_ =
        !(fstat(STDOUT_FILENO, &output) == 0 &&
          fstat(STDERR_FILENO, &error) == 0 && output.st_dev == error.st_dev &&
          output.st_ino == error.st_ino);
  }
}

void TreeRunner::CompareOnWorkers(const int tops[2]) {
  WorkerPool pool(
      WorkerCount(run_.jobs),
      [this](std::string_view task, const std::vector<int>& fds, int outFd) {
        // The worker's messages go into its output, which is
        // written in its turn; a patch's go to standard error
        // alone.
        SetDiagnosticCopy(false);
        // Each pair takes its read buffers and records afresh:
        // from the worker's heap, kept from one pair to the
        // next, they are not mapped and faulted in again for
        // every pair.
        mallopt(M_MMAP_THRESHOLD, kWorkerHeapBlock);
        mallopt(M_TRIM_THRESHOLD, kWorkerHeapKept);
        return ComparePair(task, fds, outFd);
      });
  pool_ = &pool;
  TreeWalk walk(tops[0], tops[1], run_.walk);
  std::optional<TreeItem> held = DriveWalk(&pool, &walk);
  if (stopped_) {
    pool.Kill();
  }
  if (held) {
    for (int fd : {held->fdA, held->fdB}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
  pool_ = nullptr;
}

std::optional<TreeItem> TreeRunner::DriveWalk(WorkerPool* pool,
                                              TreeWalk* walk) {
  std::optional<TreeItem> held;
  bool walked = false;
  while (!stopped_) {
    while (!walked && slots_.size() < kMostSlots && waiting_ < kWaitingCap) {
      if (!held) {
        TreeItem item;
        if (!walk->Next(&item)) {
          walked = true;
          break;
        }
        held = std::move(item);
      }
      if (held->type == TreeItem::Type::kPair && pool->Free() < 0) {
        break;
      }
      Take(*held);
      held.reset();
    }
    WriteReady();
    if (stopped_ || (walked && slots_.empty())) {
      break;
    }
    if (!pool->Busy()) {
      continue;
    }
    pool->Wait(this, [this](uint64_t task) {
      // The first pair's output is always taken; the others' while the
      // waiting reports are under their cap.
      return task == firstSlot_ || waiting_ < kWaitingCap;
    });
  }
  return held;
}

int TreeRunner::Run() {
  int tops[2];
  OpenTops(tops);
  ChooseErrorCopy();
  WriteHeader();
  FlushReport();
  tops_[0] = dup(tops[0]);
  tops_[1] = dup(tops[1]);
  CompareOnWorkers(tops);
  close(tops_[0]);
  close(tops_[1]);
  WriteSummary();
  FlushReport();
  if (trouble_) {
    return 2;
  }
  // A folder seen before is no difference; every other entry not
  // compared is.
  const bool differ =
      differ_ > 0 || onlyA_ > 0 || onlyB_ > 0 || stopped_ ||
      std::ranges::any_of(notCompared_, [](const auto& counted) {
        return counted.first != Reason::kSeenBefore && counted.second > 0;
      });
  return (run_.statusTellsOutcome || run_.quiet) && differ ? 1 : 0;
}

}  // namespace

TreePairWriter::TreePairWriter(ReportWriter* inner, std::string heading,
                               bool forced, bool emptyLines, bool reportEqual)
    : inner_(inner),
      heading_(std::move(heading)),
      forced_(forced),
      emptyLines_(emptyLines),
      reportEqual_(reportEqual) {}

void TreePairWriter::Begin() {
  if (!begun_) {
    begun_ = true;
    ReportText(heading_);
    inner_->StartReport(inputs_);
  }
}

void TreePairWriter::StartReport(const ReportInputs& inputs) {
  inputs_ = inputs;
  if (forced_) {
    Begin();
  }
  if (emptyLines_ && inputs.emptyA != inputs.emptyB) {
    Begin();
    ReportEmptyFiles(inputs);
  }
}

void TreePairWriter::SetBinaryPatch(bool hasA, bool hasB, std::string mode) {
  binaryPatch_ = true;
  hasA_ = hasA;
  hasB_ = hasB;
  mode_ = std::move(mode);
}

void TreePairWriter::WriteBinaryDifference(uint64_t at) {
  Begin();
  if (!binaryPatch_) {
    inner_->WriteBinaryDifference(at);
    return;
  }
  ReportText("index ");
  ReportText(hasA_ ? GitBlobName(inputs_.a->fd, inputs_.a->name)
                   : NoBlobName());
  ReportText("..");
  ReportText(hasB_ ? GitBlobName(inputs_.b->fd, inputs_.b->name)
                   : NoBlobName());
  if (!mode_.empty()) {
    ReportText(" " + mode_);
  }
  ReportLineEnd();
  ReportLine("GIT binary patch");
  // The new bytes, then the old ones for the patch taken back.
  WriteLiteralHunk(inputs_.b->fd, inputs_.b->name);
  WriteLiteralHunk(inputs_.a->fd, inputs_.a->name);
}

void TreePairWriter::WriteBlock(const Block& block) {
  Begin();
  inner_->WriteBlock(block);
}

void TreePairWriter::EndReport(const EqualStretch& after,
                               const RunOutcome& outcome) {
  if (begun_) {
    inner_->EndReport(after, outcome);
  }
}

void TreePairWriter::Finish() {
  if (!begun_ && reportEqual_) {
    ReportText(heading_);
    ReportLine(" No Differences.");
  }
}

int RunTrees(const TreeRun& run) {
  EngineStart start{runState, tuning, recordHeap.capacity};
  TreeRunner runner(run, start);
  return runner.Run();
}

}  // namespace duotext
