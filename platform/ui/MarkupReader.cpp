/*
 * A recursive-descent reader makes one pass over the text and builds the element tree by value.
 * Its methods share a position and a line number, and each one starts where the last stopped. The
 * first error throws a FormatException with the current line, so no partial tree is returned.
 */
#include "platform/ui/MarkupReader.h"

#include <cctype>

#include "platform/system/Errors.h"

namespace platform::ui {

namespace {

class Reader {
 public:
  // Only a view is kept, so the text must outlive the reader. The resulting tree holds its own
  // strings.
  explicit Reader(std::string_view text) : text_(text) {}

  MarkupElement Document() {
    SkipMisc();
    if (!Peek("<")) Fail("the markup holds no element");
    MarkupElement root = Element();
    SkipMisc();
    // A second root element ends up here too, as does stray text.
    if (at_ != text_.size()) Fail("content after the root element");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw system::FormatException("Bad markup at line " + std::to_string(line_) + ": " + what +
                                  ".");
  }

  bool Peek(std::string_view s) const { return text_.substr(at_).starts_with(s); }

  void Advance(std::size_t count) {
    for (std::size_t i = 0; i < count && at_ < text_.size(); ++i) {
      // Every move of at_ goes through here, which keeps line_ in step with it. Changing at_
      // elsewhere would make the line in error messages wrong.
      if (text_[at_++] == '\n') ++line_;
    }
  }

  void SkipSpace() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) Advance(1);
  }

  void SkipUntil(std::string_view end) {
    const auto found = text_.find(end, at_);
    if (found == std::string_view::npos) Fail("missing \"" + std::string(end) + "\"");
    // Moves past the terminator as well: at position 10 with "-->" found at 20, it advances 13
    // characters to 23.
    Advance(found + end.size() - at_);
  }

  // White space, comments and declarations between elements.
  void SkipMisc() {
    // Loops because comments, declarations and white space may follow one another in any order.
    for (;;) {
      SkipSpace();
      if (Peek("<!--")) {
        SkipUntil("-->");
      } else if (Peek("<?")) {
        SkipUntil("?>");
      } else {
        return;
      }
    }
  }

  std::string Name() {
    const auto start = at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      // A colon counts as part of the name, so prefixes are kept and not resolved.
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != ':' && c != '_' && c != '-' &&
          c != '.') {
        break;
      }
      Advance(1);
    }
    // Constructs such as "<!DOCTYPE" fail here, since '!' cannot belong to a name.
    if (at_ == start) Fail("a name is missing");
    return std::string(text_.substr(start, at_ - start));
  }

  std::string AttributeValue() {
    if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) {
      Fail("an attribute value must be quoted");
    }
    const char quote = text_[at_];
    Advance(1);
    std::string value;
    for (;;) {
      if (at_ >= text_.size()) Fail("an attribute value is not closed");
      const char c = text_[at_];
      if (c == quote) break;
      if (c == '<') Fail("'<' inside an attribute value");
      if (c == '&') {
        // The decoded character goes straight into the value and is not scanned again, so "&lt;"
        // passes the '<' check and "&amp;lt;" gives the text "&lt;".
        value += Entity();
      } else {
        value += c;
        Advance(1);
      }
    }
    Advance(1);
    return value;
  }

  std::string Entity() {
    constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& [name, c] : entities) {
      if (Peek(name)) {
        Advance(name.size());
        return std::string(1, c);
      }
    }
    // Numeric references such as "&#65;" also end here, because just the five named entities are
    // known.
    Fail("unknown entity");
  }

  MarkupElement Element() {
    MarkupElement element;
    // Taken before the tag is consumed, so a tag spread over several lines reports the line of its
    // '<'.
    element.Line = line_;
    Advance(1);  // '<'
    element.Name = Name();
    for (;;) {
      SkipSpace();
      if (Peek("/>")) {
        Advance(2);
        return element;
      }
      if (Peek(">")) {
        Advance(1);
        break;
      }
      std::string name = Name();
      SkipSpace();
      if (!Peek("=")) Fail("attribute '" + name + "' has no value");
      Advance(1);
      SkipSpace();
      // Names are compared as written, prefix included. The linear search keeps the attributes in
      // document order.
      for (const auto& [existing, ignored] : element.Attributes) {
        if (existing == name) Fail("attribute '" + name + "' is given twice");
      }
      element.Attributes.emplace_back(std::move(name), AttributeValue());
    }
    for (;;) {
      SkipMisc();
      if (at_ >= text_.size()) Fail("element '" + element.Name + "' is not closed");
      if (Peek("</")) {
        Advance(2);
        // The closing name must match exactly, with case and prefix.
        if (Name() != element.Name) Fail("element '" + element.Name + "' is closed by another");
        SkipSpace();
        if (!Peek(">")) Fail("'>' expected");
        Advance(1);
        return element;
      }
      if (!Peek("<")) Fail("text content is not supported");
      // Each nesting level of the markup uses one level of recursion.
      element.Children.push_back(Element());
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

}  // namespace

MarkupElement ReadMarkup(std::string_view text) {
  return Reader(text).Document();
}

}  // namespace platform::ui
