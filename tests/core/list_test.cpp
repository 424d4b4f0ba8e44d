#include "core/list.h"

#include <gtest/gtest.h>

#include <sstream>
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
// and the range-for, and that Last() is the final node.
std::vector<int> Tags(List<Item>& list) {
  std::vector<int> tags, ranged;
  if (list.NumberOfElements() == 0) {
    EXPECT_EQ(list.Last(), nullptr);
    EXPECT_TRUE(list.begin() == list.end());
    return tags;
  }
  ListNode<Item>* last = nullptr;
  for (ListNode<Item>* node = list.First(); node != nullptr; node = list.Next()) {
    tags.push_back(node->Data.tag);
    last = node;
  }
  for (const Item& item : list) ranged.push_back(item.tag);
  EXPECT_EQ(tags, ranged);
  EXPECT_EQ(static_cast<int>(tags.size()), list.NumberOfElements());
  EXPECT_EQ(last, list.Last());
  EXPECT_EQ(last->next, nullptr);
  return tags;
}

class ListTest : public ::testing::Test {
 protected:
  void Fill(std::initializer_list<int> tags) {
    for (int tag : tags) list.Add(MakeItem(tag, tag));
  }
  OwnedList<Item> list;
};

TEST_F(ListTest, AddAppendsAndCopiesByValue) {
  Item item = MakeItem(1);
  EXPECT_EQ(list.Add(item), 1);
  item.tag = 2;  // the stored copy does not follow the caller's record
  EXPECT_EQ(list.Add(item), 2);
  EXPECT_EQ(Tags(list), (std::vector<int>{1, 2}));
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
  EXPECT_EQ(list.First()->Data.tag, 1);
  EXPECT_EQ(list.Next()->Data.tag, 2);
  EXPECT_EQ(list.Next(), nullptr);
  EXPECT_EQ(list.Next(), nullptr);
  // GetNode leaves the cursor on the node found, so Next returns that node again.
  EXPECT_EQ(list.GetNode(2)->Data.tag, 2);
  EXPECT_EQ(list.Next()->Data.tag, 2);
  EXPECT_EQ(list.GetNode(0)->Data.tag, 1);
  EXPECT_EQ(list.GetNode(1)->Data.tag, 1);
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
  for (ListNode<Item>* node = list.First(); node != nullptr; node = list.Next()) {
    if (node->Data.tag % 2 == 0) list.Delete(node);
  }
  EXPECT_EQ(Tags(list), (std::vector<int>{1, 3, 5}));
  // GetNode leaves the cursor on the node itself; deleting it moves the cursor on.
  list.Delete(list.GetNode(2));
  EXPECT_EQ(list.Next()->Data.tag, 5);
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

TEST_F(ListTest, CopyFromReplacesContentsWithIndependentCopies) {
  Fill({1, 2});
  OwnedList<Item> source;
  source.Add(MakeItem(7));
  source.Add(MakeItem(8));
  EXPECT_EQ(list.CopyFrom(source), 2);
  EXPECT_EQ(Tags(list), (std::vector<int>{7, 8}));
  source.First()->Data.tag = 70;
  EXPECT_EQ(list.First()->Data.tag, 7);
  // Copying an empty list or the list itself is harmless.
  EXPECT_EQ(list.CopyFrom(list), 2);
  EXPECT_EQ(Tags(list), (std::vector<int>{7, 8}));
  OwnedList<Item> empty;
  EXPECT_EQ(list.CopyFrom(empty), 0);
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
  EXPECT_EQ(list.GetNode(4)->Data.tag, 4);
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

// A List inside a record is copied as a header sharing the nodes; its owner releases
// them once, through the record.
struct Group {
  List<int> members;
  int id = 0;
};

TEST(ListOwnership, NestedListsAreSharedAndReleasedOnceByTheOwner) {
  OwnedList<Group> groups;
  for (int id = 1; id <= 3; ++id) {
    Group group;
    group.id = id;
    for (int m = 0; m < id; ++m) group.members.Add(10 * id + m);
    groups.Add(group);  // the header is copied; the nodes now belong to the stored record
  }
  int total = 0;
  for (Group& group : groups) {
    for (int member : group.members) total += member;
    EXPECT_EQ(group.members.NumberOfElements(), group.id);
  }
  EXPECT_EQ(total, 10 + 20 + 21 + 30 + 31 + 32);
  // The owner releases the inner nodes before its own (LeakSanitizer checks this).
  ReleaseAll(groups, [](Group& group) { group.members.DeleteAll(); });
  EXPECT_EQ(groups.NumberOfElements(), 0);
}

TEST(ListOwnership, AHeaderGoingAwayLeavesTheNodesToTheOwner) {
  OwnedList<int> owner;
  owner.Add(1);
  owner.Add(2);
  {
    List<int> view = owner;  // shallow copy of the header
    EXPECT_EQ(view.NumberOfElements(), 2);
    EXPECT_EQ(view.First()->Data, 1);
  }
  // The view is gone, the nodes are still there and are released with the owner.
  EXPECT_EQ(owner.First()->Data, 1);
  EXPECT_EQ(owner.Next()->Data, 2);
}

TEST(ListDeathTest, PreconditionsAreAssertions) {
  EXPECT_DEATH(
      {
        List<int> empty;
        empty.First();
      },
      "Begin != NULL");
  EXPECT_DEATH(
      {
        OwnedList<Item> items;
        items.Add(MakeItem(1));
        items.Sort(Measure, NullVector, 0);
      },
      "Order == 1 \\|\\| Order == -1");
  EXPECT_DEATH(
      {
        OwnedList<Item> items;
        items.Add(MakeItem(1));
        items.Sort(nullptr, NullVector, 1);
      },
      "fMatch != NULL");
  EXPECT_DEATH(
      {
        OwnedList<int> items;
        items.Delete(nullptr);
      },
      "Temp != NULL");
}

}  // namespace
}  // namespace ruvak
