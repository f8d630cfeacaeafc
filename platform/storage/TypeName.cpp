/*
 * Parses .NET type names by recursive descent and compares them by full name and simple assembly
 * name. TypeName::Parse runs a Parser over the text; ParseType reads a name, its generic arguments
 * and its array suffixes, and calls itself through ParseArgument for each argument. All parsing
 * methods share one position that only moves forward, and a nullopt from any of them abandons the
 * whole parse. The parser holds a view, so the text must outlive it.
 */
#include "platform/storage/TypeName.h"

#include <algorithm>
#include <cctype>

namespace platform::storage::nrbf {

namespace {

// Bounds the recursion of ParseType. The outermost type has depth 0, so arguments may be nested up
// to 16 levels below it.
constexpr int kMaxNesting = 16;

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<TypeName> ParseTop() {
    auto type = ParseType(0);
    if (!type) return std::nullopt;
    // At the top level the assembly name runs to the end of the text, so everything after the
    // comma is consumed. Inside a generic argument it stops at the closing bracket instead, which
    // ParseArgument handles.
    if (Peek() == ',') {  // an assembly-qualified name
      ++pos_;
      type->assembly = SimpleAssemblyName(text_.substr(pos_));
      pos_ = text_.size();
    }
    // Leftover text, such as a stray closing bracket, makes the name malformed.
    if (pos_ != text_.size()) return std::nullopt;
    return type;
  }

 private:
  char Peek(std::size_t ahead = 0) const {
    // Past the end this yields a null character, which matches none of the delimiters, so callers
    // need no bounds check of their own.
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }

  // A name ends at a bracket or comma that is not escaped with a backslash.
  std::string ParseName() {
    std::string name;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // The backslash is dropped and the next character is taken literally: "A\,B, lib" has the
      // name "A,B" and the assembly "lib". A backslash at the very end is kept as an ordinary
      // character.
      if (c == '\\' && pos_ + 1 < text_.size()) {
        name.push_back(text_[pos_ + 1]);
        pos_ += 2;
        continue;
      }
      if (c == '[' || c == ']' || c == ',') break;
      name.push_back(c);
      ++pos_;
    }
    return Trim(name);
  }

  std::optional<TypeName> ParseType(int depth) {
    if (depth > kMaxNesting) return std::nullopt;
    TypeName type;
    type.name = ParseName();
    if (type.name.empty()) return std::nullopt;
    // Generic arguments: "[" followed by something other than "]", "," or "*".
    if (Peek() == '[' && Peek(1) != ']' && Peek(1) != ',' && Peek(1) != '*') {
      // One pass per argument: a comma leads to the next one, a closing bracket ends the list, and
      // anything else is malformed.
      ++pos_;
      for (;;) {
        auto argument = ParseArgument(depth + 1);
        if (!argument) return std::nullopt;
        type.arguments.push_back(std::move(*argument));
        if (Peek() == ',') {
          ++pos_;
          continue;
        }
        if (Peek() != ']') return std::nullopt;
        ++pos_;
        break;
      }
    }
    // Repeated suffixes are joined in order, so "[][,]" after a name is kept as it stands. This
    // runs after the generic arguments, since the array is made of the complete generic type.
    while (Peek() == '[') {
      const std::size_t close = text_.find(']', pos_);
      if (close == std::string_view::npos) return std::nullopt;
      const std::string_view suffix = text_.substr(pos_, close - pos_ + 1);
      if (suffix.find_first_not_of("[,*]") != std::string_view::npos) return std::nullopt;
      type.arraySuffix += suffix;
      pos_ = close + 1;
    }
    return type;
  }

  std::optional<TypeName> ParseArgument(int depth) {
    // Brackets around an argument are what allow it an assembly name. Without them, as in "[A,B]",
    // the comma separates two arguments; in "[[A,B]]" it separates type A from assembly B.
    if (Peek() != '[') return ParseType(depth);  // an argument without its assembly
    ++pos_;
    auto type = ParseType(depth);
    if (!type) return std::nullopt;
    if (Peek() == ',') {
      ++pos_;
      const std::size_t close = text_.find(']', pos_);
      if (close == std::string_view::npos) return std::nullopt;
      type->assembly = SimpleAssemblyName(text_.substr(pos_, close - pos_));
      // Stops on the bracket rather than after it, so the check below covers arguments with and
      // without an assembly.
      pos_ = close;
    }
    if (Peek() != ']') return std::nullopt;
    ++pos_;
    return type;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // tolower is undefined for negative values other than EOF, hence the casts to unsigned char.
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<TypeName> TypeName::Parse(std::string_view text) {
  return Parser(text).ParseTop();
}

std::string TypeName::ToString() const {
  std::string text = name;
  if (!arguments.empty()) {
    text.push_back('[');
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (i > 0) text.push_back(',');
      text += arguments[i].ToString();
    }
    text.push_back(']');
  }
  // The suffix follows the arguments, so an array of a generic type prints as "Name[Arg][]".
  return text + arraySuffix;
}

bool TypeName::IsCoreType(std::string_view fullName) const {
  return name == fullName && arguments.empty() && arraySuffix.empty() && IsCoreLibrary(assembly);
}

bool IsCoreLibrary(std::string_view assemblySimpleName) {
  return assemblySimpleName.empty() || EqualsIgnoreCase(assemblySimpleName, "mscorlib") ||
         EqualsIgnoreCase(assemblySimpleName, "System.Private.CoreLib");
}

std::string SimpleAssemblyName(std::string_view assemblyName) {
  // Without a comma, find returns npos and the whole text is taken.
  return Trim(assemblyName.substr(0, assemblyName.find(',')));
}

}  // namespace platform::storage::nrbf
