#include "platform/storage/NrbfParser.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string_view>
#include <utility>

#include "platform/storage/TypeName.h"
#include "platform/storage/Utf8.h"
#include "platform/system/Errors.h"

namespace platform::storage::nrbf {

namespace {

using system::SerializationException;

// The most bytes by which ReadString extends its text before it has read them.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::int32_t kMaxRank = 32;

[[noreturn]] void Fail(const std::string& message) {
  throw SerializationException(message);
}

[[noreturn]] void FailUntypedClass() {
  Fail(
      "The stream holds a class record without member types, which the reader does not "
      "accept.");
}

// Serves both for a first byte that is not the header record and for a record type that may not
// stand where it was found.
[[noreturn]] void FailRecordType(std::uint8_t type) {
  Fail("Binary stream '" + std::to_string(type) +
       "' does not contain a valid BinaryHeader. Possible causes are invalid stream or object "
       "version change between serialization and deserialization.");
}

// Builds the element part of an array's type name. The primitive type must be set for Primitive
// and PrimitiveArray, which ReadMemberType and ReadSingleArray see to. A class name that does not
// parse is used as it stands.
std::string DisplayName(const MemberType& type) {
  switch (type.binaryType) {
    case BinaryType::Primitive:
      return std::string(SystemTypeName(*type.primitiveType));
    case BinaryType::String:
      return "System.String";
    case BinaryType::Object:
      return "System.Object";
    case BinaryType::SystemClass:
    case BinaryType::Class: {
      const auto name = TypeName::Parse(type.className);
      return name ? name->ToString() : type.className;
    }
    case BinaryType::ObjectArray:
      return "System.Object[]";
    case BinaryType::StringArray:
      return "System.String[]";
    case BinaryType::PrimitiveArray:
      return std::string(SystemTypeName(*type.primitiveType)) + "[]";
  }
  return "System.Object";
}

// Rank 1 gives "[]" and rank 3 gives "[,,]". The rank must be at least 1, or the comma count would
// wrap around to a huge size.
std::string ArraySuffix(std::int32_t rank) {
  return "[" + std::string(static_cast<std::size_t>(rank - 1), ',') + "]";
}

}  // namespace

// Can be used once per parser, since the document is moved out on return. Bytes after MessageEnd
// are left unread.
NrbfDocument NrbfParser::Parse() {
  // Peeking consumes nothing, so an empty stream gets its own message and any other still starts
  // at the header.
  if (input_.peek() == std::istream::traits_type::eof()) {
    Fail("Attempting to deserialize an empty stream.");
  }
  ReadHeader();
  for (;;) {
    const std::uint8_t type = ReadByte();
    switch (static_cast<RecordType>(type)) {
      case RecordType::MessageEnd:
        // References can be checked only now, when no more records can follow. The root is looked
        // up last, as it may stand anywhere in the stream.
        CheckReferences();
        if (document_.Find(document_.rootId) == nullptr) Fail("No top object.");
        return std::move(document_);
      case RecordType::BinaryLibrary:
        ReadLibrary();
        break;
      case RecordType::ClassWithId:
      case RecordType::SystemClassWithMembersAndTypes:
      case RecordType::ClassWithMembersAndTypes:
      case RecordType::BinaryObjectString:
      case RecordType::BinaryArray:
      case RecordType::ArraySinglePrimitive:
      case RecordType::ArraySingleObject:
      case RecordType::ArraySingleString:
        // The returned id is not needed: the record is already in the document, and a top-level
        // record has no holder.
        ReadRecord(static_cast<RecordType>(type), 0);
        break;
      case RecordType::SystemClassWithMembers:
      case RecordType::ClassWithMembers:
        FailUntypedClass();
      default:
        FailRecordType(type);
    }
  }
}

std::uint8_t NrbfParser::ReadByte() {
  char byte;
  ReadExact(&byte, 1);
  return static_cast<std::uint8_t>(byte);
}

// Reads exactly count bytes or throws: IOException when the stream itself breaks,
// SerializationException when it ends early.
void NrbfParser::ReadExact(char* destination, std::size_t count) {
  input_.read(destination, static_cast<std::streamsize>(count));
  if (input_.bad()) throw system::IOException("The stream could not be read.");
  if (static_cast<std::size_t>(input_.gcount()) != count) {
    Fail("End of Stream encountered before parsing was completed.");
  }
}

// Takes a size of at most 8 and starts from the last byte, which is the highest: 01 02 gives
// 0x0201, or 513. Unread high bits stay 0, so callers that want a signed value cast to its width:
// FF FF is 65535 here and -1 as an Int16.
std::uint64_t NrbfParser::ReadLittleEndian(int size) {
  char bytes[8];
  ReadExact(bytes, static_cast<std::size_t>(size));
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

// Refusing negative numbers here lets the loops and the size product in the callers assume values
// from 0 up.
std::int32_t NrbfParser::ReadCount() {
  const std::int32_t count = ReadInt32();
  if (count < 0)
    Fail("The stream holds a negative length or count (" + std::to_string(count) + ").");
  return count;
}

// Reads a length of 7 bits per byte, low bits first, where a set high bit means that another byte
// follows. AC 02 is 44 + (2 << 7) = 300. A length of 0 gives an empty string.
std::string NrbfParser::ReadString() {
  std::uint32_t length = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t byte = ReadByte();
    // The fifth byte must be the last and has room for three bits, since 28 are already taken.
    // With at most 0x07 there, the length cannot exceed 0x7FFFFFFF.
    if (shift == 28) {
      if ((byte & 0x80) != 0)
        Fail("Too many bytes in what should have been a 7 bit encoded Int32.");
      if (byte > 0x07) Fail("BinaryReader encountered an invalid string length.");
    }
    length |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  // The declared length is not trusted: the string grows only as its bytes arrive.
  std::string text;
  for (std::size_t left = length; left > 0;) {
    const std::size_t chunk = std::min(left, kReadChunk);
    const std::size_t start = text.size();
    text.resize(start + chunk);
    ReadExact(text.data() + start, chunk);
    left -= chunk;
  }
  // Checked on the whole text, because a character of several bytes may be split between two
  // chunks.
  if (!IsValidUtf8(text)) Fail("The stream holds a string that is not valid UTF-8.");
  return text;
}

// A char is stored as one UTF-8 sequence, and its first byte tells how many more to read. E2 82 AC
// gives (2 << 12) | (2 << 6) | 0x2C = 0x20AC.
char16_t NrbfParser::ReadChar() {
  char bytes[3];
  bytes[0] = static_cast<char>(ReadByte());
  const std::size_t length = SequenceLength(static_cast<unsigned char>(bytes[0]));
  // A sequence of four bytes stands for a code point above 0xFFFF, which needs two UTF-16 units
  // and so does not fit the result.
  if (length == 0 || length > 3) Fail("The stream holds a char that is not one UTF-16 code unit.");
  if (length > 1) ReadExact(bytes + 1, length - 1);
  // Must come before the masking below, which would turn malformed bytes into some other character
  // without notice.
  if (!IsValidUtf8(std::string_view(bytes, length))) {
    Fail("The stream holds a char that is not valid UTF-8.");
  }
  const auto b = [&bytes](int i) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[i]));
  };
  if (length == 1) return static_cast<char16_t>(b(0));
  if (length == 2) return static_cast<char16_t>(((b(0) & 0x1F) << 6) | (b(1) & 0x3F));
  return static_cast<char16_t>(((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F));
}

PrimitiveType NrbfParser::ReadPrimitiveType() {
  const std::uint8_t code = ReadByte();
  const auto type = ValuePrimitiveType(code);
  if (!type) Fail("The stream holds an invalid primitive type (" + std::to_string(code) + ").");
  return *type;
}

// The casts choose which alternative of Object is filled. The graph reader later asks for exact
// types, so an Int16 returned as an Int32 would no longer match its class.
system::Object NrbfParser::ReadPrimitive(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Boolean:
      // Any byte other than 0 counts as true.
      return ReadByte() != 0;
    case PrimitiveType::Byte:
      return ReadByte();
    case PrimitiveType::SByte:
      return static_cast<std::int8_t>(ReadByte());
    case PrimitiveType::Char:
      return ReadChar();
    case PrimitiveType::Int16:
      return static_cast<std::int16_t>(ReadLittleEndian(2));
    case PrimitiveType::UInt16:
      return static_cast<std::uint16_t>(ReadLittleEndian(2));
    case PrimitiveType::Int32:
      return ReadInt32();
    case PrimitiveType::UInt32:
      return static_cast<std::uint32_t>(ReadLittleEndian(4));
    case PrimitiveType::Int64:
      return static_cast<std::int64_t>(ReadLittleEndian(8));
    case PrimitiveType::UInt64:
      return ReadLittleEndian(8);
    case PrimitiveType::Single:
      return std::bit_cast<float>(static_cast<std::uint32_t>(ReadLittleEndian(4)));
    case PrimitiveType::Double:
      return std::bit_cast<double>(ReadLittleEndian(8));
    case PrimitiveType::TimeSpan:
      return system::TimeSpan(static_cast<std::int64_t>(ReadLittleEndian(8)));
    case PrimitiveType::DateTime:
      return system::DateTime::FromBinaryRaw(ReadLittleEndian(8));
    case PrimitiveType::Decimal: {
      // A decimal inside a primitive member is text with a length in front, unlike a boxed
      // System.Decimal, which is a class with four integers.
      const std::string text = ReadString();  // invariant culture
      const auto value = system::Decimal::TryParse(text);
      if (!value) Fail("The stream holds a decimal that is not a number: '" + text + "'.");
      return *value;
    }
    case PrimitiveType::Null:
    case PrimitiveType::String:
      break;
  }
  Fail("The stream holds an invalid primitive type.");
}

// The kind byte comes from the caller, because a class lists the kinds of its members together
// before the extra data, while an array has one kind followed directly by its data.
MemberType NrbfParser::ReadMemberType(std::uint8_t binaryType) {
  // The bound is tested before the cast, so the switch below meets declared kinds only.
  if (binaryType > static_cast<std::uint8_t>(BinaryType::PrimitiveArray)) {
    Fail("The stream holds an invalid member type (" + std::to_string(binaryType) + ").");
  }
  MemberType type;
  type.binaryType = static_cast<BinaryType>(binaryType);
  switch (type.binaryType) {
    case BinaryType::Primitive:
    case BinaryType::PrimitiveArray:
      type.primitiveType = ReadPrimitiveType();
      break;
    case BinaryType::SystemClass:
      type.className = ReadString();
      break;
    case BinaryType::Class:
      type.className = ReadString();
      type.libraryId = ReadInt32();
      // A library has to appear in the stream before the first type that names it.
      if (!document_.libraries.contains(type.libraryId)) {
        Fail("The library with ID " + std::to_string(type.libraryId) + " is not in the stream.");
      }
      break;
    default:
      break;
  }
  return type;
}

// Must run first, since it sets the root id that Parse looks up at the end. The header id is read
// to keep the position and then dropped.
void NrbfParser::ReadHeader() {
  const std::uint8_t type = ReadByte();
  if (type != static_cast<std::uint8_t>(RecordType::SerializedStreamHeader)) FailRecordType(type);
  document_.rootId = ReadInt32();
  ReadInt32();  // header id
  const std::int32_t major = ReadInt32();
  const std::int32_t minor = ReadInt32();
  if (major != 1 || minor != 0) {
    Fail("The input stream is not a valid binary format: version " + std::to_string(major) + "." +
         std::to_string(minor) + " is not 1.0.");
  }
}

void NrbfParser::ReadLibrary() {
  const std::int32_t id = ReadInt32();
  std::string name = ReadString();
  // Libraries count against the same budget as objects, as they too are kept in the document.
  Spend();
  if (!document_.libraries.emplace(id, std::move(name)).second) {
    Fail("The library ID " + std::to_string(id) + " appears more than once in the stream.");
  }
}

// Claims the id before the record's content is read, so a nested record that uses the same id is
// caught as a duplicate. Negative ids are accepted; the graph writer gives them to pairs.
std::int32_t NrbfParser::ReadObjectId() {
  const std::int32_t id = ReadInt32();
  if (id == 0) Fail("An object in the stream has the ID 0.");
  // A placeholder holds the id while the record's own members are read.
  if (!document_.objects.emplace(id, StringRecord{}).second) {
    Fail("The object ID " + std::to_string(id) + " appears more than once in the stream.");
  }
  return id;
}

// Replaces the placeholder that ReadObjectId stored, so it has to follow that call once the record
// is complete.
void NrbfParser::Register(std::int32_t id, Record record) {
  document_.objects[id] = std::move(record);
}

void NrbfParser::Spend() {
  if (++items_ > kMaxItems) {
    Fail("The stream holds more than " + std::to_string(kMaxItems) +
         " records, members and array elements, which the reader does not accept.");
  }
}

// Reads what follows the type byte, which the caller has already consumed, and returns the id
// under which the record is stored.
std::int32_t NrbfParser::ReadRecord(RecordType type, int depth) {
  Spend();
  switch (type) {
    case RecordType::BinaryObjectString: {
      const std::int32_t id = ReadObjectId();
      Register(id, StringRecord{ReadString()});
      return id;
    }
    case RecordType::ClassWithId:
    case RecordType::SystemClassWithMembersAndTypes:
    case RecordType::ClassWithMembersAndTypes:
      return ReadClass(type, depth);
    case RecordType::BinaryArray:
      return ReadBinaryArray(depth);
    default:
      // Both callers pass on object records only, so the three single-dimension array kinds are
      // what is left.
      return ReadSingleArray(type, depth);
  }
}

// Reads one member or element that has a record type in front. maxNulls is the longest run of
// nulls that fits: 0 for a class member, which may still be a single ObjectNull, and the number of
// open places for an array.
Value NrbfParser::ReadValue(int depth, std::int32_t maxNulls) {
  if (depth > kMaxDepth) Fail("The stream nests its objects too deeply.");
  for (;;) {
    const std::uint8_t type = ReadByte();
    switch (static_cast<RecordType>(type)) {
      // A library may be declared just ahead of the object that needs it. It is no value itself,
      // so the loop goes on to the next record.
      case RecordType::BinaryLibrary:
        ReadLibrary();
        continue;
      case RecordType::ObjectNull:
        return NullRun{1};
      case RecordType::ObjectNullMultiple256:
      case RecordType::ObjectNullMultiple: {
        // The two kinds differ in the width of the count, four bytes against one.
        const std::int32_t count = static_cast<RecordType>(type) == RecordType::ObjectNullMultiple
                                       ? ReadInt32()
                                       : ReadByte();
        if (count < 1 || count > maxNulls) {
          Fail("The stream holds a run of nulls that does not fit where it stands.");
        }
        return NullRun{count};
      }
      case RecordType::MemberPrimitiveTyped:
        return ReadPrimitive(ReadPrimitiveType());
      case RecordType::MemberReference: {
        const std::int32_t id = ReadInt32();
        if (id == 0) Fail("The stream refers to the object ID 0.");
        // The target may come later in the stream, so the id is noted for CheckReferences and not
        // looked up here.
        references_.push_back(id);
        return ObjectReference{id};
      }
      case RecordType::ClassWithId:
      case RecordType::SystemClassWithMembersAndTypes:
      case RecordType::ClassWithMembersAndTypes:
      case RecordType::BinaryObjectString:
      case RecordType::BinaryArray:
      case RecordType::ArraySinglePrimitive:
      case RecordType::ArraySingleObject:
      case RecordType::ArraySingleString:
        // An inline record keeps the depth of its value; its own members and elements are read one
        // level deeper.
        return ObjectReference{ReadRecord(static_cast<RecordType>(type), depth)};
      case RecordType::SystemClassWithMembers:
      case RecordType::ClassWithMembers:
        Fail(
            "The stream holds a class record without member types, which the reader does not "
            "accept.");
      default:
        FailRecordType(type);
    }
  }
}

std::int32_t NrbfParser::ReadClass(RecordType type, int depth) {
  const std::int32_t id = ReadObjectId();
  std::size_t metadataIndex;
  if (type == RecordType::ClassWithId) {
    const std::int32_t metadataId = ReadInt32();
    const auto it = classById_.find(metadataId);
    if (it == classById_.end()) {
      Fail("The object " + std::to_string(id) + " refers to the class record " +
           std::to_string(metadataId) + ", which is not in the stream before it.");
    }
    metadataIndex = it->second;
  } else {
    ClassMetadata metadata;
    metadata.name = ReadString();
    const std::int32_t memberCount = ReadCount();
    for (std::int32_t i = 0; i < memberCount; ++i) {
      Spend();
      metadata.memberNames.push_back(ReadString());
    }
    std::vector<std::uint8_t> binaryTypes;
    for (std::int32_t i = 0; i < memberCount; ++i) binaryTypes.push_back(ReadByte());
    for (std::uint8_t binaryType : binaryTypes) {
      metadata.memberTypes.push_back(ReadMemberType(binaryType));
    }
    if (type == RecordType::ClassWithMembersAndTypes) {
      const std::int32_t libraryId = ReadInt32();
      if (!document_.libraries.contains(libraryId)) {
        Fail("The library with ID " + std::to_string(libraryId) + " is not in the stream.");
      }
      metadata.libraryId = libraryId;
    }
    metadataIndex = document_.classes.size();
    document_.classes.push_back(std::move(metadata));
    classById_.emplace(id, metadataIndex);
  }

  ClassRecord record{metadataIndex, {}};
  for (const MemberType& memberType : document_.classes[metadataIndex].memberTypes) {
    Spend();
    if (memberType.binaryType == BinaryType::Primitive) {
      record.members.emplace_back(ReadPrimitive(*memberType.primitiveType));
    } else {
      record.members.push_back(ReadValue(depth + 1, 0));
    }
  }
  Register(id, std::move(record));
  return id;
}

// Reads the general array form, in the order shape, rank, lengths, lower bounds, element type,
// elements. The elements are kept as one flat list, and the length of each dimension is not
// stored.
std::int32_t NrbfParser::ReadBinaryArray(int depth) {
  const std::int32_t id = ReadObjectId();
  const std::uint8_t arrayType = ReadByte();
  if (arrayType > static_cast<std::uint8_t>(BinaryArrayType::RectangularOffset)) {
    Fail("The stream holds an invalid array type (" + std::to_string(arrayType) + ").");
  }
  const auto shape = static_cast<BinaryArrayType>(arrayType);
  const bool rectangular =
      shape == BinaryArrayType::Rectangular || shape == BinaryArrayType::RectangularOffset;
  const bool offset = shape == BinaryArrayType::SingleOffset ||
                      shape == BinaryArrayType::JaggedOffset ||
                      shape == BinaryArrayType::RectangularOffset;
  const std::int32_t rank = ReadInt32();
  // Shapes that are not rectangular must have rank 1; a jagged array is a single dimension whose
  // elements are arrays.
  if (rank < 1 || rank > kMaxRank || (!rectangular && rank != 1)) {
    Fail("The stream holds an array of invalid rank (" + std::to_string(rank) + ").");
  }
  // Each factor fits in 31 bits and the product is checked after each step, so 64 bits cannot
  // overflow. Lengths of 65536 and 65536 give 4294967296, which is refused.
  std::int64_t count = 1;
  for (std::int32_t i = 0; i < rank; ++i) {
    count *= ReadCount();
    if (count > std::numeric_limits<std::int32_t>::max()) {
      Fail("The stream holds an array larger than the format allows.");
    }
  }
  if (offset) {
    // The bounds are skipped over, or the element type would be read from the wrong place.
    for (std::int32_t i = 0; i < rank; ++i) ReadInt32();  // lower bounds
  }
  const MemberType elementType = ReadMemberType(ReadByte());
  ArrayRecord record;
  record.rank = rank;
  // The element name may already end in brackets: an array of Int32 arrays becomes
  // "System.Int32[][]".
  record.typeName = DisplayName(elementType) + ArraySuffix(rank);
  record.elements = ReadElements(elementType, count, depth);
  Register(id, std::move(record));
  return id;
}

// Reads the compact forms of a one-dimensional array. Only the primitive one carries an element
// type; the others imply string or object. The rank keeps its default of 1.
std::int32_t NrbfParser::ReadSingleArray(RecordType type, int depth) {
  const std::int32_t id = ReadObjectId();
  const std::int32_t length = ReadCount();
  MemberType elementType;
  if (type == RecordType::ArraySinglePrimitive) {
    elementType.binaryType = BinaryType::Primitive;
    elementType.primitiveType = ReadPrimitiveType();
  } else {
    elementType.binaryType =
        type == RecordType::ArraySingleString ? BinaryType::String : BinaryType::Object;
  }
  ArrayRecord record;
  record.typeName = DisplayName(elementType) + "[]";
  record.elements = ReadElements(elementType, length, depth);
  Register(id, std::move(record));
  return id;
}

// Fills count places, though the result can have fewer entries, as a run of nulls stays one entry.
// Five places may be a run of 3 and two strings, giving three entries. Nothing is reserved from
// count; the list grows as elements arrive.
std::vector<Value> NrbfParser::ReadElements(const MemberType& elementType, std::int64_t count,
                                            int depth) {
  std::vector<Value> elements;
  std::int64_t filled = 0;
  while (filled < count) {
    Spend();
    if (elementType.binaryType == BinaryType::Primitive) {
      elements.emplace_back(ReadPrimitive(*elementType.primitiveType));
      ++filled;
      continue;
    }
    // count is at most the largest Int32 in both callers, so the cast keeps the value. Passing the
    // open places as the limit stops a run from going past the end.
    Value value = ReadValue(depth + 1, static_cast<std::int32_t>(count - filled));
    const auto* nulls = std::get_if<NullRun>(&value);
    // The run's count is taken before the value is moved, because nulls points into it.
    filled += nulls != nullptr ? nulls->count : 1;
    elements.push_back(std::move(value));
  }
  return elements;
}

// Runs once the stream has ended, so forward references have had their chance to be filled. The
// graph reader depends on it when it uses the result of Find without a test.
void NrbfParser::CheckReferences() const {
  for (std::int32_t id : references_) {
    if (!document_.objects.contains(id)) {
      Fail("The object with ID " + std::to_string(id) +
           " is referred to but is not in the stream.");
    }
  }
}

}  // namespace platform::storage::nrbf
