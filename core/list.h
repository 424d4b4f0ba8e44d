#pragma once
// The program's one container: a singly linked list with 1-based positions and a built-in
// iteration cursor. Elements are plain records copied bytewise; a List inside an element
// is copied as a header that shares the source's nodes.
//
// Ownership: destroying a List header does not release its nodes (headers are copied
// freely and several may share one chain of nodes). Whoever owns a chain releases it with
// DeleteAll. OwnedList is a List that does so when it goes away; use it for lists that
// have one obvious owner (the element list, a record's working lists).
//
// Destroyed nodes and headers are overwritten with the byte 0xCC, so a use after release
// shows up as garbage at once instead of as plausible stale data.

#include <cstddef>
#include <cstring>
#include <new>
#include <ostream>

#include "core/error.h"
#include "core/vector.h"

namespace ruvak {

// Byte written over released nodes and headers.
inline constexpr unsigned char kReleasedByte = 0xCC;

template <class T>
struct ListNode {
  ListNode* next = nullptr;
  alignas(8) T Data;
};

template <class T>
class List {
 public:
  using Node = ListNode<T>;
  // Measure of Sort: a number for an element with respect to a key point.
  using Measure = double (*)(const T& element, const Vector* key);

  List() = default;
  List(const List&) = default;             // shallow: shares the nodes
  List& operator=(const List&) = default;  // shallow: shares the nodes
  ~List() { std::memset(static_cast<void*>(this), kReleasedByte, sizeof(List)); }

  // Appends a copy of element; returns the new count.
  int Add(const T& element);
  // Makes a copy of element the element at `position` (1..count+1); -1 and no change for
  // any other position. Returns the new count.
  int InsertAt(int position, const T& element);
  int NumberOfElements() const { return Count; }

  // Starts a walk: returns the first node (the list must not be empty) and points the
  // cursor at the second. Walk: for (node = First(); node; node = Next()).
  Node* First();
  // The node under the cursor (null at the end, and again after that); advances.
  Node* Next();
  // The n-th node (n <= 1 gives the first); the cursor is left on it.
  Node* GetNode(int n);
  // The last node, null when empty; the cursor is not moved.
  Node* Last() const { return End; }

  // Unlinks and releases `Temp`, which must be a node of this list; returns the new count.
  int Delete(Node* Temp);
  // Releases the n-th node; -1 when n is not a position of the list.
  int DeleteAt(int n);
  // Releases the last node; -1 on an empty list.
  int DeleteLast();
  // Releases every node; returns 0.
  int DeleteAll();
  // Replaces the contents of this list with copies of source's elements; returns the
  // number copied.
  int CopyFrom(List& source);

  // Selection sort by fMatch(element, &key): Order 1 ascending (stable), -1 descending
  // (equal measures come out reversed). Returns the count.
  int Sort(Measure fMatch, Vector key, int Order);
  // A copy of the first element with the smallest fMatch(element, args) below 1e10, or of
  // the first element when none is below. The list must not be empty; the cursor ends
  // past the last node.
  template <class Arg>
  T FindMin(double (*fMatch)(const T& element, const Arg* args), const Arg* args);

  // Range-for over the elements; does not touch the cursor.
  template <class Value, class NodeType>
  class Iterator {
   public:
    explicit Iterator(NodeType* node) : node_(node) {}
    Value& operator*() const { return node_->Data; }
    Value* operator->() const { return &node_->Data; }
    Iterator& operator++() {
      node_ = node_->next;
      return *this;
    }
    bool operator==(const Iterator& other) const { return node_ == other.node_; }
    bool operator!=(const Iterator& other) const { return node_ != other.node_; }

   private:
    NodeType* node_;
  };
  Iterator<T, Node> begin() { return Iterator<T, Node>(Begin); }
  Iterator<T, Node> end() { return Iterator<T, Node>(nullptr); }
  Iterator<const T, const Node> begin() const { return Iterator<const T, const Node>(Begin); }
  Iterator<const T, const Node> end() const { return Iterator<const T, const Node>(nullptr); }

 private:
  static Node* ConstructNode(const T& element, const char* where);
  static void DestroyNode(Node* node);
  // Keeps the cursor valid when `node` leaves the list.
  void ForgetNode(Node* node, Node* successor) {
    if (Current == node) Current = successor;
  }

  int Count = 0;
  Node* Begin = nullptr;
  Node* End = nullptr;
  Node* Current = nullptr;
};

// A List that releases its nodes when it goes away. Not copyable (it owns its chain);
// it is a List, so it can be passed wherever a List is expected.
template <class T>
class OwnedList : public List<T> {
 public:
  OwnedList() = default;
  OwnedList(const OwnedList&) = delete;
  OwnedList& operator=(const OwnedList&) = delete;
  ~OwnedList() { this->DeleteAll(); }
};

// Releases the resources each element owns (with `release`) and then the nodes.
template <class T, class Release>
int ReleaseAll(List<T>& list, Release release) {
  for (T& element : list) release(element);
  return list.DeleteAll();
}

// A line end, every element with its own output operation, a line end.
template <class T>
std::ostream& operator<<(std::ostream& out, const List<T>& list) {
  out << '\n';
  for (const T& element : list) out << element;
  out << '\n';
  return out;
}

// ---------------------------------------------------------------------------------------

template <class T>
typename List<T>::Node* List<T>::ConstructNode(const T& element, const char* where) {
  void* memory = ::operator new(sizeof(Node), std::nothrow);
  if (memory == nullptr) Fail(kStatusNoMemory, where, "Allocate error");
  Node* node = new (memory) Node;
  node->next = nullptr;
  std::memcpy(static_cast<void*>(&node->Data), static_cast<const void*>(&element), sizeof(T));
  return node;
}

template <class T>
void List<T>::DestroyNode(Node* node) {
  std::memset(static_cast<void*>(&node->Data), kReleasedByte, sizeof(T));
  std::memset(static_cast<void*>(&node->next), kReleasedByte, sizeof(node->next));
  node->Data.~T();
  ::operator delete(static_cast<void*>(node));
}

template <class T>
int List<T>::Add(const T& element) {
  Node* node = ConstructNode(element, "List::Add");
  if (Count != 0) {
    End->next = node;
  } else {
    Begin = node;
  }
  End = node;
  return ++Count;
}

template <class T>
int List<T>::InsertAt(int position, const T& element) {
  if (position < 1 || position > Count + 1) return -1;
  Node* node = ConstructNode(element, "List::InsertAt");
  if (position == 1) {
    node->next = Begin;
    Begin = node;
    if (Count == 0) End = node;
  } else if (position == Count + 1) {
    End->next = node;
    End = node;
  } else {
    Node* previous = GetNode(position - 1);
    node->next = previous->next;
    previous->next = node;
  }
  return ++Count;
}

template <class T>
typename List<T>::Node* List<T>::First() {
  RUVAK_ASSERT(Begin != NULL);
  Current = Begin->next;
  return Begin;
}

template <class T>
typename List<T>::Node* List<T>::Next() {
  Node* node = Current;
  if (node != nullptr) Current = node->next;
  return node;
}

template <class T>
typename List<T>::Node* List<T>::GetNode(int n) {
  Node* node = Begin;
  for (int i = 1; i < n; ++i) {
    RUVAK_ASSERT(node != NULL);
    node = node->next;
  }
  Current = node;
  return node;
}

template <class T>
int List<T>::Delete(Node* Temp) {
  RUVAK_ASSERT(Temp != NULL);
  Node* previous = nullptr;
  if (Temp == Begin) {
    Begin = Temp->next;
  } else {
    previous = Begin;
    while (previous != nullptr && previous->next != Temp) previous = previous->next;
    RUVAK_ASSERT(previous != NULL);  // Temp is not a node of this list
    previous->next = Temp->next;
  }
  if (Temp == End) End = previous;
  ForgetNode(Temp, Temp->next);
  DestroyNode(Temp);
  return --Count;
}

template <class T>
int List<T>::DeleteAt(int n) {
  if (n < 1 || n > Count) return -1;
  Node* previous = nullptr;
  Node* node = Begin;
  for (int i = 1; i < n; ++i) {
    previous = node;
    node = node->next;
  }
  if (previous == nullptr) {
    Begin = node->next;
  } else {
    previous->next = node->next;
  }
  if (node == End) End = previous;
  ForgetNode(node, node->next);
  DestroyNode(node);
  return --Count;
}

template <class T>
int List<T>::DeleteLast() {
  if (Count == 0) return -1;
  Node* previous = nullptr;
  Node* node = Begin;
  while (node->next != nullptr) {
    previous = node;
    node = node->next;
  }
  ForgetNode(node, nullptr);
  DestroyNode(node);
  End = previous;
  if (previous != nullptr) {
    previous->next = nullptr;
  } else {
    Begin = nullptr;
  }
  return --Count;
}

template <class T>
int List<T>::DeleteAll() {
  Node* node = Begin;
  while (node != nullptr) {
    Node* successor = node->next;
    DestroyNode(node);
    node = successor;
  }
  Count = 0;
  Begin = End = Current = nullptr;
  return 0;
}

template <class T>
int List<T>::CopyFrom(List& source) {
  if (&source == this) return Count;
  DeleteAll();
  // An empty source gives an empty copy.
  if (source.Count == 0) return 0;
  int copied = 0;
  for (Node* node = source.First(); node != nullptr; node = source.Next()) {
    Add(node->Data);
    ++copied;
  }
  return copied;
}

template <class T>
int List<T>::Sort(Measure fMatch, Vector key, int Order) {
  RUVAK_ASSERT(Order == 1 || Order == -1);
  RUVAK_ASSERT(fMatch != NULL);
  List sorted;
  while (Count != 0) {
    Node* chosen = Begin;
    double smallest = 1e30;
    for (Node* node = Begin; node != nullptr; node = node->next) {
      double measure = fMatch(node->Data, &key);
      if (measure < smallest) {
        smallest = measure;
        chosen = node;
      }
    }
    if (Order == -1) {
      sorted.InsertAt(1, chosen->Data);
    } else {
      sorted.Add(chosen->Data);
    }
    Delete(chosen);
  }
  // Take over the sorted chain; the temporary header goes away without its nodes.
  Count = sorted.Count;
  Begin = sorted.Begin;
  End = sorted.End;
  Current = sorted.Current;
  return Count;
}

template <class T>
template <class Arg>
T List<T>::FindMin(double (*fMatch)(const T& element, const Arg* args), const Arg* args) {
  Node* node = First();
  const T* best = &node->Data;
  double smallest = 1e10;
  for (; node != nullptr; node = Next()) {
    double measure = fMatch(node->Data, args);
    if (measure < smallest) {
      smallest = measure;
      best = &node->Data;
    }
  }
  return *best;
}

}  // namespace ruvak
