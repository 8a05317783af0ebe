#pragma once
// The system's general error class. Every error the program reports carries its
// user-visible message text; command handlers catch it at their edge and show it.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  const std::string Message() const { return what(); }
};

// Raised when a text that must be a decimal integer is not one.
class EConvertError : public Exception {
 public:
  explicit EConvertError(const std::string& text)
      : Exception("'" + text + "' is not a valid integer value") {}
};

// Raised when a picture buffer cannot be allocated (too large or out of memory).
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};
