/*
 * Runs numbered jobs either here or in forked worker processes, each joined to this process by a
 * task pipe and a result pipe. run_jobs forks the pool and hands each worker one index at a time.
 * It then polls the result pipes, passes each answer (index, byte length, bytes) to done and gives
 * that worker the next index. A worker whose result pipe fails or ends has its current job
 * reported as lost and is dropped. Indices never handed out are reported as lost after the loop,
 * which ends once every result pipe is closed.
 */
#include "job_pool.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace cli {
namespace {

// Loops over partial writes and retries on EINTR; any other error or a zero-byte write gives
// false, e.g. EPIPE once the child's reading end is gone.
bool write_all(int descriptor, const void* data, std::size_t length) {
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t written = ::write(descriptor, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// A read error or end of file gives false, also in the middle of a message, so a half-sent answer
// counts the same as a closed pipe.
bool read_all(int descriptor, void* data, std::size_t length) {
  auto* bytes = static_cast<char*>(data);
  while (length > 0) {
    const ssize_t got = ::read(descriptor, bytes, length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

// The parent's view of one child. A descriptor is -1 once closed, and job is only meaningful while
// busy is true.
struct Worker {
  pid_t pid = -1;
  int tasks = -1;    // this end writes job indices
  int results = -1;  // this end reads answers
  bool busy = false;
  uint64_t job = 0;
};

// The worker's loop: a job index in, its index, length and result out, until the task pipe closes.
[[noreturn]] void serve(int tasks, int results, const std::function<std::string(std::size_t)>& job) {
  uint64_t index;
  // Indices and lengths travel as raw uint64_t in host byte order, which both ends share because
  // the child is a fork of this process.
  while (read_all(tasks, &index, sizeof index)) {
    const std::string result = job(static_cast<std::size_t>(index));
    const uint64_t length = result.size();
    if (!write_all(results, &index, sizeof index) || !write_all(results, &length, sizeof length) ||
        !write_all(results, result.data(), result.size())) {
      break;
    }
  }
  // _Exit runs no atexit handlers or static destructors inherited from the parent and flushes no
  // stdio buffers.
  std::_Exit(0);
}

// `others` are the workers already started; the child must close their parent-side pipe ends.
Worker start_worker(const std::function<std::string(std::size_t)>& job, const std::vector<Worker>& others) {
  int task_pipe[2], result_pipe[2];
  if (::pipe(task_pipe) != 0 || ::pipe(result_pipe) != 0) throw std::runtime_error("cannot start a worker process");
  // Output still buffered in stdio would otherwise be copied into the child.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start a worker process");
  if (pid == 0) {
    // If the child kept the write end of an earlier worker's task pipe, that worker would never
    // see end of file when the parent closes its end, and the pool would never finish.
    for (const Worker& other : others) {
      ::close(other.tasks);
      ::close(other.results);
    }
    ::close(task_pipe[1]);
    ::close(result_pipe[0]);
    serve(task_pipe[0], result_pipe[1], job);
  }
  ::close(task_pipe[0]);
  ::close(result_pipe[1]);
  return Worker{pid, task_pipe[1], result_pipe[0]};
}

}  // namespace

void run_jobs(std::size_t count, unsigned workers, const std::function<std::string(std::size_t)>& job,
              const std::function<void(std::size_t, const std::string&)>& done,
              const std::function<void(std::size_t)>& lost) {
  // With one worker or at most one job, everything runs inline in index order and lost is never
  // called.
  if (workers <= 1 || count <= 1) {
    for (std::size_t index = 0; index < count; ++index) done(index, job(index));
    return;
  }
  // A worker that has ended must not end this process when a job is handed to it.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<Worker> pool;
  // Never more processes than jobs: 8 workers and 3 jobs start 3 children.
  for (unsigned k = 0; k < workers && k < count; ++k) pool.push_back(start_worker(job, pool));

  std::size_t next = 0;
  // Gives the worker the next index. When none is left or the write fails, its task pipe is
  // closed, so a live worker exits after its current answer and its result pipe then reaches end
  // of file.
  const auto hand_out = [&](Worker& worker) {
    while (next < count) {
      const uint64_t index = next++;
      if (write_all(worker.tasks, &index, sizeof index)) {
        worker.busy = true;
        worker.job = index;
        return;
      }
      --next;  // the worker is gone: the job waits for another
      break;
    }
    ::close(worker.tasks);
    worker.tasks = -1;
  };
  for (Worker& worker : pool) hand_out(worker);

  std::vector<pollfd> watched;
  for (;;) {
    watched.clear();
    for (const Worker& worker : pool) {
      if (worker.results >= 0) watched.push_back(pollfd{worker.results, POLLIN, 0});
    }
    // No result pipe is left open, so no further answer can arrive.
    if (watched.empty()) break;
    // Waits without a timeout until some worker answers or closes its pipe.
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot wait for the worker processes");
    }
    for (Worker& worker : pool) {
      if (worker.results < 0) continue;
      bool ready = false;
      // Any event counts, POLLHUP and POLLERR included; they then show up as a failed read below.
      for (const pollfd& entry : watched) ready = ready || (entry.fd == worker.results && entry.revents != 0);
      if (!ready) continue;
      uint64_t index = 0, length = 0;
      std::string result;
      // The index is the one the worker echoes back, not worker.job.
      bool answered = read_all(worker.results, &index, sizeof index) && read_all(worker.results, &length, sizeof length);
      if (answered) {
        result.resize(static_cast<std::size_t>(length));
        answered = read_all(worker.results, result.data(), result.size());
      }
      if (answered) {
        worker.busy = false;
        done(static_cast<std::size_t>(index), result);
        hand_out(worker);
        continue;
      }
      // The worker has ended: its job, if it had one, is lost; the others carry on.
      if (worker.busy) lost(static_cast<std::size_t>(worker.job));
      worker.busy = false;
      ::close(worker.results);
      worker.results = -1;
      // The worker ended while its task pipe was still open here.
      if (worker.tasks >= 0) {
        ::close(worker.tasks);
        worker.tasks = -1;
      }
    }
  }
  // Jobs no worker was left to take.
  while (next < count) lost(next++);
  // Waits for every child so none is left as a zombie.
  for (const Worker& worker : pool) ::waitpid(worker.pid, nullptr, 0);
}

}  // namespace cli
