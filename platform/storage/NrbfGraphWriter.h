#pragma once
// Writes a whole object graph as one [MS-NRBF] stream, in the records .NET's BinaryFormatter
// writes for it: the settings dictionary through its four members "Version",
// "Comparer", "HashSize" and "KeyValuePairs", a string as a BinaryObjectString, and any other
// single value as its system class (System.Int32 with its member "m_value", and so on).

#include <cstdint>
#include <vector>

#include "platform/storage/RootObject.h"

namespace platform::storage::nrbf {

// Fails with ArgumentNullException ("graph") for a null graph and with SerializationException
// for a value the format cannot carry.
std::vector<std::uint8_t> WriteGraph(const RootObject& graph);

}  // namespace platform::storage::nrbf
