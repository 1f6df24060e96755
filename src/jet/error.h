// Errors of the Jet engine. Every failure is an exception carrying a message a user can act on;
// messages never contain a password.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace jet {

enum class ErrorCode {
  kIo,               // the file cannot be opened or read
  kNotJet,           // not a Jet 4 database at all, or another version
  kWrongPassword,    // the database password does not match
  kDamaged,          // the file's structures contradict themselves
  kSql,              // a statement the engine does not understand, or an unknown table
  kUnknownField,     // a field name the result does not have
  kConversion,       // a value that cannot be read the way it was asked for
  kReadOnly,         // the engine does not change databases through statements
  kInvalidArgument,  // a bad connection text, parameter or writer input
  kTooLarge,         // a value or file beyond what the format can hold
};

class Error : public std::runtime_error {
 public:
  Error(ErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  ErrorCode code() const noexcept { return code_; }

 private:
  ErrorCode code_;
};

// "damaged at page N: what"
[[noreturn]] void ThrowDamaged(uint32_t page, const std::string& what);

}  // namespace jet
