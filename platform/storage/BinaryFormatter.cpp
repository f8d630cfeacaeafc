/*
 * Moves object graphs between streams and memory in two stages each way, with a byte buffer
 * between graph and output and a parsed document between input and graph.
 */
#include "platform/storage/BinaryFormatter.h"

#include "platform/storage/NrbfGraphReader.h"
#include "platform/storage/NrbfGraphWriter.h"
#include "platform/storage/NrbfParser.h"

namespace platform::storage {

void BinaryFormatter::Serialize(std::ostream& stream, const RootObject& graph) const {
  const auto bytes = nrbf::WriteGraph(graph);
  // A failed write is reported by the stream itself, through its state bits or enabled exceptions.
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

RootObject BinaryFormatter::Deserialize(std::istream& stream) const {
  const nrbf::NrbfDocument document = nrbf::NrbfParser(stream).Parse();
  return nrbf::ReadGraph(document);
}

}  // namespace platform::storage
