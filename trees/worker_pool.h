#ifndef DUOTEXT_TREES_WORKER_POOL_H_
#define DUOTEXT_TREES_WORKER_POOL_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace duotext {

// What a worker does with one task: "task" is the caller's message, "fds"
// the descriptors given with it (the work's to close), and whatever the
// work writes to "outFd" is the task's output. Returns the task's result,
// a short message for the caller. The work may also end its worker (a
// failed read, say): the output written so far is the task's, and the
// pool starts another worker in its place.
using PoolWork = std::function<std::string(
    std::string_view task, const std::vector<int>& fds, int outFd)>;

// What the pool tells its caller, one worker's events in order: the
// output of its task piece by piece, then its result or its end.
class PoolEvents {
 public:
  virtual ~PoolEvents() = default;
  virtual void Output(int worker, std::string_view bytes) = 0;
  virtual void Done(int worker, std::string_view result) = 0;
  // The worker ended during its task with "status" (128 + a signal).
  virtual void Failed(int worker, int status) = 0;
};

// Workers that run tasks side by side, each a child process of its own:
// the comparison's engine keeps its state in the process, so each worker
// has its own. A worker takes one task at a time; its output comes back
// through a pipe, read only when the caller wants it (so that a worker
// whose output must wait waits, once the pipe is full).
class WorkerPool {
 public:
  // Starts "count" workers running "work".
  WorkerPool(int count, PoolWork work);
  // Ends the workers: each finishes its task, if any, and leaves.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int Size() const { return static_cast<int>(workers_.size()); }
  bool Busy(int worker) const { return workers_[worker].busy; }
  // An idle worker, or -1.
  int Idle() const;

  // Gives "task" and the descriptors "fds" to the idle "worker" (the
  // caller keeps its own descriptors).
  void Give(int worker, std::string_view task, const std::vector<int>& fds);

  // Waits for the next events of the busy workers for which "reading"
  // says true, and tells them to "events".
  // REQUIRES: at least one such worker.
  void Wait(PoolEvents* events, const std::function<bool(int)>& reading);

  // Ends every worker at once, busy or not.
  void Kill();

 private:
  struct Worker {
    pid_t pid = -1;
    int control = -1;  // the parent's end of the task socket
    int output = -1;   // the read end of the output pipe
    bool busy = false;
  };

  void Start(int index);
  void Drain(int index, PoolEvents* events);
  void Reap(int index, PoolEvents* events);
  [[noreturn]] void RunWorker(int control, int output);

  std::vector<Worker> workers_;
  PoolWork work_;
};

// How many workers "jobs" asks for: itself when positive, else one for
// each processor the process may run on.
int WorkerCount(int jobs);

}  // namespace duotext

#endif  // DUOTEXT_TREES_WORKER_POOL_H_
