// What the benchmarks share: child processes timed and measured, the memory of this program and
// of its web processes, a folder to work in, bytes that do not compress, and counts read from the
// command line. No Qt, so that the engine's benchmark can use it too.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace gamebox_bench {

// Fills bytes with bytes that neither compress nor repeat, cheaply; state carries the sequence on
// from call to call.
void FillRandom(std::span<uint8_t> bytes, uint64_t& state);

// The middle value (the mean of the two middle ones for an even count); 0 for none.
double Median(std::vector<double> values);

// text as a whole number from 0 to most; what names it in the error.
uint64_t ParseCount(const std::string& text, const char* what, uint64_t most = UINT64_MAX);

// Where a benchmark writes its files: the folder given (made if missing, never removed), or else
// a fresh one in the temp folder, to be removed at the end unless the user keeps it.
struct WorkFolder {
  std::filesystem::path path;
  bool remove = false;
};
WorkFolder OpenWorkFolder(const std::string& given, bool keep, const std::string& prefix);

// Runs body(argc, argv) and gives its exit code; an exception that escapes it is printed on
// stderr after the program's name, and the exit code is then 1.
int MainReportingErrors(const char* program, int (*body)(int, char**), int argc, char** argv);

// --- Child processes

struct ChildRun {
  double seconds = 0;              // from the start until the child ended
  double first_line_seconds = -1;  // from the start until its first line on stdout; -1: none
  long max_rss_kb = 0;             // its peak resident memory
  int exit_code = -1;              // 128 + the signal when a signal ended it
  std::string out;                 // its stdout, when captured
};

enum class ChildStdout { kCapture, kDiscard };
enum class ChildStderr { kKeep, kDiscard };

// Runs argv (a program found on PATH, or a path) and waits for its end. The peak memory is the
// child's own, so that each measurement runs in a process of its own.
ChildRun RunChild(const std::vector<std::string>& argv, ChildStdout out = ChildStdout::kCapture,
                  ChildStderr err = ChildStderr::kKeep);

// --- Memory of this program and its web processes

// One web process: its kind as Chromium names it (--type=zygote, utility, ...; "renderer" for
// the zygote's children, "browser" for none) and its memory.
struct WebProcess {
  std::string type;
  long rss_kb = 0;
  long pss_kb = 0;
};

struct ProcessMemory {
  std::vector<WebProcess> web;  // each one, in the order of their process numbers
  long program_rss_kb = 0;
  long program_pss_kb = 0;
  long web_rss_kb = 0;  // every QtWebEngineProcess below this program
  long web_pss_kb = 0;  // the same, pages they share counted once between them
};

// Read from /proc now. Descendants at any depth count: the web engine's zygote forks its
// renderers.
ProcessMemory MeasureMemory();

double Mib(long kb);

// --- Processor time

// The processor time (user and system, in seconds) that the process root and every process below
// it at any depth have used so far. Processes that ended are not counted: measure a span across
// which the web processes live.
double CpuSeconds(pid_t root);

// The web engine as the program starts it, with its data and cache (and so the games' saved data)
// in folder: a first launch is a first one indeed, and the user's own data is left alone. As in
// the program, the sandbox is off for root only, where it refuses to run. Before QApplication.
void PrepareWebEngine(const std::filesystem::path& folder);

}  // namespace gamebox_bench
