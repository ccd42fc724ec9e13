#include "trees/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/io_stop.h"

namespace duotext {
namespace {

// The most bytes a task or a result may take.
constexpr std::size_t kLargestMessage = 1 << 20;
constexpr int kMostDescriptors = 4;

// Sends "message" with "fds" on the socket "fd"; false when the other end
// is gone.
bool SendMessage(int fd, std::string_view message,
                 const std::vector<int>& fds) {
  struct iovec part = {const_cast<char*>(message.data()), message.size()};
  struct msghdr header = {};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  alignas(struct cmsghdr) char room[CMSG_SPACE(sizeof(int) * kMostDescriptors)];
  if (!fds.empty()) {
    header.msg_control = room;
    header.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    struct cmsghdr* control = CMSG_FIRSTHDR(&header);
    control->cmsg_level = SOL_SOCKET;
    control->cmsg_type = SCM_RIGHTS;
    control->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(control), fds.data(), sizeof(int) * fds.size());
  }
  for (;;) {
    ssize_t n = sendmsg(fd, &header, MSG_NOSIGNAL);
    if (n >= 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

// Receives one message and its descriptors; false at the end of the
// socket.
bool ReceiveMessage(int fd, std::string* message, std::vector<int>* fds,
                    int flags = 0) {
  // One buffer for every message: no message is longer, and none is empty
  // (a length of 0 is the socket's end).
  static char* const bytes = new char[kLargestMessage];
  struct iovec part = {bytes, kLargestMessage};
  struct msghdr header = {};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  alignas(struct cmsghdr) char room[CMSG_SPACE(sizeof(int) * kMostDescriptors)];
  header.msg_control = room;
  header.msg_controllen = sizeof room;
  ssize_t n;
  bool reset = false;
  for (;;) {
    n = recvmsg(fd, &header, MSG_CMSG_CLOEXEC | flags);
    if (n >= 0 || errno == EINTR) {
      if (n >= 0) {
        break;
      }
      continue;
    }
    // A worker that ended with tasks it had not read resets the socket:
    // the error comes once, before the messages it sent, which are still
    // there to read.
    if (errno == ECONNRESET && !reset) {
      reset = true;
      continue;
    }
    break;
  }
  if (n <= 0) {
    return false;
  }
  message->assign(bytes, static_cast<std::size_t>(n));
  fds->clear();
  for (struct cmsghdr* control = CMSG_FIRSTHDR(&header); control != nullptr;
       control = CMSG_NXTHDR(&header, control)) {
    if (control->cmsg_level == SOL_SOCKET && control->cmsg_type == SCM_RIGHTS) {
      std::size_t count = (control->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int received;
        std::memcpy(&received, CMSG_DATA(control) + i * sizeof(int),
                    sizeof(int));
        fds->push_back(received);
      }
    }
  }
  return true;
}

// Closes the parent's ends of a worker's channels that are open.
void CloseEnds(int control, const int* output) {
  if (control >= 0) {
    close(control);
  }
  for (int pipe = 0; pipe < WorkerPool::kHeldTasks; ++pipe) {
    if (output[pipe] >= 0) {
      close(output[pipe]);
    }
  }
}

}  // namespace

int WorkerCount(int jobs) {
  if (jobs > 0) {
    return jobs;
  }
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return CPU_COUNT(&set);
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

WorkerPool::WorkerPool(int count, PoolWork work) : work_(std::move(work)) {
  workers_.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Start(i);
  }
}

WorkerPool::~WorkerPool() {
  for (Worker& worker : workers_) {
    CloseEnds(worker.control, worker.output);
    for (Held& held : worker.held) {
      for (int fd : held.fds) {
        close(fd);
      }
    }
  }
  for (Worker& worker : workers_) {
    if (worker.pid > 0) {
      int status;
      while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

void WorkerPool::Kill() {
  for (Worker& worker : workers_) {
    if (worker.pid > 0) {
      kill(worker.pid, SIGKILL);
    }
  }
}

void WorkerPool::Start(int index) {
  Worker& worker = workers_[static_cast<std::size_t>(index)];
  int control[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) != 0) {
    IoErrorStop(errno, "(socket)");
  }
  for (int pipe = 0; pipe < kHeldTasks; ++pipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      IoErrorStop(errno, "(pipe)");
    }
    worker.output[pipe] = ends[0];
    worker.writeEnds[pipe] = ends[1];
  }
  int size = static_cast<int>(kLargestMessage);
  setsockopt(control[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(control[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  pid_t pid = fork();
  if (pid < 0) {
    IoErrorStop(errno, "(fork)");
  }
  if (pid == 0) {
    // Only its own ends: a worker that held another's pipe would keep its
    // end from being seen.
    for (const Worker& other : workers_) {
      CloseEnds(other.control, other.output);
      for (const Held& held : other.held) {
        for (int fd : held.fds) {
          close(fd);
        }
      }
    }
    close(control[0]);
    RunWorker(index, control[1]);
  }
  close(control[1]);
  for (int pipe = 0; pipe < kHeldTasks; ++pipe) {
    close(worker.writeEnds[pipe]);
    worker.writeEnds[pipe] = -1;
    fcntl(worker.output[pipe], F_SETFL, O_NONBLOCK);
  }
  worker.pid = pid;
  worker.control = control[0];
}

namespace {

// The results a worker has not sent yet, each led by its length: sent
// together, so that the walk is woken once for several pairs, and sent
// before the worker waits for a task or ends.
struct PendingResults {
  int control = -1;
  std::string bytes;
  int count = 0;
};
PendingResults pendingResults;

}  // namespace

void SendWorkerResults() {
  if (pendingResults.count > 0) {
    SendMessage(pendingResults.control, pendingResults.bytes, {});
    pendingResults.bytes.clear();
    pendingResults.count = 0;
  }
}

void WorkerPool::RunWorker(int index, int control) {
  const Worker& self = workers_[static_cast<std::size_t>(index)];
  int writeEnds[kHeldTasks];
  std::copy(std::begin(self.writeEnds), std::end(self.writeEnds), writeEnds);
  pendingResults = PendingResults{control, "", 0};
  std::string task;
  std::vector<int> fds;
  for (;;) {
    // A task waiting is taken at once; before the worker waits for one,
    // the walk has every result.
    if (!ReceiveMessage(control, &task, &fds, MSG_DONTWAIT)) {
      SendWorkerResults();
      if (!ReceiveMessage(control, &task, &fds)) {
        break;
      }
    }
    // The first byte says which pipe the task's output goes to.
    std::string result =
        work_(std::string_view(task).substr(1), fds,
              writeEnds[static_cast<unsigned char>(task[0]) % kHeldTasks]);
    const uint32_t length = static_cast<uint32_t>(result.size());
    pendingResults.bytes.append(reinterpret_cast<const char*>(&length),
                                sizeof length);
    pendingResults.bytes += result;
    if (++pendingResults.count >= kHeldTasks / 2) {
      SendWorkerResults();
    }
  }
  SendWorkerResults();
  _exit(0);
}

int WorkerPool::Free() const {
  int best = -1;
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    const std::size_t load = workers_[i].held.size();
    if (load < kHeldTasks && (best < 0 || load < workers_[best].held.size())) {
      best = static_cast<int>(i);
    }
  }
  return best;
}

bool WorkerPool::Busy() const {
  return std::ranges::any_of(
      workers_, [](const Worker& worker) { return !worker.held.empty(); });
}

void WorkerPool::Send(int index, const Held& held) {
  Worker& worker = workers_[static_cast<std::size_t>(index)];
  std::string message(1, static_cast<char>(held.pipe));
  message += held.task;
  // A worker that is gone shows at the next Wait, as its end.
  SendMessage(worker.control, message, held.fds);
}

void WorkerPool::Give(int index, uint64_t id, std::string_view task,
                      const std::vector<int>& fds) {
  Worker& worker = workers_[static_cast<std::size_t>(index)];
  Held held{id, std::string(task), {}, 0};
  for (int fd : fds) {
    held.fds.push_back(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  }
  // The pipe the other task it holds does not write to.
  // The first pipe none of its other tasks writes to.
  while (
      std::any_of(worker.held.begin(), worker.held.end(),
                  [&](const Held& other) { return other.pipe == held.pipe; })) {
    ++held.pipe;
  }
  Send(index, held);
  worker.held.push_back(std::move(held));
}

void WorkerPool::Drain(int index, int pipe, PoolEvents* events) {
  Worker& worker = workers_[static_cast<std::size_t>(index)];
  uint64_t id = 0;
  bool found = false;
  for (const Held& held : worker.held) {
    if (held.pipe == pipe) {
      id = held.id;
      found = true;
    }
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = read(worker.output[pipe], buffer, sizeof buffer);
    if (n > 0) {
      if (found) {
        events->Output(id, std::string_view(buffer, static_cast<size_t>(n)));
      }
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return;
  }
}

void WorkerPool::Finish(int index) {
  Worker& worker = workers_[static_cast<std::size_t>(index)];
  for (int fd : worker.held.front().fds) {
    close(fd);
  }
  worker.held.pop_front();
}

void WorkerPool::Reap(int index, PoolEvents* events) {
  Worker& worker = workers_[static_cast<std::size_t>(index)];
  // Its end closed its pipes: what is left in them is the last of its
  // output, all of it its first task's, which it did not finish.
  const int pipe = worker.held.front().pipe;
  fcntl(worker.output[pipe], F_SETFL, 0);
  Drain(index, pipe, events);
  int status = 0;
  while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
  }
  CloseEnds(worker.control, worker.output);
  worker.control = -1;
  std::fill(std::begin(worker.output), std::end(worker.output), -1);
  worker.pid = -1;
  const uint64_t failed = worker.held.front().id;
  Finish(index);
  Start(index);
  // The task it held next, not begun, goes to the worker in its place.
  for (const Held& held : worker.held) {
    Send(index, held);
  }
  events->Failed(
      failed, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

void WorkerPool::Wait(PoolEvents* events,
                      const std::function<bool(uint64_t)>& reading) {
  struct Watch {
    int worker;
    int pipe;  // -1: the control socket
  };
  std::vector<struct pollfd> polled;
  std::vector<Watch> watched;
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    const Worker& worker = workers_[i];
    for (const Held& held : worker.held) {
      if (reading(held.id)) {
        polled.push_back({worker.output[held.pipe], POLLIN, 0});
        watched.push_back({static_cast<int>(i), held.pipe});
      }
    }
    if (!worker.held.empty() && reading(worker.held.front().id)) {
      polled.push_back({worker.control, POLLIN, 0});
      watched.push_back({static_cast<int>(i), -1});
    }
  }
  while (poll(polled.data(), polled.size(), -1) < 0) {
    if (errno != EINTR) {
      IoErrorStop(errno, "(poll)");
    }
  }
  std::vector<bool> restarted(workers_.size(), false);
  for (std::size_t k = 0; k < polled.size(); ++k) {
    const int index = watched[k].worker;
    Worker& worker = workers_[static_cast<std::size_t>(index)];
    if (polled[k].revents == 0 || restarted[index] || worker.held.empty()) {
      continue;
    }
    if (watched[k].pipe >= 0) {
      Drain(index, watched[k].pipe, events);
      continue;
    }
    std::string results;
    std::vector<int> fds;
    if (!ReceiveMessage(worker.control, &results, &fds)) {
      Reap(index, events);
      restarted[index] = true;
      continue;
    }
    // The results of its first tasks, in order. Each follows its task's
    // whole output: what is left of it is in its pipe now.
    std::string_view rest = results;
    while (rest.size() >= sizeof(uint32_t) && !worker.held.empty()) {
      uint32_t length;
      std::memcpy(&length, rest.data(), sizeof length);
      rest.remove_prefix(sizeof length);
      const std::string_view result = rest.substr(0, length);
      rest.remove_prefix(result.size());
      const Held& done = worker.held.front();
      const uint64_t id = done.id;
      Drain(index, done.pipe, events);
      Finish(index);
      events->Done(id, result);
    }
  }
}

}  // namespace duotext
