#pragma once
// Sets the locale variables of the environment for one test and puts them back afterwards.
// Only while no other thread of the test reads the environment.

#include <map>
#include <optional>
#include <string>

namespace MelvatroKiosk::Serial::testing {

class LocaleEnvironment {
 public:
  LocaleEnvironment();
  ~LocaleEnvironment();
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

  // Sets LC_ALL, LC_NUMERIC and LANG; an absent value unsets the variable.
  void Set(std::optional<std::string> lcAll, std::optional<std::string> lcNumeric,
           std::optional<std::string> lang);
  // Whether this machine has the locale installed.
  static bool Installed(const std::string& name);

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace MelvatroKiosk::Serial::testing
