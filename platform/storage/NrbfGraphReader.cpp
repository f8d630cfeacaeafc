#include "platform/storage/NrbfGraphReader.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/storage/TypeName.h"
#include "platform/system/Errors.h"

namespace platform::storage::nrbf {

namespace {

using system::Object;
using system::SerializationException;

[[noreturn]] void Fail(const std::string& message) {
  throw SerializationException(message);
}

// Strings of different length compare unequal, because std::equal gets both ends. The casts to
// unsigned char are needed since std::tolower is undefined for negative values, which a char from
// 0x80 up can have.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

class GraphReader {
 public:
  // Each class's type is worked out once: many records may share one class, and its name may
  // be long.
  explicit GraphReader(const NrbfDocument& document) : document_(document) {
    types_.reserve(document.classes.size());
    for (const ClassMetadata& metadata : document.classes) types_.push_back(TypeOfClass(metadata));
  }

  RootObject ReadRoot() {
    const Record& root = *document_.Find(document_.rootId);
    if (const auto* text = std::get_if<StringRecord>(&root)) return Object(text->value);
    if (const auto* array = std::get_if<ArrayRecord>(&root)) return ForeignObject{array->typeName};
    const auto& record = std::get<ClassRecord>(root);
    const TypeName& type = TypeOf(record);
    if (IsDictionary(type)) return ReadDictionary(record);
    if (auto value = ReadBoxed(record, type)) return std::move(*value);
    return ForeignObject{type.ToString()};
  }

 private:
  const ClassMetadata& MetadataOf(const ClassRecord& record) const {
    return document_.classes[record.metadata];
  }

  // The class's type with the simple name of its library as its assembly.
  TypeName TypeOfClass(const ClassMetadata& metadata) const {
    TypeName type = TypeName::Parse(metadata.name).value_or(TypeName{metadata.name, {}, {}, {}});
    type.assembly = metadata.libraryId
                        ? SimpleAssemblyName(document_.libraries.at(*metadata.libraryId))
                        : "mscorlib";
    return type;
  }

  const TypeName& TypeOf(const ClassRecord& record) const { return types_[record.metadata]; }

  // The assembly and both type arguments have to match as well, so a dictionary from string to
  // System.Int32, or a class of the same name from another library, does not pass.
  static bool IsStringObjectPair(const TypeName& type, std::string_view name) {
    return type.name == name && type.arraySuffix.empty() && IsCoreLibrary(type.assembly) &&
           type.arguments.size() == 2 && type.arguments[0].IsCoreType("System.String") &&
           type.arguments[1].IsCoreType("System.Object");
  }
  static bool IsDictionary(const TypeName& type) {
    return IsStringObjectPair(type, "System.Collections.Generic.Dictionary`2");
  }
  static bool IsPair(const TypeName& type) {
    return IsStringObjectPair(type, "System.Collections.Generic.KeyValuePair`2");
  }

  // The parser reads one value per member name, so index i serves memberNames and record.members
  // alike. The first match wins. nullptr means there is no such member; a member that is null
  // comes back as a NullRun.
  const Value* FindMember(const ClassRecord& record, std::string_view name,
                          bool ignoreCase = false) const {
    const ClassMetadata& metadata = MetadataOf(record);
    for (std::size_t i = 0; i < metadata.memberNames.size(); ++i) {
      const std::string& member = metadata.memberNames[i];
      if (ignoreCase ? EqualsIgnoreCase(member, name) : member == name) {
        return &record.members[i];
      }
    }
    return nullptr;
  }

  const Value& RequireMember(const ClassRecord& record, std::string_view name) const {
    const Value* value = FindMember(record, name);
    if (value == nullptr) Fail("Member '" + std::string(name) + "' was not found.");
    return *value;
  }

  // T must be the very type the Object holds, since nothing is converted: an Int64 member asked
  // for as std::int32_t gives nullopt, just like an absent member.
  template <typename T>
  std::optional<T> PrimitiveMember(const ClassRecord& record, std::string_view name) const {
    const Value* value = FindMember(record, name);
    if (value == nullptr) return std::nullopt;
    const auto* object = std::get_if<Object>(value);
    const T* primitive = object != nullptr ? std::get_if<T>(object) : nullptr;
    if (primitive == nullptr) return std::nullopt;
    return *primitive;
  }

  // RequireMember runs first so that an absent member and one of another type fail with different
  // messages; PrimitiveMember gives nullopt for both.
  std::int32_t Int32Member(const ClassRecord& record, std::string_view name) const {
    RequireMember(record, name);
    const auto value = PrimitiveMember<std::int32_t>(record, name);
    if (!value) Fail("Member '" + std::string(name) + "' is not a 32-bit integer.");
    return *value;
  }

  // Gives nullptr for a null or an inline primitive, so callers can go straight on to test the
  // kind of the target.
  const Record* Referenced(const Value& value) const {
    const auto* reference = std::get_if<ObjectReference>(&value);
    return reference != nullptr ? document_.Find(reference->id) : nullptr;
  }

  // A boxed value in the system class BinaryFormatter writes for it; nullopt when the class is
  // not one of those.
  std::optional<Object> ReadBoxed(const ClassRecord& record, const TypeName& type) const {
    if (!IsCoreLibrary(type.assembly) || !type.arguments.empty() || !type.arraySuffix.empty()) {
      return std::nullopt;
    }
    const std::string& name = type.name;
    std::optional<Object> value;
    if (name == "System.Decimal") {
      // The four parts are signed in the stream. The casts to unsigned keep their bits, so a lo of
      // -1 becomes 0xFFFFFFFF.
      const auto flags = PrimitiveMember<std::int32_t>(record, "flags");
      const auto hi = PrimitiveMember<std::int32_t>(record, "hi");
      const auto lo = PrimitiveMember<std::int32_t>(record, "lo");
      const auto mid = PrimitiveMember<std::int32_t>(record, "mid");
      if (flags && hi && lo && mid) {
        value = system::Decimal::FromBits(
            static_cast<std::uint32_t>(*lo), static_cast<std::uint32_t>(*mid),
            static_cast<std::uint32_t>(*hi), static_cast<std::uint32_t>(*flags));
      }
    } else if (name == "System.DateTime") {
      // dateData decides when it is there as a UInt64; ticks is the fallback for a record without
      // it.
      if (const auto data = PrimitiveMember<std::uint64_t>(record, "dateData")) {
        value = system::DateTime::FromBinaryRaw(*data);
      } else if (const auto ticks = PrimitiveMember<std::int64_t>(record, "ticks")) {
        value = system::DateTime(*ticks);
      }
    } else if (name == "System.TimeSpan") {
      if (const auto ticks = PrimitiveMember<std::int64_t>(record, "_ticks")) {
        value = system::TimeSpan(*ticks);
      }
    } else if (IsMValueType(name)) {
      const Value* member = FindMember(record, "m_value");
      const auto* object = member != nullptr ? std::get_if<Object>(member) : nullptr;
      // The primitive's own type must agree with the class: a System.Int32 whose m_value is an
      // Int64 leaves the result empty and fails below.
      if (object != nullptr && system::TypeNameOf(*object) == name) value = *object;
    } else {
      return std::nullopt;
    }
    if (!value) Fail("The value of type '" + name + "' in the stream is malformed.");
    return value;
  }

  static bool IsMValueType(std::string_view name) {
    for (std::string_view candidate :
         {"System.Boolean", "System.Char", "System.SByte", "System.Byte", "System.Int16",
          "System.UInt16", "System.Int32", "System.UInt32", "System.Int64", "System.UInt64",
          "System.Single", "System.Double"}) {
      if (name == candidate) return true;
    }
    return false;
  }

  // A pair's value or any other member of type Object: null, a primitive, a string, or a boxed
  // value held as a record of its own.
  Object ReadValue(const Value& value) const {
    if (std::holds_alternative<NullRun>(value)) return system::Null{};
    if (const auto* object = std::get_if<Object>(&value)) return *object;
    const Record& record = *Referenced(value);
    if (const auto* text = std::get_if<StringRecord>(&record)) return text->value;
    std::string typeName;
    if (const auto* array = std::get_if<ArrayRecord>(&record)) {
      typeName = array->typeName;
    } else {
      const auto& boxed = std::get<ClassRecord>(record);
      const TypeName& type = TypeOf(boxed);
      if (auto result = ReadBoxed(boxed, type)) return std::move(*result);
      typeName = type.ToString();
    }
    Fail("The stream holds a value of type '" + typeName + "', which the settings cannot hold.");
  }

  // Version is read first but restored last, after the calls to Add, so that the stored number is
  // the one the dictionary ends up with.
  std::shared_ptr<system::ObjectDictionary> ReadDictionary(const ClassRecord& record) const {
    const std::int32_t version = Int32Member(record, "Version");
    const Value& comparer = RequireMember(record, "Comparer");
    // A null comparer or a reference to a class record passes; a string, an array or a primitive
    // fails.
    if (!std::holds_alternative<NullRun>(comparer)) {
      const Record* target = Referenced(comparer);
      if (target == nullptr || !std::holds_alternative<ClassRecord>(*target)) {
        Fail("The dictionary's comparer is not an object.");
      }
    }
    const std::int32_t hashSize = Int32Member(record, "HashSize");
    if (hashSize < 0) Fail("The dictionary's HashSize is negative.");

    auto dictionary = std::make_shared<system::ObjectDictionary>(hashSize);
    // The writer leaves KeyValuePairs out when the hash size is 0, so the member is required for
    // other sizes only.
    if (hashSize != 0) {
      const Value& pairs = RequireMember(record, "KeyValuePairs");
      if (std::holds_alternative<NullRun>(pairs)) Fail("The keys for this dictionary are missing.");
      const Record* target = Referenced(pairs);
      const auto* array = target != nullptr ? std::get_if<ArrayRecord>(target) : nullptr;
      if (array == nullptr || array->rank != 1) {
        Fail("The dictionary's KeyValuePairs member is not an array of pairs.");
      }
      // A null among the elements is not a reference, so ReadPair refuses it.
      for (const Value& element : array->elements) {
        auto [key, value] = ReadPair(element);
        dictionary->Add(std::move(key), std::move(value));
      }
    }
    dictionary->RestoreVersion(version);
    return dictionary;
  }

  std::pair<std::string, Object> ReadPair(const Value& element) const {
    const Record* target = Referenced(element);
    const auto* pair = target != nullptr ? std::get_if<ClassRecord>(target) : nullptr;
    if (pair == nullptr || !IsPair(TypeOf(*pair))) {
      Fail(
          "The dictionary's KeyValuePairs array holds something other than a pair of a "
          "string and an object.");
    }
    const Value* key = FindMember(*pair, "key");
    // The exact name is tried first. The second lookup ignores case, so members called "Key" and
    // "Value" are found too.
    if (key == nullptr) key = FindMember(*pair, "key", true);
    const Value* value = FindMember(*pair, "value");
    if (value == nullptr) value = FindMember(*pair, "value", true);
    if (key == nullptr || value == nullptr) Fail("A pair in the stream has no key or no value.");

    if (std::holds_alternative<NullRun>(*key)) Fail("One of the serialized keys is null.");
    // The parser stores strings as records, even those written inline, so a string key can only be
    // reached through a reference. An inline primitive gives nullptr here and fails.
    const Record* keyRecord = Referenced(*key);
    const auto* text = keyRecord != nullptr ? std::get_if<StringRecord>(keyRecord) : nullptr;
    if (text == nullptr) Fail("One of the serialized keys is not a string.");
    return {text->value, ReadValue(*value)};
  }

  const NrbfDocument& document_;
  std::vector<TypeName> types_;  // by index into the document's classes
};

}  // namespace

RootObject ReadGraph(const NrbfDocument& document) {
  return GraphReader(document).ReadRoot();
}

}  // namespace platform::storage::nrbf
