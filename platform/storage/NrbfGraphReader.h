#pragma once
// Makes the root object of a parsed [MS-NRBF] stream: a string-to-object dictionary, a single
// value (a string, or a boxed value in its system class), or, for a root of any other type, an
// object known by its type name. Types are matched by full name and simple assembly name.
//
// A dictionary's members are found by name. "HashSize" is only a capacity hint: 0 gives an
// empty dictionary whatever "KeyValuePairs" holds; a negative one fails. A pair's key and value
// are told apart by the member names of its class record. The comparer is read and dropped:
// keys are compared exactly. Only strings, boxed values and the pair array are followed through
// references, so no cycle in the stream can be followed.

#include "platform/storage/NrbfDocument.h"
#include "platform/storage/RootObject.h"

namespace platform::storage::nrbf {

// Fails with SerializationException for a malformed dictionary or value, and with
// ArgumentException for two pairs with the same key.
RootObject ReadGraph(const NrbfDocument& document);

}  // namespace platform::storage::nrbf
