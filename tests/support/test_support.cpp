/*
 * Gives tests paths into the source tree and build, pseudo-random byte patterns, whole-file reads
 * and writes, and a way to run a program and capture its output. Run starts the child with stdin
 * from /dev/null and stdout and stderr going to files in a scratch folder. It then waits, polling
 * when given a timeout, and reads both files back before the folder is removed.
 */
#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {

// GAMEBOX_SOURCE_DIR and GAMEBOX_CATALOG_TOOL are macros that must be defined when this file is
// compiled.
std::filesystem::path SourceDir() { return GAMEBOX_SOURCE_DIR; }

std::filesystem::path RealJetFile(const std::string& name) {
  return SourceDir() / "tests" / "data" / "jet-real" / name;
}

std::filesystem::path CatalogTool() { return GAMEBOX_CATALOG_TOOL; }

std::vector<uint8_t> Pattern(std::size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  // For seed 0 the state starts at 1 rather than 0, which the xorshift steps would keep at zero
  // forever.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    byte = static_cast<uint8_t>(x);
  }
  return bytes;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

CommandResult Run(const std::vector<std::string>& argv,
                  std::optional<std::chrono::milliseconds> timeout) {
  // The scratch folder lives until Run returns, so the output files are still there when they are
  // read at the end.
  TempDir scratch;
  auto out_path = scratch / "out";
  auto err_path = scratch / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads its input sees end of file at once instead of waiting on the test's
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<char*> args;
  // posix_spawnp takes non-const pointers; the strings in argv outlive the call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  CommandResult result;
  if (rc != 0) {
    // exit_code stays -1, telling a failed start apart from any real exit.
    result.err = "cannot start " + argv[0];
    return result;
  }
  int status = 0;
  if (timeout) {
    // Polled, so that a program that hangs is killed and the test goes on to fail.
    const auto deadline = std::chrono::steady_clock::now() + *timeout;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
        result.timed_out = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!timeout || result.timed_out) {
    // Retries when a signal interrupts the wait; after SIGKILL this reaps the killed child.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // A child killed by SIGKILL (signal 9) reports 128 + 9 = 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

}  // namespace testing_support
