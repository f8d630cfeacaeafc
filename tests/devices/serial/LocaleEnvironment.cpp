/*
 * Records the three locale variables when constructed and writes them back when destroyed, so a
 * test may change them freely in between. Put does the writing for both Set and the destructor.
 */
#include "tests/devices/serial/LocaleEnvironment.h"

#include <locale.h>

#include <cstdlib>

namespace MelvatroKiosk::Serial::testing {

namespace {
constexpr const char* kVariables[] = {"LC_ALL", "LC_NUMERIC", "LANG"};

void Put(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}
}  // namespace

LocaleEnvironment::LocaleEnvironment() {
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    // Copies the text, because a later setenv may invalidate the pointer from getenv. An unset
    // variable is kept apart from an empty one, so that it is unset again afterwards.
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
}

LocaleEnvironment::~LocaleEnvironment() {
  for (const auto& [name, value] : saved_) Put(name, value);
}

void LocaleEnvironment::Set(std::optional<std::string> lcAll, std::optional<std::string> lcNumeric,
                            std::optional<std::string> lang) {
  Put("LC_ALL", lcAll);
  Put("LC_NUMERIC", lcNumeric);
  Put("LANG", lang);
}

bool LocaleEnvironment::Installed(const std::string& name) {
  // Creating the locale is the test for its presence; it is freed again and never made current.
  const locale_t locale = ::newlocale(LC_NUMERIC_MASK, name.c_str(), locale_t{});
  if (locale == locale_t{}) return false;
  ::freelocale(locale);
  return true;
}

}  // namespace MelvatroKiosk::Serial::testing
