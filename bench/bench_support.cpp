/*
 * Gives the benchmarks their shared Linux helpers: child processes run and measured, /proc
 * readings, and small numeric and folder utilities. RunChild forks and execs a command, can read
 * its stdout through a pipe, and reaps it with wait4 to get its exit status and peak memory.
 * MeasureMemory and CpuSeconds both take one snapshot of the process table from Processes() and
 * follow parent links to decide which processes lie below a given one, then sum /proc figures over
 * those. FillRandom's state belongs to the caller and carries one sequence across calls.
 * PrepareWebEngine only sets environment variables, so it has effect only if it runs before the
 * web engine reads them.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace gamebox_bench {
namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a run does not bend the figures.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A field "Name:   123 kB" of a /proc file, in kB; 0 when missing (the process may be gone).
long ProcField(const std::filesystem::path& path, const std::string& name) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    // The match is a prefix at the start of a line, and atol skips the blanks and stops at " kB":
    // "VmRSS:   123 kB" gives 123. An unreadable file fails the first getline and gives 0.
    if (line.compare(0, name.size(), name) == 0) return std::atol(line.c_str() + name.size());
  }
  return 0;
}

// The value of a Chromium process's --type= argument; "browser" for none.
std::string ProcessType(const std::filesystem::path& cmdline) {
  std::ifstream in(cmdline, std::ios::binary);
  const std::string prefix = "--type=";
  // The arguments in cmdline are separated by NUL bytes, and the first one starting with "--type="
  // wins: "--type=renderer" gives "renderer".
  for (std::string arg; std::getline(in, arg, '\0');) {
    if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
  }
  return "browser";
}

// One process as read from /proc/PID/stat in a single snapshot.
struct ProcessInfo {
  pid_t parent = 0;
  std::string name;
  double cpu_seconds = 0;  // user and system time so far
};

// The parent and the name of every process.
std::map<pid_t, ProcessInfo> Processes() {
  std::map<pid_t, ProcessInfo> processes;
  std::error_code error;
  // The error_code overload makes an unreadable /proc give an empty map instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid_text = entry.path().filename().string();
    // Skips entries such as "self" that are not process numbers.
    if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    // A process that ended between the listing and this read has no stat line and is skipped.
    if (!std::getline(stat, text)) continue;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    // Skips a line that has no well-formed name in parentheses.
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    long parent = 0;
    if (!(rest >> state >> parent)) continue;
    // Fields 4 to 13 lie between the parent and the times (utime, stime: fields 14 and 15).
    std::string skip;
    // Reads fields 5 to 13 and throws them away. If the line is short, the stream fails here and
    // the reads below leave both times at 0.
    for (int field = 5; field <= 13 && rest >> skip; ++field) {
    }
    unsigned long long user = 0;
    unsigned long long system = 0;
    rest >> user >> system;
    // utime and stime are in clock ticks. With 100 ticks per second, 250 ticks of user and system
    // time give 2.5 s. The value is static, so sysconf is asked only once.
    static const double kTicks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    processes[static_cast<pid_t>(std::atol(pid_text.c_str()))] = {
        static_cast<pid_t>(parent), text.substr(open + 1, close - open - 1),
        static_cast<double>(user + system) / kTicks};
  }
  return processes;
}

}  // namespace

// Applies one xorshift step per byte and keeps bits 32 to 39 of the state. A zero state stays zero
// and gives only zero bytes.
void FillRandom(std::span<uint8_t> bytes, uint64_t& state) {
  for (auto& b : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    b = static_cast<uint8_t>(state >> 32);
  }
}

// Takes the vector by value, so sorting leaves the caller's order alone. For {3, 1, 2, 4}: sorted
// 1 2 3 4, middle 2, result (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

uint64_t ParseCount(const std::string& text, const char* what, uint64_t most) {
  // Digits only: strtoull would also take blanks, a sign, and a negative number wrapped round.
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  // Cleared first so that a stale ERANGE is not read as an overflow of this text.
  // "18446744073709551616" sets ERANGE and is rejected.
  errno = 0;
  const unsigned long long value = digits ? std::strtoull(text.c_str(), nullptr, 10) : 0;
  if (!digits || errno == ERANGE || value > most) {
    // With the default limit the message names no range. Text "12" with most 10 gives: what must
    // be a whole number from 0 to 10, not "12".
    const std::string range = most == UINT64_MAX ? "" : " from 0 to " + std::to_string(most);
    throw std::runtime_error(std::string(what) + " must be a whole number" + range + ", not \"" +
                             text + "\"");
  }
  return value;
}

WorkFolder OpenWorkFolder(const std::string& given, bool keep, const std::string& prefix) {
  if (!given.empty()) {
    // May throw std::filesystem::error on failure. A folder the user gave is never marked for
    // removal.
    std::filesystem::create_directories(given);
    return {given, false};
  }
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the XXXXXX in pattern's own buffer, so pattern then holds the path of the new
  // folder.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder in " +
                             std::filesystem::temp_directory_path().string() + ": " +
                             std::strerror(errno));
  }
  // A fresh temp folder is to be removed unless keep was asked for.
  return {pattern, !keep};
}

// Only std::exception is caught; anything else leaves this function.
int MainReportingErrors(const char* program, int (*body)(int, char**), int argc, char** argv) {
  try {
    return body(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 1;
  }
}

ChildRun RunChild(const std::vector<std::string>& argv, ChildStdout out, ChildStderr err) {
  const bool capture = out == ChildStdout::kCapture;
  int pipe_fds[2] = {-1, -1};
  if (capture && ::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  // Timing starts before the fork, so seconds and first_line_seconds include fork and exec.
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(capture ? pipe_fds[1] : ::open("/dev/null", O_WRONLY), 1);
    // Both pipe ends are closed in the child after dup2, so descriptor 1 is the only writer the
    // child holds.
    if (capture) {
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
    }
    if (err == ChildStderr::kDiscard) ::dup2(::open("/dev/null", O_WRONLY), 2);
    std::vector<char*> args;
    // execvp takes char* const[], and the strings outlive the exec call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    // Reached only when exec failed. _exit skips the atexit handlers and buffers copied from the
    // parent. 127 is the shell's code for a command it could not run.
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    ::_exit(127);
  }
  ChildRun run;
  if (capture) {
    ::close(pipe_fds[1]);
    char buffer[4096];
    ssize_t n;
    // The loop goes on after EINTR and ends at end of file or on any other read error.
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      if (n <= 0) continue;
      run.out.append(buffer, static_cast<std::size_t>(n));
      // Set once, at the first chunk that holds a newline. It is measured when the parent reads,
      // so pipe delay is included.
      if (run.first_line_seconds < 0 && run.out.find('\n') != std::string::npos) {
        run.first_line_seconds = SecondsSince(start);
      }
    }
    ::close(pipe_fds[0]);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 reaps this child alone and fills usage with its own figures. On Linux, ru_maxrss is in
  // kB.
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("wait4 failed");
  }
  run.seconds = SecondsSince(start);
  run.max_rss_kb = usage.ru_maxrss;
  // A child killed by signal 9 gives 128 + 9 = 137.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

ProcessMemory MeasureMemory() {
  ProcessMemory memory;
  const pid_t self = ::getpid();
  memory.program_rss_kb = ProcField("/proc/self/status", "VmRSS:");
  memory.program_pss_kb = ProcField("/proc/self/smaps_rollup", "Pss:");
  const auto processes = Processes();
  for (const auto& [pid, info] : processes) {
    // The kernel keeps 15 characters of a name.
    if (info.name.rfind("QtWebEngineProc", 0) != 0) continue;
    bool ours = false;
    // Climbs parent links until it reaches self, pid 1, or a parent missing from the snapshot (up
    // becomes 0).
    for (pid_t up = info.parent; up > 1 && !ours;) {
      ours = up == self;
      const auto next = processes.find(up);
      up = next == processes.end() ? 0 : next->second.parent;
    }
    if (!ours) continue;
    const std::filesystem::path dir = "/proc/" + std::to_string(pid);
    WebProcess process{ProcessType(dir / "cmdline"), ProcField(dir / "status", "VmRSS:"),
                       ProcField(dir / "smaps_rollup", "Pss:")};
    // A renderer is forked from a zygote and keeps its command line.
    if (process.type == "zygote" &&
        ProcessType("/proc/" + std::to_string(info.parent) + "/cmdline") == "zygote") {
      process.type = "renderer";
    }
    memory.web_rss_kb += process.rss_kb;
    memory.web_pss_kb += process.pss_kb;
    memory.web.push_back(std::move(process));
  }
  return memory;
}

// For example, 2048 kB gives 2.0.
double Mib(long kb) { return static_cast<double>(kb) / 1024.0; }

double CpuSeconds(pid_t root) {
  const auto processes = Processes();
  double seconds = 0;
  for (const auto& [pid, info] : processes) {
    // The root itself counts, as well as every process whose chain of parents in this snapshot
    // reaches it.
    bool below = pid == root;
    for (pid_t up = info.parent; up > 1 && !below;) {
      below = up == root;
      const auto next = processes.find(up);
      up = next == processes.end() ? 0 : next->second.parent;
    }
    if (below) seconds += info.cpu_seconds;
  }
  return seconds;
}

void PrepareWebEngine(const std::filesystem::path& folder) {
  ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
  // The last argument 0 keeps a sandbox setting the user already made.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

}  // namespace gamebox_bench
