#include "platform/http/HttpOptions.h"

#include "platform/system/ProcessOption.h"

namespace platform::http {

namespace {
system::ProcessOption<std::optional<std::string>>& ExtraCaFileOption() {
  static system::ProcessOption<std::optional<std::string>> option{std::nullopt};
  return option;
}
}  // namespace

void SetExtraCaFile(std::optional<std::string> caFile) {
  ExtraCaFileOption().Set(std::move(caFile));
}

std::optional<std::string> ExtraCaFile() {
  return ExtraCaFileOption().Get();
}

}  // namespace platform::http
