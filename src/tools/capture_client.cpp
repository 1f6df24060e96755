#include "tools/capture_client.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "files/file_services.h"
#include "tools/capture_protocol.h"

extern char** environ;

namespace gamebox {
namespace {

// Beside the tool in a build tree, in libexec/gamebox when installed (under any prefix).
std::vector<std::filesystem::path> HelperPlaces() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path own_dir = error ? std::filesystem::path(".") : self.parent_path();
  return {own_dir / kCaptureHelperName,
          (own_dir / GAMEBOX_INSTALLED_HELPER_DIR / kCaptureHelperName).lexically_normal()};
}

}  // namespace

CaptureClient::~CaptureClient() {
  if (pid_ < 0) return;
  // The end of its requests ends the helper, which takes Qt down in order.
  ::close(to_helper_);
  ::close(from_helper_);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

void CaptureClient::Start() {
  const std::vector<std::filesystem::path> places = HelperPlaces();
  const auto found = std::find_if(places.begin(), places.end(), [](const auto& place) {
    return ::access(place.c_str(), X_OK) == 0;
  });
  if (found == places.end()) {
    throw std::runtime_error("cannot take pictures or play movies: " + places.back().string() +
                             " is missing (the package is incomplete)");
  }
  const std::filesystem::path helper = *found;
  // A helper that dies must not take the tool with it when the tool writes the next request.
  ::signal(SIGPIPE, SIG_IGN);
  int requests[2];
  int replies[2];
  if (::pipe2(requests, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
  if (::pipe2(replies, O_CLOEXEC) != 0) {
    ::close(requests[0]);
    ::close(requests[1]);
    throw std::runtime_error(std::strerror(errno));
  }
  std::vector<std::string> args = {
      helper.string(), "--size",
      std::to_string(settings_.width) + "x" + std::to_string(settings_.height), "--after-ms",
      std::to_string(settings_.after_ms)};
  if (settings_.player_dir) {
    args.push_back("--player");
    args.push_back(settings_.player_dir->string());
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, requests[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, replies[1], STDOUT_FILENO);
  const int rc = ::posix_spawn(&pid_, helper.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(requests[0]);
  ::close(replies[1]);
  if (rc != 0) {
    pid_ = -1;
    ::close(requests[1]);
    ::close(replies[0]);
    throw std::runtime_error("cannot start " + helper.string() + ": " + std::strerror(rc));
  }
  to_helper_ = requests[1];
  from_helper_ = replies[0];
}

void CaptureClient::Lost() {
  std::string how = "ended unexpectedly";
  if (pid_ >= 0) {
    ::close(to_helper_);
    ::close(from_helper_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFSIGNALED(status)) how = "was ended by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) how = "ended with exit code " + std::to_string(WEXITSTATUS(status));
  }
  throw std::runtime_error(std::string("the player (") + kCaptureHelperName + ") " + how);
}

void CaptureClient::Send(const std::string& request, const std::filesystem::path& movie) {
  if (pid_ < 0) Start();
  std::string message = request;
  message += '\0';
  message += movie.string();
  message += '\0';
  if (files::WriteAll(to_helper_, std::span(reinterpret_cast<const uint8_t*>(message.data()),
                                            message.size())) != 0) {
    Lost();
  }
}

std::string CaptureClient::ReadLine() {
  std::string line;
  for (;;) {
    char c;
    const ssize_t n = ::read(from_helper_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Lost();
    if (c == '\n') return line;
    line += c;
  }
}

jet::Bytes CaptureClient::Capture(const std::filesystem::path& movie) {
  Send("capture", movie);
  const std::string line = ReadLine();
  if (line.starts_with("refused ")) throw MovieRefused(line.substr(8));
  if (line.starts_with("error ")) throw std::runtime_error(line.substr(6));
  if (!line.starts_with("ok ")) Lost();
  const std::size_t length = std::stoul(line.substr(3));
  jet::Bytes picture(length);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::read(from_helper_, picture.data() + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Lost();
    done += static_cast<std::size_t>(n);
  }
  return picture;
}

std::optional<std::string> CaptureClient::Play(const std::filesystem::path& movie) {
  Send("play", movie);
  const std::string line = ReadLine();
  if (line.starts_with("refused ")) return line.substr(8);
  if (line.starts_with("error ")) throw std::runtime_error(line.substr(6));
  if (line != "ok 0") Lost();
  return std::nullopt;
}

}  // namespace gamebox
