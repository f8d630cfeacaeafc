#pragma once
// Reads the records of one [MS-NRBF] stream, up to and including its MessageEnd; whatever
// follows MessageEnd is left unread. The input is not trusted: every length, count and id it
// gives is checked against a bound before it is acted on, nesting is limited, and memory grows
// only with the bytes actually read. Malformed input fails with SerializationException.

#include <cstdint>
#include <istream>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/storage/NrbfDocument.h"

namespace platform::storage::nrbf {

class NrbfParser {
 public:
  static constexpr int kMaxDepth = 64;               // records held inside records
  static constexpr std::size_t kMaxItems = 1 << 18;  // records, members and elements together

  explicit NrbfParser(std::istream& input) : input_(input) {}

  // Fails with "Attempting to deserialize an empty stream." when the stream has no byte, and
  // with "End of Stream encountered before parsing was completed." when it ends before its
  // MessageEnd.
  NrbfDocument Parse();

 private:
  std::uint8_t ReadByte();
  void ReadExact(char* destination, std::size_t count);
  std::uint64_t ReadLittleEndian(int size);
  std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadLittleEndian(4)); }
  std::int32_t ReadCount();
  std::string ReadString();
  char16_t ReadChar();
  PrimitiveType ReadPrimitiveType();
  system::Object ReadPrimitive(PrimitiveType type);
  MemberType ReadMemberType(std::uint8_t binaryType);

  void ReadHeader();
  void ReadLibrary();
  std::int32_t ReadObjectId();
  // A record that carries an object id; returns the id.
  std::int32_t ReadRecord(RecordType type, int depth);
  // What a member or an array element holds; a run of at most maxNulls nulls is allowed.
  Value ReadValue(int depth, std::int32_t maxNulls);
  std::int32_t ReadClass(RecordType type, int depth);
  std::int32_t ReadBinaryArray(int depth);
  std::int32_t ReadSingleArray(RecordType type, int depth);
  std::vector<Value> ReadElements(const MemberType& elementType, std::int64_t count, int depth);
  void Register(std::int32_t id, Record record);
  void Spend();
  void CheckReferences() const;

  std::istream& input_;
  NrbfDocument document_;
  std::unordered_map<std::int32_t, std::size_t> classById_;
  std::vector<std::int32_t> references_;
  std::size_t items_ = 0;
};

}  // namespace platform::storage::nrbf
