#pragma once
// The meaning and unit of every keyword of the input file, and the keyword reference
// (docs/keywords.md, `ruvak --keywords`) generated from them and from the keyword table
// itself (order, kind of value, default), so the reference cannot drift from the reader.

#include <span>
#include <string>

namespace ruvak {

struct KeywordDoc {
  const char* group;    // heading of the reference section the keyword belongs to
  const char* name;     // as registered
  const char* unit;     // "-" for none
  const char* meaning;  // one line
};

// Every documented keyword, in registration order.
std::span<const KeywordDoc> KeywordDocs();

// The documentation of `name`, or null.
const KeywordDoc* FindKeywordDoc(const std::string& name);

// The keyword reference as Markdown. Keywords without documentation are listed with
// "(undocumented)" so that the test that compares the committed file fails.
std::string KeywordReference();

}  // namespace ruvak
