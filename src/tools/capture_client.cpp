#include "tools/capture_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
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

volatile sig_atomic_t stop_signal = 0;

void NoteStop(int signal) { stop_signal = signal; }

// A helper that neither answers nor ends in this time hangs: beyond the time a movie has to show
// itself (30 s) and to play, with room for a busy machine.
constexpr auto kHelperHangs = std::chrono::seconds(90);

}  // namespace

void StopOnSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a wait for a helper returns, and sees the request
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void ThrowIfStopped() {
  if (stop_signal != 0) throw Stopped(stop_signal);
}

CaptureClient::~CaptureClient() {
  // The end of its requests ends the helper, which takes Qt down in order; stopped, it is told
  // to leave what it does at once, and does so in order too.
  Reap(stop_signal != 0 ? SIGTERM : 0);
}

void CaptureClient::Reap(int signal) {
  if (pid_ < 0) return;
  ::close(to_helper_);
  ::close(from_helper_);
  if (signal != 0) ::kill(pid_, signal);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  to_helper_ = -1;
  from_helper_ = -1;
}

void CaptureClient::Kill() { Reap(SIGKILL); }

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
  // A signal that reached the helper too (Ctrl+C reaches the whole group) ended it.
  ThrowIfStopped();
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
  throw HelperLost(std::string("the player (") + kCaptureHelperName + ") " + how);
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
    if (n < 0 && errno == EINTR) {
      ThrowIfStopped();
      continue;
    }
    if (n <= 0) Lost();
    if (c == '\n') return line;
    line += c;
  }
}

jet::Bytes CaptureClient::Capture(const std::filesystem::path& movie) {
  BeginCapture(movie);
  return EndCapture();
}

void CaptureClient::BeginCapture(const std::filesystem::path& movie) { Send("capture", movie); }

jet::Bytes CaptureClient::EndCapture() {
  const std::string line = ReadLine();
  if (line.starts_with("refused ")) throw MovieRefused(line.substr(8));
  if (line.starts_with("error ")) {
    ThrowIfStopped();  // the helper's "stopped by a signal"
    throw std::runtime_error(line.substr(6));
  }
  if (!line.starts_with("ok ")) Lost();
  const std::size_t length = std::stoul(line.substr(3));
  jet::Bytes picture(length);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::read(from_helper_, picture.data() + done, length - done);
    if (n < 0 && errno == EINTR) {
      ThrowIfStopped();
      continue;
    }
    if (n <= 0) Lost();
    done += static_cast<std::size_t>(n);
  }
  return picture;
}

std::optional<std::string> CaptureClient::Play(const std::filesystem::path& movie) {
  Send("play", movie);
  const std::string line = ReadLine();
  if (line.starts_with("refused ")) return line.substr(8);
  if (line.starts_with("error ")) {
    ThrowIfStopped();  // the helper's "stopped by a signal"
    throw std::runtime_error(line.substr(6));
  }
  if (line != "ok 0") Lost();
  return std::nullopt;
}

CapturePool::CapturePool(CaptureSettings settings, std::size_t jobs)
    : settings_(std::move(settings)), jobs_(std::max<std::size_t>(1, jobs)) {}

void CapturePool::CaptureAll(const std::vector<std::filesystem::path>& movies,
                             const std::function<void(Outcome)>& done) {
  struct Slot {
    std::unique_ptr<CaptureClient> client;
    std::optional<std::size_t> movie;  // the one it plays
    std::chrono::steady_clock::time_point since;
  };
  std::vector<Slot> slots(std::min(jobs_, movies.size()));
  std::size_t next = 0;
  std::size_t busy = 0;
  // Helpers that end one after another without a single picture between: the player itself
  // cannot work here, and every movie would be "refused" for it.
  std::size_t lost_in_a_row = 0;
  auto lost = [&](Slot& slot, const std::string& why) {
    const std::size_t index = *slot.movie;
    slot.movie.reset();
    slot.client.reset();
    --busy;
    if (++lost_in_a_row > slots.size() + 2) throw std::runtime_error(why);
    done({index, std::nullopt, why});
  };
  while (next < movies.size() || busy > 0) {
    ThrowIfStopped();
    for (Slot& slot : slots) {
      if (slot.movie || next >= movies.size()) continue;
      if (!slot.client) slot.client = std::make_unique<CaptureClient>(settings_);
      slot.movie = next++;
      slot.since = std::chrono::steady_clock::now();
      ++busy;
      try {
        slot.client->BeginCapture(movies[*slot.movie]);
      } catch (const HelperLost& e) {
        lost(slot, e.what());
      }
    }
    std::vector<pollfd> waiting;
    std::vector<Slot*> owners;
    for (Slot& slot : slots) {
      if (!slot.movie) continue;
      waiting.push_back({slot.client->reply_fd(), POLLIN, 0});
      owners.push_back(&slot);
    }
    if (waiting.empty()) continue;
    const int ready = ::poll(waiting.data(), waiting.size(), 250);
    if (ready < 0 && errno != EINTR) throw std::runtime_error(std::strerror(errno));
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      Slot& slot = *owners[i];
      if (ready > 0 && waiting[i].revents != 0) {
        const std::size_t index = *slot.movie;
        try {
          jet::Bytes picture = slot.client->EndCapture();
          slot.movie.reset();
          --busy;
          lost_in_a_row = 0;
          done({index, std::move(picture), {}});
        } catch (const MovieRefused& e) {
          slot.movie.reset();
          --busy;
          lost_in_a_row = 0;
          done({index, std::nullopt, e.what()});
        } catch (const HelperLost& e) {
          lost(slot, std::string(e.what()) + " while it played the movie");
        }
      } else if (now - slot.since > kHelperHangs) {
        slot.client->Kill();
        lost(slot, "the player hung on the movie");
      }
    }
  }
}

std::size_t DefaultCaptureJobs() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::size_t cores = 1;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    cores = static_cast<std::size_t>(CPU_COUNT(&set));
  }
  // Each helper is a web engine of its own: its browser, renderer and utility processes take
  // about 300 MiB together while a small movie plays (550 MiB resident, counting the libraries
  // they share). Half of what is free goes to them.
  constexpr std::size_t kHelperMiB = 450;
  std::size_t available_mib = 0;
  std::ifstream meminfo("/proc/meminfo");
  for (std::string key; meminfo >> key;) {
    std::size_t kib = 0;
    meminfo >> kib;
    if (key == "MemAvailable:") available_mib = kib / 1024;
    meminfo.ignore(64, '\n');
  }
  std::size_t by_memory = available_mib == 0 ? cores : available_mib / 2 / kHelperMiB;
  // A helper spends most of a picture waiting for the movie to hold still (or for --after-ms),
  // not working: measured on two processors, four helpers a processor took a movie in a third
  // of the time one did, and more than that gained little.
  const std::size_t wanted = std::min<std::size_t>(4 * cores, 16);
  return std::clamp<std::size_t>(std::min(wanted, by_memory), 1, 16);
}

}  // namespace gamebox
