#pragma once
// The records of one [MS-NRBF] stream as the parser found them, before they are made into the
// objects the caller asked for. Records that carry an object id are kept by that id; a member
// or element that holds such a record inline refers to it by id, like a MemberReference does.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/storage/NrbfTypes.h"
#include "platform/system/Object.h"

namespace platform::storage::nrbf {

struct MemberType {
  BinaryType binaryType = BinaryType::Object;
  std::optional<PrimitiveType> primitiveType;  // Primitive and PrimitiveArray
  std::string className;                       // SystemClass and Class
  std::int32_t libraryId = 0;                  // Class
};

struct ClassMetadata {
  std::string name;
  std::optional<std::int32_t> libraryId;  // nullopt for a class of the system library
  std::vector<std::string> memberNames;
  std::vector<MemberType> memberTypes;
};

struct NullRun {
  std::int32_t count = 1;
};
struct ObjectReference {
  std::int32_t id = 0;
};
// One member or array element: null (or a run of nulls in an array), a primitive value, or
// another record.
using Value = std::variant<NullRun, system::Object, ObjectReference>;

struct ClassRecord {
  std::size_t metadata = 0;  // index into NrbfDocument::classes
  std::vector<Value> members;
};
struct StringRecord {
  std::string value;
};
struct ArrayRecord {
  std::string typeName;  // reflection form, "System.Int32[]"
  std::vector<Value> elements;
  std::int32_t rank = 1;
};
using Record = std::variant<ClassRecord, StringRecord, ArrayRecord>;

struct NrbfDocument {
  std::int32_t rootId = 0;
  // Each class record of the stream, kept once however many objects share it. A deque, so that
  // a class stays where it is while records nested in an object's members add further classes.
  std::deque<ClassMetadata> classes;
  std::unordered_map<std::int32_t, Record> objects;
  std::unordered_map<std::int32_t, std::string> libraries;

  const Record* Find(std::int32_t id) const {
    const auto it = objects.find(id);
    return it == objects.end() ? nullptr : &it->second;
  }
};

}  // namespace platform::storage::nrbf
