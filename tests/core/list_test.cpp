#include "core/list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace ruvak {
namespace {

// A plain record with a position (for the distance measure) and a tag.
struct Item {
  Vector R;
  int tag = 0;
};
std::ostream& operator<<(std::ostream& out, const Item& item) {
  return out << item.tag << ';';
}

double DistanceTo(const Item& item, const Vector* point) {
  return Distance(item.R, *point);
}
double Measure(const Item& item, const Vector*) {
  return item.R.x;
}

Item MakeItem(int tag, double measure = 0.0) {
  return Item{Vector(measure, 0, 0), tag};
}

// Tags in list order, walked by the cursor; also checks the walk agrees with the count
// and the range-for, and that Last() is the final element.
std::vector<int> Tags(List<Item>& list) {
  std::vector<int> tags, ranged;
  if (list.NumberOfElements() == 0) {
    EXPECT_EQ(list.Last(), nullptr);
    EXPECT_TRUE(list.begin() == list.end());
    return tags;
  }
  Item* last = nullptr;
  for (Item* item = list.First(); item != nullptr; item = list.Next()) {
    tags.push_back(item->tag);
    last = item;
  }
  for (const Item& item : list) ranged.push_back(item.tag);
  EXPECT_EQ(tags, ranged);
  EXPECT_EQ(static_cast<int>(tags.size()), list.NumberOfElements());
  EXPECT_EQ(last, list.Last());
  return tags;
}

class ListTest : public ::testing::Test {
 protected:
  void Fill(std::initializer_list<int> tags) {
    for (int tag : tags) list.Add(MakeItem(tag, tag));
  }
  List<Item> list;
};

TEST_F(ListTest, AddAppendsAndCopiesByValue) {
  Item item = MakeItem(1);
  EXPECT_EQ(list.Add(item), 1);
  item.tag = 2;  // the stored copy does not follow the caller's record
  EXPECT_EQ(list.Add(item), 2);
  EXPECT_EQ(Tags(list), (std::vector<int>{1, 2}));
}

TEST_F(ListTest, EmplaceAppendsAnElementToFillInPlace) {
  Fill({1});
  Item& item = list.Emplace(MakeItem(2));
  item.tag = 3;  // filled in place: the list holds the change
  EXPECT_EQ(list.NumberOfElements(), 2);
  EXPECT_EQ(Tags(list), (std::vector<int>{1, 3}));
}

TEST_F(ListTest, InsertAtPositions) {
  Fill({1, 2, 3});
  EXPECT_EQ(list.InsertAt(0, MakeItem(9)), -1);
  EXPECT_EQ(list.InsertAt(5, MakeItem(9)), -1);
  EXPECT_EQ(Tags(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.InsertAt(4, MakeItem(4)), 4);  // count + 1 appends
  EXPECT_EQ(list.InsertAt(1, MakeItem(0)), 5);
  EXPECT_EQ(list.InsertAt(3, MakeItem(7)), 6);
  EXPECT_EQ(Tags(list), (std::vector<int>{0, 1, 7, 2, 3, 4}));
  EXPECT_EQ(list.Add(MakeItem(5)), 7);  // End still right after a middle insertion
  EXPECT_EQ(Tags(list), (std::vector<int>{0, 1, 7, 2, 3, 4, 5}));
}

TEST_F(ListTest, InsertIntoEmptyListSetsBothEnds) {
  EXPECT_EQ(list.InsertAt(2, MakeItem(1)), -1);
  EXPECT_EQ(list.InsertAt(1, MakeItem(1)), 1);
  EXPECT_EQ(list.Add(MakeItem(2)), 2);
  EXPECT_EQ(Tags(list), (std::vector<int>{1, 2}));
}

TEST_F(ListTest, CursorWalkEndsWithNullAndStaysThere) {
  Fill({1, 2});
  EXPECT_EQ(list.First()->tag, 1);
  EXPECT_EQ(list.Next()->tag, 2);
  EXPECT_EQ(list.Next(), nullptr);
  EXPECT_EQ(list.Next(), nullptr);
  // GetNode leaves the cursor on the node found, so Next returns that node again.
  EXPECT_EQ(list.GetNode(2)->tag, 2);
  EXPECT_EQ(list.Next()->tag, 2);
  EXPECT_EQ(list.GetNode(0)->tag, 1);
  EXPECT_EQ(list.GetNode(1)->tag, 1);
}

TEST_F(ListTest, DeleteAtAndThenAdd) {
  Fill({1, 2, 3});
  EXPECT_EQ(list.DeleteAt(0), -1);
  EXPECT_EQ(list.DeleteAt(4), -1);
  EXPECT_EQ(list.DeleteAt(3), 2);
  EXPECT_EQ(list.Add(MakeItem(4)), 3);
  EXPECT_EQ(Tags(list), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(list.DeleteAt(1), 2);
  EXPECT_EQ(list.DeleteAt(2), 1);
  EXPECT_EQ(list.DeleteAt(1), 0);
  EXPECT_EQ(Tags(list), std::vector<int>{});
  EXPECT_EQ(list.Add(MakeItem(5)), 1);
  EXPECT_EQ(Tags(list), std::vector<int>{5});
}

TEST_F(ListTest, DeleteNodesAnywhere) {
  Fill({1, 2, 3, 4});
  EXPECT_EQ(list.Delete(list.GetNode(4)), 3);  // the last: predecessor becomes End
  EXPECT_EQ(list.Add(MakeItem(5)), 4);
  EXPECT_EQ(list.Delete(list.GetNode(1)), 3);
  EXPECT_EQ(list.Delete(list.GetNode(2)), 2);
  EXPECT_EQ(Tags(list), (std::vector<int>{2, 5}));
}

TEST_F(ListTest, DeletingDuringAWalkKeepsTheCursorValid) {
  Fill({1, 2, 3, 4, 5});
  // Remove the even tags while walking: the cursor already points past the node.
  for (Item* item = list.First(); item != nullptr; item = list.Next()) {
    if (item->tag % 2 == 0) list.Delete(item);
  }
  EXPECT_EQ(Tags(list), (std::vector<int>{1, 3, 5}));
  // GetNode leaves the cursor on the node itself; deleting it moves the cursor on.
  list.Delete(list.GetNode(2));
  EXPECT_EQ(list.Next()->tag, 5);
  list.GetNode(2);
  list.DeleteAt(2);
  EXPECT_EQ(list.Next(), nullptr);
}

TEST_F(ListTest, DeleteLast) {
  EXPECT_EQ(list.DeleteLast(), -1);
  Fill({1});
  EXPECT_EQ(list.DeleteLast(), 0);
  EXPECT_EQ(Tags(list), std::vector<int>{});
  EXPECT_EQ(list.Add(MakeItem(2)), 1);
  Fill({3, 4});
  EXPECT_EQ(list.DeleteLast(), 2);
  EXPECT_EQ(list.Add(MakeItem(5)), 3);
  EXPECT_EQ(Tags(list), (std::vector<int>{2, 3, 5}));
}

TEST_F(ListTest, DeleteAllEmptiesAndListIsReusable) {
  Fill({1, 2, 3});
  EXPECT_EQ(list.DeleteAll(), 0);
  EXPECT_EQ(list.NumberOfElements(), 0);
  EXPECT_EQ(list.DeleteAll(), 0);
  Fill({4});
  EXPECT_EQ(Tags(list), std::vector<int>{4});
}

TEST_F(ListTest, AssignmentReplacesContentsWithIndependentCopies) {
  Fill({1, 2});
  List<Item> source;
  source.Add(MakeItem(7));
  source.Add(MakeItem(8));
  list = source;
  EXPECT_EQ(Tags(list), (std::vector<int>{7, 8}));
  source.First()->tag = 70;
  EXPECT_EQ(list.First()->tag, 7);
  // Assigning the list itself or an empty list is harmless.
  List<Item>& self = list;
  list = self;
  EXPECT_EQ(Tags(list), (std::vector<int>{7, 8}));
  list = List<Item>();
  EXPECT_EQ(Tags(list), std::vector<int>{});
}

TEST_F(ListTest, SortByMeasure) {
  struct Case {
    std::vector<int> measures;
    int order;
    std::vector<int> expected;
  } cases[] = {
      {{3, 1, 2}, -1, {3, 2, 1}},      {{3, 1, 2}, 1, {1, 2, 3}}, {{}, 1, {}}, {{5}, -1, {5}},
      {{2, 2, 1, 2}, 1, {1, 2, 2, 2}},
  };
  for (const Case& k : cases) {
    list.DeleteAll();
    for (int m : k.measures) list.Add(MakeItem(m, m));
    EXPECT_EQ(list.Sort(Measure, NullVector, k.order), static_cast<int>(k.measures.size()));
    EXPECT_EQ(Tags(list), k.expected);
  }
}

TEST_F(ListTest, SortIsStableAscendingAndReversesTiesDescending) {
  // Tags 10, 11, 12 share measure 1; 20 has measure 2.
  list.Add(MakeItem(10, 1));
  list.Add(MakeItem(20, 2));
  list.Add(MakeItem(11, 1));
  list.Add(MakeItem(12, 1));
  list.Sort(Measure, NullVector, 1);
  EXPECT_EQ(Tags(list), (std::vector<int>{10, 11, 12, 20}));
  list.Sort(Measure, NullVector, -1);
  EXPECT_EQ(Tags(list), (std::vector<int>{20, 12, 11, 10}));
}

TEST_F(ListTest, SortByDistanceToAPoint) {
  list.Add(Item{Vector(0, 0, 5), 5});
  list.Add(Item{Vector(1, 0, 0), 1});
  list.Add(Item{Vector(0, -3, 0), 3});
  list.Sort(DistanceTo, NullVector, 1);
  EXPECT_EQ(Tags(list), (std::vector<int>{1, 3, 5}));
  list.Sort(DistanceTo, Vector(0, 0, 6), 1);
  EXPECT_EQ(Tags(list), (std::vector<int>{5, 1, 3}));
}

TEST_F(ListTest, FindMin) {
  list.Add(Item{Vector(2e10, 0, 0), 1});
  list.Add(Item{Vector(3e10, 0, 0), 2});
  const Vector origin = NullVector;
  // Nothing below 1e10: a copy of the first element.
  EXPECT_EQ(list.FindMin(DistanceTo, &origin).tag, 1);
  list.Add(Item{Vector(4, 0, 0), 3});
  list.Add(Item{Vector(0, 1, 0), 4});
  list.Add(Item{Vector(0, 0, -1), 5});  // a tie keeps the first
  EXPECT_EQ(list.FindMin(DistanceTo, &origin).tag, 4);
  EXPECT_EQ(list.Next(), nullptr);  // the cursor ends past the last node
  Item found = list.FindMin(DistanceTo, &origin);
  found.tag = 40;  // a copy: the stored element is untouched
  EXPECT_EQ(found.tag, 40);
  EXPECT_EQ(list.GetNode(4)->tag, 4);
}

TEST_F(ListTest, StreamOutputWritesEveryElementBetweenLineEnds) {
  std::ostringstream out;
  out << static_cast<const List<Item>&>(list);
  EXPECT_EQ(out.str(), "\n\n");
  Fill({1, 2, 3});
  std::ostringstream full;
  full << static_cast<const List<Item>&>(list);
  EXPECT_EQ(full.str(), "\n1;2;3;\n");
}

// --- Value semantics ------------------------------------------------------------------

// An element that holds a resource: the use count of `token` says how many elements hold
// it, so a copy that shares instead of copying, an element never released or one
// released twice shows up in the count (and to the address sanitizer).
struct Holder {
  std::shared_ptr<int> token;
  List<int> members;  // a list inside an element is copied with it
};

List<Holder> Holders(const std::shared_ptr<int>& token, int count) {
  List<Holder> holders;
  for (int id = 1; id <= count; ++id) {
    Holder holder{token, {}};
    for (int m = 0; m < id; ++m) holder.members.Add(10 * id + m);
    holders.Add(holder);
  }
  return holders;
}

std::vector<int> Members(const List<Holder>& holders) {
  std::vector<int> all;
  for (const Holder& holder : holders) {
    for (int member : holder.members) all.push_back(member);
  }
  return all;
}

TEST(ListValueSemantics, CopiesAreDeepAndIndependent) {
  using Copy = std::optional<List<Holder>>;
  // Each way of copying a list, applied to `original`, leaves it in `copy`.
  struct Case {
    const char* name;
    void (*make)(const List<Holder>& original, Copy& copy);
  } cases[] = {
      {"copy construction", [](const List<Holder>& o, Copy& c) { c.emplace(o); }},
      {"copy assignment",
       [](const List<Holder>& o, Copy& c) {
         c.emplace();
         *c = o;
       }},
      {"assignment over contents",
       [](const List<Holder>& o, Copy& c) {
         c.emplace();
         c->Add(Holder{o.begin()->token, {}});
         *c = o;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto token = std::make_shared<int>(0);
    {
      List<Holder> original = Holders(token, 3);
      Copy copy;
      k.make(original, copy);
      EXPECT_EQ(token.use_count(), 1 + 6);
      // Changing the original's elements and their inner lists leaves the copy alone.
      original.First()->members.Add(99);
      original.GetNode(2)->members.DeleteAll();
      original.DeleteLast();
      EXPECT_EQ(Members(*copy), (std::vector<int>{10, 20, 21, 30, 31, 32}));
      copy.reset();
      EXPECT_EQ(token.use_count(), 1 + 2);
    }
    EXPECT_EQ(token.use_count(), 1);  // every element released once
  }
}

TEST(ListValueSemantics, MovingHandsTheElementsOver) {
  auto token = std::make_shared<int>(0);
  List<Holder> source = Holders(token, 3);
  List<Holder> moved = std::move(source);
  EXPECT_EQ(token.use_count(), 1 + 3);
  EXPECT_EQ(Members(moved), (std::vector<int>{10, 20, 21, 30, 31, 32}));
  List<Holder> target = Holders(token, 1);
  target = std::move(moved);  // the target's own element is released
  EXPECT_EQ(token.use_count(), 1 + 3);
  EXPECT_EQ(target.NumberOfElements(), 3);
}

TEST(ListValueSemantics, RemovalReleasesTheElement) {
  auto token = std::make_shared<int>(0);
  List<Holder> holders = Holders(token, 5);
  struct Case {
    const char* name;
    int (*remove)(List<Holder>& holders);
    int count;
  } cases[] = {
      {"DeleteAt", [](List<Holder>& h) { return h.DeleteAt(2); }, 4},
      {"Delete", [](List<Holder>& h) { return h.Delete(h.GetNode(1)); }, 3},
      {"DeleteLast", [](List<Holder>& h) { return h.DeleteLast(); }, 2},
      {"RemoveIf",
       [](List<Holder>& h) {
         return 2 - h.RemoveIf([](const Holder& e) { return e.members.NumberOfElements() == 3; });
       },
       1},
      {"DeleteAll", [](List<Holder>& h) { return h.DeleteAll(); }, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.remove(holders), k.count);
    EXPECT_EQ(token.use_count(), 1 + k.count);
  }
}

// The order of the elements after a sequence of edits, against the same edits on a
// std::vector.
TEST_F(ListTest, OrderAfterEditsMatchesAPlainSequence) {
  struct Edit {
    enum { kAdd, kInsert, kDelete, kDeleteAt, kDeleteLast } what;
    int position;  // 1-based; the tag for kAdd and kInsert is 100 + the edit's index
  } edits[] = {
      {Edit::kAdd, 0},    {Edit::kInsert, 1},     {Edit::kAdd, 0},    {Edit::kInsert, 2},
      {Edit::kInsert, 5}, {Edit::kDelete, 3},     {Edit::kInsert, 4}, {Edit::kDeleteAt, 1},
      {Edit::kAdd, 0},    {Edit::kDeleteLast, 0}, {Edit::kInsert, 1}, {Edit::kDelete, 4},
  };
  std::vector<int> expected;
  int index = 0;
  for (const Edit& e : edits) {
    const int tag = 100 + index++;
    const auto at = [&] { return expected.begin() + (e.position - 1); };
    switch (e.what) {
      case Edit::kAdd:
        list.Add(MakeItem(tag));
        expected.push_back(tag);
        break;
      case Edit::kInsert:
        list.InsertAt(e.position, MakeItem(tag));
        expected.insert(at(), tag);
        break;
      case Edit::kDelete:
        list.Delete(list.GetNode(e.position));
        expected.erase(at());
        break;
      case Edit::kDeleteAt:
        list.DeleteAt(e.position);
        expected.erase(at());
        break;
      case Edit::kDeleteLast:
        list.DeleteLast();
        expected.pop_back();
        break;
    }
    ASSERT_EQ(Tags(list), expected) << "after edit " << index;
  }
}

TEST_F(ListTest, CursorStaysOnItsElementWhileOthersComeAndGo) {
  Fill({1, 2, 3, 4});
  list.GetNode(3);  // cursor on 3
  list.InsertAt(1, MakeItem(0));
  list.DeleteAt(2);  // 1 goes
  list.InsertAt(4, MakeItem(9));
  EXPECT_EQ(list.Next()->tag, 3);
  EXPECT_EQ(list.Next()->tag, 9);
  EXPECT_EQ(list.Next()->tag, 4);
  // A finished walk stays finished when elements are added after it.
  EXPECT_EQ(list.Next(), nullptr);
  list.Add(MakeItem(5));
  EXPECT_EQ(list.Next(), nullptr);
  EXPECT_EQ(list.GetNode(list.NumberOfElements() + 1), nullptr);
  EXPECT_EQ(list.Next(), nullptr);
}

TEST_F(ListTest, SortPutsMeasuresFrom1e30AndNaNLastInListOrder) {
  const double nan = std::nan("");
  list.Add(MakeItem(1, 1e30));
  list.Add(MakeItem(2, 2.0));
  list.Add(MakeItem(3, nan));
  list.Add(MakeItem(4, -1.0));
  list.Add(MakeItem(5, 2.0));
  list.Sort(Measure, NullVector, 1);
  EXPECT_EQ(Tags(list), (std::vector<int>{4, 2, 5, 1, 3}));
  list.Sort(Measure, NullVector, -1);
  EXPECT_EQ(Tags(list), (std::vector<int>{3, 1, 5, 2, 4}));
}

TEST(ListDeathTest, PreconditionsAreAssertions) {
  EXPECT_DEATH(
      {
        List<int> empty;
        empty.First();
      },
      "!elements_.empty\\(\\)");
  EXPECT_DEATH(
      {
        List<Item> items;
        items.Add(MakeItem(1));
        items.Sort(Measure, NullVector, 0);
      },
      "Order == 1 \\|\\| Order == -1");
  EXPECT_DEATH(
      {
        List<Item> items;
        items.Add(MakeItem(1));
        items.Sort(nullptr, NullVector, 1);
      },
      "fMatch != NULL");
  EXPECT_DEATH(
      {
        List<int> items;
        items.Delete(nullptr);
      },
      "element != NULL");
}

}  // namespace
}  // namespace ruvak
