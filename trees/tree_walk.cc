/*
 * Walks two folder trees in step, using a stack of frames instead of recursion: a frame holds one
 * pair of open folders with the sorted, filtered entries of both. Next hands out queued items
 * first; when the queue is empty it merges the top frame's two lists by name and gives each name
 * to Visit. Visit picks by the two kinds: it queues an item, or pushes a frame for a folder to be
 * walked before the rest of its parent. Errors become queued items too, so one unreadable entry
 * does not end the walk. Ignore rules pass from parent frame to child as the frames are pushed.
 */
#include "trees/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/io_stop.h"

namespace duotext {
namespace {

// The most of a .gitignore file that is read.
constexpr std::size_t kLargestIgnoreFile = 1 << 20;

}  // namespace

EntryKind KindOfMode(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return EntryKind::kFile;
    case S_IFDIR:
      return EntryKind::kFolder;
    case S_IFLNK:
      return EntryKind::kLink;
    case S_IFIFO:
      return EntryKind::kFifo;
    case S_IFSOCK:
      return EntryKind::kSocket;
    case S_IFCHR:
      return EntryKind::kCharDevice;
    case S_IFBLK:
      return EntryKind::kBlockDevice;
  }
  return EntryKind::kOther;
}

namespace {

// Maps the type that readdir gives. Some file systems give DT_UNKNOWN, which falls through to
// kMissing; ReadFolder takes that as a sign to ask fstatat for the real kind.
EntryKind KindOfType(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_LNK:
      return EntryKind::kLink;
    case DT_FIFO:
      return EntryKind::kFifo;
    case DT_SOCK:
      return EntryKind::kSocket;
    case DT_CHR:
      return EntryKind::kCharDevice;
    case DT_BLK:
      return EntryKind::kBlockDevice;
  }
  return EntryKind::kMissing;
}

// Kinds a patch can write: a file, a folder of them, a link.
bool Writable(EntryKind kind) {
  return kind == EntryKind::kFile || kind == EntryKind::kFolder ||
         kind == EntryKind::kLink;
}

// The target of the link "name" in the folder "fd"; false with errno set.
bool ReadLink(int fd, const std::string& name, std::string* target) {
  // readlinkat cuts a long target without an error and adds no terminator, so a result that fills
  // the buffer may be incomplete. A target of 256 bytes fills the first buffer and is read again
  // into 512, where 256 < 512 shows that it is whole.
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = readlinkat(fd, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
      return false;
    }
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      *target = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string_view KindWords(EntryKind kind) {
  switch (kind) {
    case EntryKind::kMissing:
      return "missing";
    case EntryKind::kFile:
      return "a file";
    case EntryKind::kFolder:
      return "a folder";
    case EntryKind::kLink:
      return "a symbolic link";
    case EntryKind::kFifo:
      return "a FIFO";
    case EntryKind::kSocket:
      return "a socket";
    case EntryKind::kCharDevice:
      return "a character device";
    case EntryKind::kBlockDevice:
      return "a block device";
    case EntryKind::kOther:
      break;
  }
  return "of an unknown kind";
}

// One level of the walk: a pair of folders, or a single one when the other descriptor is -1. The
// frame owns its descriptors, which must stay open while its entries are visited, since those are
// opened relative to them.
struct TreeWalk::Frame {
  int fd[2] = {-1, -1};
  // The folder's path from the tops: empty at the top, else ending in "/".
  std::string path;
  std::vector<Entry> entries[2];
  // The index of the first entry on each side not yet visited. It is kept here so that a parent
  // resumes where it stopped once a child frame is popped.
  std::size_t next[2] = {0, 0};
  // The rules in force here: those copied from the parent frame, then this folder's own at the
  // end.
  std::vector<IgnoreLevel> ignore[2];
  // An entry of the parent folder put off until this folder is walked; kMissing means there is
  // none.
  Entry after{"", EntryKind::kMissing};
  char afterSide = 'b';
};

TreeWalk::TreeWalk(int topA, int topB, WalkOptions options)
    : options_(std::move(options)) {
  for (int side = 0; side < 2; ++side) {
    struct stat info;
    // The tops are recorded as seen, so that a link inside a tree leading back to its top is
    // reported instead of walked again.
    if (options_.follow && fstat(side == 0 ? topA : topB, &info) == 0) {
      seen_[side].insert({info.st_dev, info.st_ino});
    }
  }
  // The top folders are listed here, in the constructor. Errors from reading them are already
  // queued before the first call of Next.
  PushFrame(topA, topB, "", Entry{"", EntryKind::kMissing}, 'b');
}

TreeWalk::~TreeWalk() {
  // Next closes a frame's descriptors when it pops it, so frames are left here only when the walk
  // was given up before its end.
  for (auto& frame : frames_) {
    for (int fd : frame->fd) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
  for (TreeItem& item : ready_) {
    for (int fd : {item.fdA, item.fdB}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
}

// A glob may match either form: for "src/util.c" both "util.c" and "src/util.c" are tried.
bool TreeWalk::Excluded(const std::string& path,
                        const std::string& name) const {
  return std::ranges::any_of(options_.excludes, [&](const std::string& glob) {
    return GlobMatches(glob, name) || GlobMatches(glob, path);
  });
}

void TreeWalk::AddError(char side, const std::string& path, int error) {
  TreeItem item;
  item.type = TreeItem::Type::kError;
  item.side = side;
  item.path = path;
  item.error = error;
  ready_.push_back(std::move(item));
}

// Lists one side of a frame, sorts it, reads its .gitignore and drops what is left out. On a
// failure to open the listing, that side simply has no entries, beside the queued error.
void TreeWalk::ReadFolder(Frame* frame, int side) {
  const int fd = frame->fd[side];
  const char letter = side == 0 ? 'a' : 'b';
  std::vector<Entry>& entries = frame->entries[side];
  // closedir closes the descriptor it was given, while the frame still needs its own for openat
  // and readlinkat; the listing therefore takes a duplicate.
  int listed = dup(fd);
  DIR* folder = listed < 0 ? nullptr : fdopendir(listed);
  if (folder == nullptr) {
    AddError(letter, frame->path, errno);
    if (listed >= 0) {
      close(listed);
    }
    return;
  }
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call. Entries read before an error are kept.
    errno = 0;
    struct dirent* entry = readdir(folder);
    if (entry == nullptr) {
      if (errno != 0) {
        AddError(letter, frame->path, errno);
      }
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    EntryKind kind = KindOfType(entry->d_type);
    if (kind == EntryKind::kMissing ||
        (kind == EntryKind::kLink && options_.follow)) {
      // A link to nothing, followed or not, is a link; an entry gone
      // since it was listed is no entry any more.
      struct stat info;
      // The second call matters when following: the first fails for a dangling link, and the
      // second then describes the link itself.
      if (fstatat(fd, name.c_str(), &info,
                  options_.follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0 &&
          fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        continue;
      }
      kind = KindOfMode(info.st_mode);
    }
    entries.push_back(Entry{std::move(name), kind});
  }
  closedir(folder);
  // Next's merge depends on this order. Strings compare by unsigned bytes, so names starting with
  // a UTF-8 lead byte come after the ASCII ones.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& x, const Entry& y) { return x.name < y.name; });
  if (options_.gitIgnore) {
    // O_NONBLOCK keeps a FIFO of this name from blocking the open, and the S_ISREG check then
    // turns it away. O_NOFOLLOW makes a symbolic link fail to open. In these cases, as when there
    // is no such file, no rules are added and no error is queued.
    int file =
        openat(fd, ".gitignore",
               O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (file >= 0 && fstat(file, &info) == 0 && S_ISREG(info.st_mode)) {
      std::string text(
          std::min<std::size_t>(static_cast<std::size_t>(info.st_size),
                                kLargestIgnoreFile),
          '\0');
      // A short read shrinks the text to what arrived, and a failed one leaves it empty, so no
      // zero bytes reach the parser.
      ssize_t n = pread(file, text.data(), text.size(), 0);
      text.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
      std::vector<IgnoreRule> rules = ParseIgnoreRules(text);
      if (!rules.empty()) {
        frame->ignore[side].push_back(IgnoreLevel{frame->path, rules});
      }
    }
    if (file >= 0) {
      close(file);
    }
  }
  // Filtering waits until the folder's own rules are loaded, as they apply to its entries. A
  // folder dropped here is never opened, so nothing below it is seen. Each side uses its own
  // rules: a name ignored only in the first tree shows up as present only in the second.
  std::erase_if(entries, [&](const Entry& entry) {
    const std::string path = frame->path + entry.name;
    return Excluded(path, entry.name) ||
           (options_.gitIgnore &&
            IgnoredByRules(frame->ignore[side], path,
                           entry.kind == EntryKind::kFolder));
  });
}

void TreeWalk::PushFrame(int fdA, int fdB, std::string path, Entry after,
                         char afterSide) {
  auto frame = std::make_unique<Frame>();
  frame->fd[0] = fdA;
  frame->fd[1] = fdB;
  frame->path = std::move(path);
  frame->after = std::move(after);
  frame->afterSide = afterSide;
  // The parent's rules must be in place before ReadFolder runs, because it appends to them and
  // filters by them. The new frame is not on the stack yet, so back() is still the parent.
  if (!frames_.empty()) {
    for (int side = 0; side < 2; ++side) {
      frame->ignore[side] = frames_.back()->ignore[side];
    }
  }
  for (int side = 0; side < 2; ++side) {
    if (frame->fd[side] >= 0) {
      ReadFolder(frame.get(), side);
    }
  }
  frames_.push_back(std::move(frame));
}

// Returns a descriptor the caller owns, or -1 once an item saying why is queued. O_DIRECTORY and,
// without following, O_NOFOLLOW make the open fail if the entry has become something else since it
// was listed.
int TreeWalk::OpenFolder(Frame* frame, int side, const std::string& name) {
  const char letter = side == 0 ? 'a' : 'b';
  int fd = openat(
      frame->fd[side], name.c_str(),
      O_RDONLY | O_DIRECTORY | O_CLOEXEC | (options_.follow ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    AddError(letter, frame->path + name, errno);
    return -1;
  }
  if (options_.follow) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
      AddError(letter, frame->path + name, errno);
      close(fd);
      return -1;
    }
    // Device and inode identify a folder whatever path led to it. The set covers the whole walk of
    // that side, not just the folders above, so a second link to the same folder is also reported,
    // and cycles end.
    if (!seen_[side].insert({info.st_dev, info.st_ino}).second) {
      TreeItem item;
      item.type = TreeItem::Type::kSeenBefore;
      item.side = letter;
      item.path = frame->path + name;
      ready_.push_back(std::move(item));
      close(fd);
      return -1;
    }
  }
  return fd;
}

int TreeWalk::OpenLink(Frame* frame, int side, const std::string& name) {
  const char letter = side == 0 ? 'a' : 'b';
  const std::string path = frame->path + name;
  std::string target;
  if (!ReadLink(frame->fd[side], name, &target)) {
    AddError(letter, path, errno);
    return -1;
  }
  // An anonymous memory file lets the target be read through a descriptor like file contents.
  // Writing leaves the offset at the end, hence the rewind to 0.
  int fd = memfd_create("link", MFD_CLOEXEC);
  if (fd < 0 || WriteAll(fd, target) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
    AddError(letter, path, errno);
    if (fd >= 0) {
      close(fd);
    }
    return -1;
  }
  return fd;
}

// Queues a pair. Only links get descriptors; for plain files they stay -1. If a link cannot be
// read, the pair is dropped and OpenLink's error stands in its place.
void TreeWalk::AddPair(Frame* frame, const std::string& name, EntryKind kindA,
                       EntryKind kindB) {
  TreeItem item;
  item.type = TreeItem::Type::kPair;
  item.path = frame->path + name;
  item.kindA = kindA;
  item.kindB = kindB;
  if (kindA == EntryKind::kLink) {
    item.fdA = OpenLink(frame, 0, name);
    item.modeA = S_IFLNK | 0777;
    if (item.fdA < 0) {
      return;
    }
  }
  if (kindB == EntryKind::kLink) {
    item.fdB = OpenLink(frame, 1, name);
    item.modeB = S_IFLNK | 0777;
    if (item.fdB < 0) {
      // The item is not queued, so nobody else would close the first link's descriptor.
      if (item.fdA >= 0) {
        close(item.fdA);
      }
      return;
    }
  }
  ready_.push_back(std::move(item));
}

// Handles an entry taken as present on one side, then the put-off entry "after", if there is one.
// Visit uses "after" to show a changed entry as a removal followed by an addition at the same
// name.
void TreeWalk::VisitOneSide(Frame* frame, const std::string& name, char side,
                            EntryKind kind, Entry after, char afterSide) {
  const int index = side == 'a' ? 0 : 1;
  if (!options_.newFile || !Writable(kind)) {
    TreeItem item;
    item.type = TreeItem::Type::kOnlyIn;
    item.side = side;
    // The trailing slash is cut: "src/" becomes "src", and the top stays empty.
    item.path = frame->path.empty()
                    ? std::string()
                    : frame->path.substr(0, frame->path.size() - 1);
    item.name = name;
    (index == 0 ? item.kindA : item.kindB) = kind;
    ready_.push_back(std::move(item));
  } else if (kind == EntryKind::kFolder) {
    int fd = OpenFolder(frame, index, name);
    if (fd >= 0) {
      // With -1 on the other side, everything below is one-sided as well. The frame takes over
      // "after", and the early return keeps it from being visited before the folder's contents.
      PushFrame(index == 0 ? fd : -1, index == 1 ? fd : -1,
                frame->path + name + "/", std::move(after), afterSide);
      return;
    }
  } else {
    AddPair(frame, name, index == 0 ? kind : EntryKind::kMissing,
            index == 1 ? kind : EntryKind::kMissing);
  }
  // Reached for anything but a folder that was opened, including one that failed to open. The call
  // passes no further "after", so the recursion goes one level deep.
  if (after.kind != EntryKind::kMissing) {
    VisitOneSide(frame, after.name, afterSide, after.kind);
  }
}

void TreeWalk::Visit(Frame* frame, const std::string& name, EntryKind kindA,
                     EntryKind kindB) {
  if (kindA == EntryKind::kMissing) {
    VisitOneSide(frame, name, 'b', kindB);
    return;
  }
  if (kindB == EntryKind::kMissing) {
    VisitOneSide(frame, name, 'a', kindA);
    return;
  }
  if (kindA == EntryKind::kFolder && kindB == EntryKind::kFolder) {
    int fdA = OpenFolder(frame, 0, name);
    // The second folder is not tried once the first has failed, so the pair gives one item, and
    // neither side is walked.
    int fdB = fdA < 0 ? -1 : OpenFolder(frame, 1, name);
    if (fdB < 0) {
      if (fdA >= 0) {
        close(fdA);
      }
      return;
    }
    PushFrame(fdA, fdB, frame->path + name + "/",
              Entry{"", EntryKind::kMissing}, 'b');
    return;
  }
  if (kindA == EntryKind::kFile && kindB == EntryKind::kFile) {
    AddPair(frame, name, kindA, kindB);
    return;
  }
  if (kindA == EntryKind::kLink && kindB == EntryKind::kLink) {
    TreeItem item;
    item.type = TreeItem::Type::kLinks;
    item.path = frame->path + name;
    item.kindA = kindA;
    item.kindB = kindB;
    if (!ReadLink(frame->fd[0], name, &item.targetA)) {
      AddError('a', item.path, errno);
      return;
    }
    if (!ReadLink(frame->fd[1], name, &item.targetB)) {
      AddError('b', item.path, errno);
      return;
    }
    item.equal = item.targetA == item.targetB;
    if (!item.equal && options_.linksAsFiles) {
      // As a patch changes a link: the old one deleted, the new one
      // added, which patch and git apply both take.
      VisitOneSide(frame, name, 'a', kindA, Entry{name, kindB}, 'b');
      return;
    }
    ready_.push_back(std::move(item));
    return;
  }
  // Equal writable kinds have all returned above, so the two differ here. With a folder in the
  // first tree and a file in the second, the folder's files come first and the file after them.
  if (options_.newFile && Writable(kindA) && Writable(kindB)) {
    // What a patch writes for an entry that changed its kind: the old
    // one deleted, then the new one added.
    VisitOneSide(frame, name, 'a', kindA, Entry{name, kindB}, 'b');
    return;
  }
  TreeItem item;
  item.type = TreeItem::Type::kNotCompared;
  item.path = frame->path + name;
  item.kindA = kindA;
  item.kindB = kindB;
  ready_.push_back(std::move(item));
}

// Loops because a visit may queue nothing, as when it only pushes a folder. The queue is emptied
// before another entry is visited, which keeps items in walk order.
bool TreeWalk::Next(TreeItem* item) {
  for (;;) {
    if (readyNext_ < ready_.size()) {
      *item = std::move(ready_[readyNext_++]);
      if (readyNext_ == ready_.size()) {
        ready_.clear();
        readyNext_ = 0;
      }
      return true;
    }
    if (frames_.empty()) {
      return false;
    }
    Frame* frame = frames_.back().get();
    const Entry* a = frame->next[0] < frame->entries[0].size()
                         ? &frame->entries[0][frame->next[0]]
                         : nullptr;
    const Entry* b = frame->next[1] < frame->entries[1].size()
                         ? &frame->entries[1][frame->next[1]]
                         : nullptr;
    if (a == nullptr && b == nullptr) {
      for (int fd : frame->fd) {
        if (fd >= 0) {
          close(fd);
        }
      }
      // Taken out before pop_back destroys the frame. The put-off entry belongs to the parent,
      // which is the top of the stack after the pop.
      Entry after = std::move(frame->after);
      char afterSide = frame->afterSide;
      frames_.pop_back();
      if (after.kind != EntryKind::kMissing && !frames_.empty()) {
        VisitOneSide(frames_.back().get(), after.name, afterSide, after.kind);
      }
      continue;
    }
    std::string name;
    EntryKind kindA = EntryKind::kMissing;
    EntryKind kindB = EntryKind::kMissing;
    // The smaller name goes first, alone on its side; equal names pass both tests and form a pair.
    // With "B" against "a", only "B" is taken and "a" waits for a later round. Both indexes move
    // on before Visit, which may push a child frame, so the parent never repeats an entry.
    if (a != nullptr && (b == nullptr || a->name <= b->name)) {
      name = a->name;
      kindA = a->kind;
      ++frame->next[0];
    }
    if (b != nullptr && (a == nullptr || b->name <= a->name)) {
      name = b->name;
      kindB = b->kind;
      ++frame->next[1];
    }
    Visit(frame, name, kindA, kindB);
  }
}

}  // namespace duotext
