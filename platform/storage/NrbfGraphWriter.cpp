#include "platform/storage/NrbfGraphWriter.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/storage/NrbfWriter.h"
#include "platform/system/Errors.h"

namespace platform::storage::nrbf {

namespace {

using system::Object;

// A member to write; the type of its value also decides the primitive type code. The name is a
// view, so its text must outlive the struct, as the string literals in BoxedMembers do.
struct PrimitiveMember {
  std::string_view name;
  Object value;
};

// SystemClassWithMembersAndTypes of a class whose members are all primitive, with their values.
void WriteSystemClass(NrbfWriter& out, std::int32_t id, std::string_view className,
                      const std::vector<PrimitiveMember>& members) {
  out.WriteRecordType(RecordType::SystemClassWithMembersAndTypes);
  out.WriteInt32(id);
  out.WriteString(className);
  out.WriteInt32(static_cast<std::int32_t>(members.size()));
  // The names come first as a group, then the kind bytes, the primitive type codes and last the
  // values. NrbfParser::ReadClass reads the groups in this order.
  for (const auto& member : members) out.WriteString(member.name);
  for (std::size_t i = 0; i < members.size(); ++i) out.WriteByte(0);  // Primitive
  for (const auto& member : members) {
    // PrimitiveTypeOf must have a result here, so a member may not hold a value that has no
    // primitive type.
    out.WriteByte(static_cast<std::uint8_t>(*PrimitiveTypeOf(member.value)));
  }
  for (const auto& member : members) out.WritePrimitive(member.value);
}

// The fields BinaryFormatter serializes for a boxed value of each kind.
std::vector<PrimitiveMember> BoxedMembers(const Object& value) {
  if (const auto* number = std::get_if<system::Decimal>(&value)) {
    // The casts keep the 32 bits: 0xFFFFFFFF goes out as -1, and GraphReader::ReadBoxed casts it
    // back.
    return {{"flags", static_cast<std::int32_t>(number->Flags())},
            {"hi", static_cast<std::int32_t>(number->High())},
            {"lo", static_cast<std::int32_t>(number->Low())},
            {"mid", static_cast<std::int32_t>(number->Mid())}};
  }
  if (const auto* time = std::get_if<system::DateTime>(&value)) {
    return {{"ticks", time->Ticks()}, {"dateData", time->ToBinaryRaw()}};
  }
  if (const auto* span = std::get_if<system::TimeSpan>(&value)) {
    return {{"_ticks", span->Ticks()}};
  }
  return {{"m_value", value}};
}

void WriteValueGraph(NrbfWriter& out, const Object& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    out.WriteStringRecord(1, *text);
  } else {
    WriteSystemClass(out, 1, system::TypeNameOf(value), BoxedMembers(value));
  }
}

void WriteDictionaryGraph(NrbfWriter& out, const system::ObjectDictionary& dictionary) {
  // Ids in the order BinaryFormatter assigns them: the dictionary, the comparer and the pair
  // array it refers to, then for each pair the pair (negated: it is a value type), its key
  // and its value when that is a string.
  constexpr std::int32_t kDictionaryId = 1;
  constexpr std::int32_t kComparerId = 2;
  constexpr std::int32_t kPairsId = 3;
  // Goes by the hash size, not the count: a dictionary with a hash size but no entries still gets
  // a KeyValuePairs member, with an array of length 0.
  const bool hasPairs = dictionary.HashSize() != 0;

  out.WriteRecordType(RecordType::SystemClassWithMembersAndTypes);
  out.WriteInt32(kDictionaryId);
  out.WriteString(kDictionaryClass);
  out.WriteInt32(hasPairs ? 4 : 3);
  out.WriteString("Version");
  out.WriteString("Comparer");
  out.WriteString("HashSize");
  if (hasPairs) out.WriteString("KeyValuePairs");
  // The kind bytes follow the order of the names. After them comes the extra data each kind needs,
  // in the same order: a primitive type code or a class name.
  out.WriteByte(static_cast<std::uint8_t>(BinaryType::Primitive));
  out.WriteByte(static_cast<std::uint8_t>(BinaryType::SystemClass));
  out.WriteByte(static_cast<std::uint8_t>(BinaryType::Primitive));
  if (hasPairs) out.WriteByte(static_cast<std::uint8_t>(BinaryType::SystemClass));
  out.WriteByte(static_cast<std::uint8_t>(PrimitiveType::Int32));
  out.WriteString(kComparerClass);
  out.WriteByte(static_cast<std::uint8_t>(PrimitiveType::Int32));
  if (hasPairs) out.WriteString(kPairArrayClass);
  // The values follow in member order. The integers are written bare, without a record type, while
  // the comparer and the pair array are references to records further on.
  out.WriteInt32(dictionary.Version());
  out.WriteRecordType(RecordType::MemberReference);
  out.WriteInt32(kComparerId);
  out.WriteInt32(dictionary.HashSize());
  if (hasPairs) {
    out.WriteRecordType(RecordType::MemberReference);
    out.WriteInt32(kPairsId);
  }

  out.WriteRecordType(RecordType::SystemClassWithMembersAndTypes);
  out.WriteInt32(kComparerId);
  out.WriteString(kComparerClass);
  // With a member count of 0, no names, types or values follow.
  out.WriteInt32(0);
  if (!hasPairs) return;

  out.WriteRecordType(RecordType::BinaryArray);
  out.WriteInt32(kPairsId);
  out.WriteByte(static_cast<std::uint8_t>(BinaryArrayType::Single));
  out.WriteInt32(1);  // rank
  out.WriteInt32(dictionary.Count());
  out.WriteByte(static_cast<std::uint8_t>(BinaryType::SystemClass));
  out.WriteString(kPairClass);

  // Ids run on from the pair array. Two pairs with string values get -4, 5, 6 and -7, 8, 9; if the
  // first value is a number instead, the second pair starts at -6.
  std::int32_t nextId = kPairsId + 1;
  std::int32_t firstPairId = 0;
  for (const auto& entry : dictionary) {
    const std::int32_t pairId = -nextId++;
    // 0 means that no pair has been written yet; pair ids are negative, so none can equal it. The
    // first pair carries the member names and types, and later pairs name its id instead of
    // repeating them.
    if (firstPairId == 0) {
      firstPairId = pairId;
      out.WriteRecordType(RecordType::SystemClassWithMembersAndTypes);
      out.WriteInt32(pairId);
      out.WriteString(kPairClass);
      out.WriteInt32(2);
      out.WriteString("key");
      out.WriteString("value");
      out.WriteByte(static_cast<std::uint8_t>(BinaryType::String));
      out.WriteByte(static_cast<std::uint8_t>(BinaryType::Object));
    } else {
      out.WriteRecordType(RecordType::ClassWithId);
      out.WriteInt32(pairId);
      out.WriteInt32(firstPairId);
    }
    out.WriteStringRecord(nextId++, entry.key);
    out.WriteObjectMember(entry.value, nextId);
  }
}

}  // namespace

std::vector<std::uint8_t> WriteGraph(const RootObject& graph) {
  // Null is refused before the alternatives are tried, because a null Object would otherwise be
  // taken for a single value.
  if (IsNull(graph)) throw system::ArgumentNullException("graph");
  NrbfWriter out;
  out.WriteHeader();
  if (const auto* value = std::get_if<Object>(&graph)) {
    WriteValueGraph(out, *value);
  } else if (const auto* dictionary =
                 std::get_if<std::shared_ptr<system::ObjectDictionary>>(&graph)) {
    WriteDictionaryGraph(out, **dictionary);
  } else {
    throw system::SerializationException("Type '" + TypeNameOf(graph) + "' cannot be serialized.");
  }
  // The parser hands over its document only when it meets this record.
  out.WriteRecordType(RecordType::MessageEnd);
  return out.Bytes();
}

}  // namespace platform::storage::nrbf
