// What the benchmarks of the whole program share: a program folder's files beside a generated
// catalogue, and the real program entry run until its game list is on screen.
#pragma once

#include <filesystem>
#include <functional>

namespace gamebox_bench {

// config.dat (130x91 thumbnails) and blk.bmp in dir, beside the catalogue a benchmark wrote.
void WriteProgramFiles(const std::filesystem::path& dir);

// Runs the real program entry (RunProgram) offscreen on the program folder dir. At the list's
// first paint it prints "shown N" (N games) as its first line on stdout, then runs then_ (if
// any) and closes the main window as the user would. Needs no application object yet.
int RunProgramUntilListShown(int argc, char** argv, const std::filesystem::path& dir,
                             const std::function<void()>& then = {});

}  // namespace gamebox_bench
