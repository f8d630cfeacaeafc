// Feeds arbitrary bytes to the [MS-NRBF] reader. Reading must end in a value or in one of the
// platform's exceptions, never in a crash, a hang or an unbounded allocation; and a dictionary
// that was read must write out again and read back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "platform/storage/BinaryFormatter.h"
#include "platform/system/Errors.h"

namespace {

std::string Serialize(const platform::storage::RootObject& root) {
  std::ostringstream out;
  platform::storage::BinaryFormatter().Serialize(out, root);
  return std::move(out).str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::storage::BinaryFormatter;
  using platform::storage::RootObject;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  RootObject root;
  try {
    root = BinaryFormatter().Deserialize(in);
  } catch (const platform::system::Exception&) {
    return 0;
  }
  if (std::holds_alternative<platform::storage::ForeignObject>(root)) return 0;

  const std::string written = Serialize(root);
  std::istringstream again(written);
  if (Serialize(BinaryFormatter().Deserialize(again)) != written) std::abort();
  return 0;
}
