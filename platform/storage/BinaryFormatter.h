#pragma once
// The object serializer of the settings: writes and reads the published [MS-NRBF] binary format,
// compatible with the files .NET's BinaryFormatter writes for the same
// objects. Member type information is always written. A new formatter is as good as any other:
// it keeps no state between calls.

#include <istream>
#include <ostream>

#include "platform/storage/RootObject.h"

namespace platform::storage {

class BinaryFormatter {
 public:
  // Writes the whole graph as one stream. The stream is built in memory and read back first, so
  // a graph that fails (ArgumentNullException "graph" for null, SerializationException naming a
  // value the format cannot carry or saying why Deserialize would refuse the stream, such as
  // more items than it accepts) writes nothing.
  void Serialize(std::ostream& stream, const RootObject& graph) const;

  // Reads one stream up to its MessageEnd and leaves whatever follows unread. Fails with
  // SerializationException ("Attempting to deserialize an empty stream.", "End of Stream
  // encountered before parsing was completed.", "No top object." and others) on input it
  // cannot read, and with ArgumentException for a dictionary that repeats a key.
  RootObject Deserialize(std::istream& stream) const;
};

}  // namespace platform::storage
