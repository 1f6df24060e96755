// Every user table of a Jet 4 file as JSON, written as it is read: table by table, row by row,
// long binary values streamed as hex, so that a catalogue of a gigabyte needs no more memory
// than its largest text value.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "jet/database.h"

namespace gamebox {

// Buffered output that remembers a failed write instead of throwing from deep inside a dump.
class Output {
 public:
  explicit Output(std::FILE* file) : file_(file) {}
  void Write(std::string_view text);
  // Flushes; throws std::runtime_error when anything could not be written.
  void Finish();

 private:
  std::FILE* file_;
  bool failed_ = false;
  int error_ = 0;
};

// A JSON string literal for UTF-8 text; malformed sequences become U+FFFD, never an exception.
std::string JsonString(std::string_view text);

// {"tables": {"NAME": [{"COLUMN": value, ...}, ...], ...}} with rows in stored order and columns
// in definition order. Numbers (Currency and Numeric included) are JSON numbers, binary values
// {"hex": "..."}, dates ISO 8601 text. Throws jet::Error when the file is damaged.
void DumpDatabase(const jet::Database& db, Output& out);

}  // namespace gamebox
