#include "trees/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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
bool ReceiveMessage(int fd, std::string* message, std::vector<int>* fds) {
  // A message is never empty: a length of 0 is the socket's end.
  ssize_t size;
  do {
    size = recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
  } while (size < 0 && errno == EINTR);
  if (size <= 0) {
    return false;
  }
  message->resize(static_cast<std::size_t>(size));
  struct iovec part = {message->data(), message->size()};
  struct msghdr header = {};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  alignas(struct cmsghdr) char room[CMSG_SPACE(sizeof(int) * kMostDescriptors)];
  header.msg_control = room;
  header.msg_controllen = sizeof room;
  ssize_t n;
  do {
    n = recvmsg(fd, &header, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    return false;
  }
  message->resize(static_cast<std::size_t>(n));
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
    if (worker.control >= 0) {
      close(worker.control);
    }
    if (worker.output >= 0) {
      close(worker.output);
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
  int control[2];
  int output[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) != 0) {
    IoErrorStop(errno, "(socket)");
  }
  if (pipe2(output, O_CLOEXEC) != 0) {
    IoErrorStop(errno, "(pipe)");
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
      if (other.control >= 0) {
        close(other.control);
      }
      if (other.output >= 0) {
        close(other.output);
      }
    }
    close(control[0]);
    close(output[0]);
    RunWorker(control[1], output[1]);
  }
  close(control[1]);
  close(output[1]);
  fcntl(output[0], F_SETFL, O_NONBLOCK);
  Worker& worker = workers_[static_cast<std::size_t>(index)];
  worker.pid = pid;
  worker.control = control[0];
  worker.output = output[0];
  worker.busy = false;
}

void WorkerPool::RunWorker(int control, int output) {
  std::string task;
  std::vector<int> fds;
  while (ReceiveMessage(control, &task, &fds)) {
    std::string result = work_(task, fds, output);
    if (!SendMessage(control, result, {})) {
      break;
    }
  }
  _exit(0);
}

int WorkerPool::Idle() const {
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    if (!workers_[i].busy) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void WorkerPool::Give(int index, std::string_view task,
                      const std::vector<int>& fds) {
  Worker& worker = workers_[static_cast<std::size_t>(index)];
  worker.busy = true;
  // A worker that is gone shows at the next Wait, as its end.
  SendMessage(worker.control, task, fds);
}

void WorkerPool::Drain(int index, PoolEvents* events) {
  Worker& worker = workers_[static_cast<std::size_t>(index)];
  char buffer[65536];
  for (;;) {
    ssize_t n = read(worker.output, buffer, sizeof buffer);
    if (n > 0) {
      events->Output(index, std::string_view(buffer, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return;
  }
}

void WorkerPool::Reap(int index, PoolEvents* events) {
  Worker& worker = workers_[static_cast<std::size_t>(index)];
  // Its end closed the pipe: what is left in it is the last of its
  // output.
  fcntl(worker.output, F_SETFL, 0);
  Drain(index, events);
  int status = 0;
  while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
  }
  close(worker.control);
  close(worker.output);
  worker.control = worker.output = -1;
  worker.pid = -1;
  const bool busy = worker.busy;
  Start(index);
  if (busy) {
    events->Failed(index, WIFEXITED(status) ? WEXITSTATUS(status)
                                            : 128 + WTERMSIG(status));
  }
}

void WorkerPool::Wait(PoolEvents* events,
                      const std::function<bool(int)>& reading) {
  std::vector<struct pollfd> polled;
  std::vector<int> owner;
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    if (!workers_[i].busy || !reading(static_cast<int>(i))) {
      continue;
    }
    polled.push_back({workers_[i].output, POLLIN, 0});
    owner.push_back(static_cast<int>(i));
    polled.push_back({workers_[i].control, POLLIN, 0});
    owner.push_back(static_cast<int>(i));
  }
  while (poll(polled.data(), polled.size(), -1) < 0) {
    if (errno != EINTR) {
      IoErrorStop(errno, "(poll)");
    }
  }
  for (std::size_t k = 0; k < polled.size(); ++k) {
    const int index = owner[k];
    Worker& worker = workers_[static_cast<std::size_t>(index)];
    if (polled[k].revents == 0 || !worker.busy) {
      continue;
    }
    if (polled[k].fd == worker.output) {
      Drain(index, events);
      continue;
    }
    std::string result;
    std::vector<int> fds;
    if (!ReceiveMessage(worker.control, &result, &fds)) {
      Reap(index, events);
      continue;
    }
    // The result follows the whole output: what is left of it is in the
    // pipe now, and nothing more comes until the next task.
    Drain(index, events);
    worker.busy = false;
    events->Done(index, result);
  }
}

}  // namespace duotext
