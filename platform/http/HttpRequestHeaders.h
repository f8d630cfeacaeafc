#pragma once
// The request headers of an HTTP client: names with their values, in the order added.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::http {

class HttpRequestHeaders {
 public:
  using Entry = std::pair<std::string, std::string>;

  // The validating add: appends one value to the header `name`. An empty name raises an
  // ArgumentException; a name that is not an HTTP token, or a value holding a carriage return,
  // a line feed or a NUL, raises a FormatException whose message names the header but leaves
  // the value out (it may be a secret). An absent value adds the empty value.
  void Add(const std::string& name, const std::optional<std::string>& value);

  // Names compare without regard to case.
  bool Contains(const std::string& name) const;
  std::vector<std::string> GetValues(const std::string& name) const;

  // Every value, in the order added, as it goes on the wire.
  const std::vector<Entry>& Entries() const noexcept { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace platform::http
