// The keyword reference: every keyword of the table documented, nothing documented that
// the table lacks, and the committed docs/keywords.md what the table generates.

#include "config/keyword_docs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/input_check.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

TEST(KeywordDocs, EveryKeywordDocumentedInTableOrder) {
  const std::vector<KeywordInfo> table = KeywordTable();
  const auto docs = KeywordDocs();
  size_t next = 0;
  for (const KeywordInfo& keyword : table) {
    const KeywordDoc* doc = FindKeywordDoc(keyword.name);
    ASSERT_NE(doc, nullptr) << keyword.name << " has no meaning and unit in keyword_docs.cpp";
    EXPECT_GT(std::string(doc->unit).size(), 0u) << keyword.name;
    EXPECT_GT(std::string(doc->meaning).size(), 10u) << keyword.name;
    EXPECT_EQ(std::string(doc->meaning).find('\n'), std::string::npos) << keyword.name;
    // Documented in the order of the table, so the reference reads like Parameters.out.
    if (next < docs.size()) {
      EXPECT_EQ(std::string(docs[next].name), keyword.name);
    }
    ++next;
  }
  EXPECT_EQ(docs.size(), table.size()) << "a documented keyword is not in the table";
}

TEST(KeywordDocs, CommittedReferenceIsGenerated) {
  const std::string committed = testing::ReadWholeFile(testing::SourceDir() + "/docs/keywords.md");
  EXPECT_EQ(committed, KeywordReference())
      << "docs/keywords.md differs from the keyword table: regenerate it with "
         "build/ruvak --keywords > docs/keywords.md";
}

}  // namespace
}  // namespace ruvak
