// Feeds arbitrary bytes to the [MS-NRBF] reader. Reading must end in a value or in one of the
// platform's exceptions, never in a crash, a hang or an unbounded allocation; and a dictionary
// that was read must write out again and read back to the same bytes. The one refusal allowed
// on the way back is a stream beyond the reader's bound on items: the writer gives every use
// of a string its own record, so a stream that shares strings may grow when written again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/storage/BinaryFormatter.h"
#include "platform/system/Errors.h"

namespace {

constexpr std::string_view kTooManyItems =
    "The object cannot be saved, because its stream would not load again: The stream holds "
    "more than ";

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

  std::string written;
  try {
    written = Serialize(root);
  } catch (const platform::system::SerializationException& error) {
    if (std::string_view(error.what()).starts_with(kTooManyItems)) return 0;
    throw;
  }
  std::istringstream again(written);
  if (Serialize(BinaryFormatter().Deserialize(again)) != written) std::abort();
  return 0;
}
