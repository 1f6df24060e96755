// What the benchmarks of the whole program share: a program folder's files beside a generated
// catalogue, and the real program entry run until its game list is on screen.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>

namespace gamebox_bench {

// config.dat (130x91 thumbnails) and blk.bmp in dir, beside the catalogue a benchmark wrote.
void WriteProgramFiles(const std::filesystem::path& dir);

// A title of 2 to 8 Chinese characters drawn from the common range, a third of them with a
// variant after it as collections name them ("（2 人版）", "3"), the same for the same n.
QString ChineseTitle(int n);

// A program folder in dir: a catalogue titled title of games titled ChineseTitle(0), (1), ...,
// tiny movies and one shared small thumbnail (the list's cost per game is not what the
// benchmarks measure), and the other files. Needs a GUI application object (the JPEG encoder).
void WriteChineseCollection(const std::filesystem::path& dir, int games, const char* title);

// Runs the real program entry (RunProgram) offscreen on the program folder dir. At the list's
// first paint it prints "shown N" (N games) as its first line on stdout, then runs then_ (if
// any) and closes the main window as the user would. Needs no application object yet.
int RunProgramUntilListShown(int argc, char** argv, const std::filesystem::path& dir,
                             const std::function<void()>& then = {});

}  // namespace gamebox_bench
