#include "platform/storage/BinaryFormatter.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/storage/NrbfGraphReader.h"
#include "platform/storage/NrbfGraphWriter.h"
#include "platform/storage/NrbfParser.h"
#include "platform/system/Errors.h"

namespace platform::storage {

namespace {

RootObject Read(std::istream& stream) {
  const nrbf::NrbfDocument document = nrbf::NrbfParser(stream).Parse();
  return nrbf::ReadGraph(document);
}

// What is saved must load again. A stream the reader refuses (one beyond its bounds) would
// otherwise be reported as saved, and the next load would fail on it and give nothing.
void RequireReadable(const std::vector<std::uint8_t>& bytes) {
  std::istringstream stream(std::string(bytes.begin(), bytes.end()));
  try {
    Read(stream);
  } catch (const system::Exception& error) {
    throw system::SerializationException(
        "The object cannot be saved, because its stream would not load again: " +
        std::string(error.what()));
  }
}

}  // namespace

void BinaryFormatter::Serialize(std::ostream& stream, const RootObject& graph) const {
  const auto bytes = nrbf::WriteGraph(graph);
  RequireReadable(bytes);
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

RootObject BinaryFormatter::Deserialize(std::istream& stream) const {
  return Read(stream);
}

}  // namespace platform::storage
