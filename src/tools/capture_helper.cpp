// gamebox-catalog-capture: the part of gamebox-catalog that needs Qt and the web engine. It takes
// pictures of movies and plays them with the player's own Flash control, on requests from the
// tool (see capture_protocol.h).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_services.h"
#include "tools/capture_protocol.h"
#include "tools/thumbnail_capture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Qt WebEngine frees some of its own objects through another type than it made them with (not
// ours); without this a sanitizer build stops at the first picture it takes.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif
#endif

namespace {

// The answers go to a descriptor of their own: the web engine may write to the standard output.
int answers = -1;

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

bool Answer(const std::string& head, const std::vector<uint8_t>& bytes = {}) {
  const std::string line = head + "\n";
  return gamebox::files::WriteAll(
             answers, std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size())) == 0 &&
         gamebox::files::WriteAll(answers, bytes) == 0;
}

std::optional<std::string> ReadField() {
  std::string field;
  for (int c; (c = std::getc(stdin)) != EOF;) {
    if (c == '\0') return field;
    field += static_cast<char>(c);
  }
  return std::nullopt;
}

// A signal ends the helper in order: what it plays stops, and its temporary folder goes.
void Stop(int) { gamebox::RequestCaptureStop(); }

int Number(std::string_view text) {
  int value = -1;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  answers = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (answers < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
  gamebox::CaptureSettings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const std::string_view value = argv[i + 1];
    if (name == "--size") {
      const auto x = value.find('x');
      settings.width = Number(value.substr(0, x));
      settings.height = Number(value.substr(x == std::string_view::npos ? value.size() : x + 1));
    } else if (name == "--after-ms") {
      settings.after_ms = Number(value);
    } else if (name == "--player") {
      settings.player_dir = std::filesystem::path(value);
    }
  }
  if (settings.width <= 0 || settings.height <= 0 || settings.after_ms < 0) {
    std::fprintf(stderr, "%s: bad arguments (it is started by gamebox-catalog)\n",
                 gamebox::kCaptureHelperName);
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = Stop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // a wait for the next request returns at once
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  gamebox::ThumbnailCamera camera(settings);
  while (std::optional<std::string> request = ReadField()) {
    const std::optional<std::string> movie = ReadField();
    if (!movie) break;
    try {
      if (*request == "capture") {
        const std::vector<uint8_t> picture = camera.Capture(*movie);
        if (!Answer("ok " + std::to_string(picture.size()), picture)) return 1;
      } else if (*request == "play") {
        const std::optional<std::string> problem = camera.Play(*movie);
        if (!Answer(problem ? "refused " + OneLine(*problem) : "ok 0")) return 1;
      } else {
        Answer("error unknown request");
        return 2;
      }
    } catch (const std::exception& e) {
      // A movie the player cannot show is the movie's fault; anything else ends the helper.
      const std::string message = e.what();
      const bool movies_fault = message.starts_with(*movie + ": ");
      if (!Answer((movies_fault ? "refused " : "error ") + OneLine(message))) return 1;
      if (!movies_fault) return 1;
    }
  }
  return 0;
}
