#ifndef DUOTEXT_TREES_TREE_WALK_H_
#define DUOTEXT_TREES_TREE_WALK_H_

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trees/glob_match.h"

namespace duotext {

// What an entry of a folder is.
enum class EntryKind : uint8_t {
  kMissing,  // no entry of that name
  kFile,
  kFolder,
  kLink,
  kFifo,
  kSocket,
  kCharDevice,
  kBlockDevice,
  kOther,
};

// The kind of an entry of "mode".
EntryKind KindOfMode(mode_t mode);

// "a file", "a folder", "a FIFO", ...: how a line names a kind.
std::string_view KindWords(EntryKind kind);

// How the walk reads the two trees.
struct WalkOptions {
  // Symbolic links are followed to what they name; otherwise a link is an
  // entry of its own, compared by its target.
  bool follow = false;
  // Each tree's .gitignore files leave out the entries they match.
  bool gitIgnore = false;
  // An entry only on one side is compared against an empty file (a
  // folder's files each in turn) rather than named.
  bool newFile = false;
  // Shell globs: an entry whose name or whose path from the top one of
  // them matches is left out of both trees.
  std::vector<std::string> excludes;
  // A link is compared as a file that holds its target (as a patch
  // writes one), where otherwise its target alone is compared.
  bool linksAsFiles = false;
};

// One step of the walk, in the trees' order.
struct TreeItem {
  enum class Type : uint8_t {
    // Two files to compare ("kindA" kMissing: none on that side, to be
    // compared as empty), which the caller opens by their path. A link
    // compared as a file is its target's bytes without a line end, in a
    // file open on "fdA" or "fdB" that is the caller's to close.
    kPair,
    // An entry only in one tree ("side" 'a' or 'b'), named in "folder".
    kOnlyIn,
    // Two entries that cannot be compared: "kindA" and "kindB" say why.
    kNotCompared,
    // Two links to different targets ("targetA", "targetB"), or to the same
    // one ("equal").
    kLinks,
    // A folder reached a second time through a link, not walked again.
    kSeenBefore,
    // An entry that could not be read: "error" is the error number and
    // "side" the tree.
    kError,
  };
  Type type = Type::kPair;
  // The entry's path from the tops ("src/util.c"); for kOnlyIn the
  // folder's path ("src", empty at the top) and "name" the entry's name.
  std::string path;
  std::string name;
  char side = 'a';
  EntryKind kindA = EntryKind::kMissing;
  EntryKind kindB = EntryKind::kMissing;
  int fdA = -1;
  int fdB = -1;
  // The modes of two links compared as files, for a patch's header.
  uint32_t modeA = 0;
  uint32_t modeB = 0;
  std::string targetA;
  std::string targetB;
  bool equal = false;
  int error = 0;
};

// Walks two trees together: the entries of each pair of folders paired by
// name, in the byte order of the names, a pair of folders walked at its
// place in that order. Every folder is read through a descriptor of the
// folder above it (openat, fstatat), never by a path from the top, so a
// tree of any depth and any names is walked, and an entry that vanishes or
// changes while it is walked is an error of its own that the walk goes on
// after.
class TreeWalk {
 public:
  // "topA" and "topB" are open descriptors of the two top folders, which
  // the walk closes at its end.
  TreeWalk(int topA, int topB, WalkOptions options);
  ~TreeWalk();
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  // The next step into "*item"; false once both trees are walked. The
  // descriptors of a kPair are the caller's to close.
  bool Next(TreeItem* item);

 private:
  struct Entry {
    std::string name;
    EntryKind kind;
  };
  struct Frame;

  // Reads the folders "fdA" and "fdB" (-1: none on that side) at "path"
  // (ending in "/" below the tops) and makes them the folder walked next;
  // once it is walked, the entry "after" of the folder above it is
  // visited on its one side "afterSide" (none when its kind is kMissing).
  void PushFrame(int fdA, int fdB, std::string path, Entry after,
                 char afterSide);
  void ReadFolder(Frame* frame, int side);
  void Visit(Frame* frame, const std::string& name, EntryKind kindA,
             EntryKind kindB);
  void VisitOneSide(Frame* frame, const std::string& name, char side,
                    EntryKind kind, Entry after = {"", EntryKind::kMissing},
                    char afterSide = 'b');
  int OpenFolder(Frame* frame, int side, const std::string& name);
  void AddPair(Frame* frame, const std::string& name, EntryKind kindA,
               EntryKind kindB);
  void AddError(char side, const std::string& path, int error);
  // A file that holds the target of the link "name" of "frame" on
  // "side"; -1 after an error item.
  int OpenLink(Frame* frame, int side, const std::string& name);
  bool Excluded(const std::string& path, const std::string& name) const;

  WalkOptions options_;
  std::vector<std::unique_ptr<Frame>> frames_;
  std::vector<TreeItem> ready_;
  std::size_t readyNext_ = 0;
  // The folders entered on each side, where links are followed.
  std::set<std::pair<dev_t, ino_t>> seen_[2];
};

}  // namespace duotext

#endif  // DUOTEXT_TREES_TREE_WALK_H_
