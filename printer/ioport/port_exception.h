#pragma once
// The exception every port failure raises. Its reason is a fixed text such as
// "Native WritePort failed".

#include <stdexcept>
#include <string>

namespace printer {

class PortException : public std::runtime_error {
 public:
  explicit PortException(const std::string& reason) : std::runtime_error(reason) {}
  static constexpr const char* name() { return "PortException"; }
  const char* reason() const noexcept { return what(); }
};

}  // namespace printer
