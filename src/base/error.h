// Failures that reach a user. Every engine failure is a velmora::Error carrying a kind name
// (used by the command line as "kind: message") and a message in Chinese for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

class Error : public std::runtime_error {
 public:
  Error(std::string kind, const std::string& message)
      : std::runtime_error(message), kind_(std::move(kind)) {}
  // Short machine-readable kind, e.g. "PackageError", "XmlError", "ProfileError".
  const std::string& kind() const noexcept { return kind_; }
  // The Chinese message shown to the user.
  std::string message() const { return what(); }

 private:
  std::string kind_;
};

// An engine's command-line entry asks its caller to end with a status (a usage error ends
// with 1). Only the engine facade and the program entry catch it.
class ExitRequest : public std::exception {
 public:
  explicit ExitRequest(int status) : status_(status) {}
  int status() const noexcept { return status_; }
  const char* what() const noexcept override { return "exit requested"; }

 private:
  int status_;
};

}  // namespace velmora
