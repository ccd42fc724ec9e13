#ifndef DUOTEXT_TREES_WORKER_POOL_H_
#define DUOTEXT_TREES_WORKER_POOL_H_

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace duotext {

// What a worker does with one task: "task" is the caller's message, "fds"
// the descriptors given with it (the work's to close), and whatever the
// work writes to "outFd" is the task's output. Returns the task's result,
// a short message for the caller, never empty. The work may also end its
// worker (a failed read, say): the output written so far is the task's,
// and the pool starts another worker in its place.
using PoolWork = std::function<std::string(
    std::string_view task, const std::vector<int>& fds, int outFd)>;

// What the pool tells its caller of a task, by the number the caller gave
// it: its output piece by piece, then its result or the end of its
// worker.
class PoolEvents {
 public:
  virtual ~PoolEvents() = default;
  virtual void Output(uint64_t task, std::string_view bytes) = 0;
  virtual void Done(uint64_t task, std::string_view result) = 0;
  // The worker ended during the task with "status" (128 + a signal).
  virtual void Failed(uint64_t task, int status) = 0;
};

// Workers that run tasks side by side, each a child process of its own:
// the comparison's engine keeps its state in the process, so each worker
// has its own. A worker holds a few tasks, the one it runs and the next
// ones, so that it does not wait for the caller between them; each task's
// output comes back through a pipe of its own, read only when the caller
// wants it (so that a worker whose output must wait waits, once the pipe
// is full).
class WorkerPool {
 public:
  // The most tasks a worker holds: the one it runs and those it runs
  // next, so that it is not left waiting for the walk between pairs.
  static constexpr int kHeldTasks = 4;

  // Starts "count" workers running "work".
  WorkerPool(int count, PoolWork work);
  // Ends the workers: each finishes its tasks and leaves.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // A worker that can take a task now (the least loaded), or -1.
  int Free() const;
  // True while some worker holds a task.
  bool Busy() const;

  // Gives the task numbered "id", its message "task" and the descriptors
  // "fds" (the caller keeps its own) to the free "worker".
  void Give(int worker, uint64_t id, std::string_view task,
            const std::vector<int>& fds);

  // Waits for the next events of the workers whose first task "reading"
  // says true for, and tells them to "events".
  // REQUIRES: at least one such worker.
  void Wait(PoolEvents* events, const std::function<bool(uint64_t)>& reading);

  // Ends every worker at once.
  void Kill();

 private:
  // A task given and not yet done, kept until then so that it can be
  // given again when its worker ended before it.
  struct Held {
    uint64_t id;
    std::string task;
    std::vector<int> fds;  // copies, closed once it is done
    int pipe;              // which output pipe it writes to
  };
  struct Worker {
    pid_t pid = -1;
    int control = -1;  // the parent's end of the task socket
    int output[kHeldTasks] = {-1, -1, -1, -1};     // the pipes' read ends
    int writeEnds[kHeldTasks] = {-1, -1, -1, -1};  // in the worker
    std::deque<Held> held;
  };

  void Start(int index);
  void Send(int index, const Held& held);
  void Drain(int index, int pipe, PoolEvents* events);
  void Finish(int index);
  void Reap(int index, PoolEvents* events);
  [[noreturn]] void RunWorker(int index, int control);

  std::vector<Worker> workers_;
  PoolWork work_;
};

// In a worker: sends the results of the tasks it has finished that it
// has not sent yet. For a work that ends its worker, before it ends.
void SendWorkerResults();

// How many workers "jobs" asks for: itself when positive, else one for
// each processor the process may run on.
int WorkerCount(int jobs);

}  // namespace duotext

#endif  // DUOTEXT_TREES_WORKER_POOL_H_
