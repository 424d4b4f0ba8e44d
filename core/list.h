#pragma once
// The program's one container: a sequence with 1-based positions and a built-in iteration
// cursor, kept in one contiguous block. A List owns its elements: copying a List copies
// them (a List inside an element included), destroying it releases them, moving it hands
// them over.
//
// Element pointers (from First, Next, GetNode, Last, begin) stay valid until the list
// changes size; an Add, InsertAt or Delete may move every element.

#include <algorithm>
#include <functional>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/vector.h"

namespace ruvak {

template <class T>
class List {
 public:
  // Measure of Sort: a number for an element with respect to a key point.
  using Measure = double (*)(const T& element, const Vector* key);

  // Appends a copy of element; returns the new count.
  int Add(const T& element);
  // Appends an element made from `arguments` and returns it, to be filled in place (the
  // reference is valid until the list changes size).
  template <class... Arguments>
  T& Emplace(Arguments&&... arguments);
  // Makes a copy of element the element at `position` (1..count+1); -1 and no change for
  // any other position. Returns the new count.
  int InsertAt(int position, const T& element);
  int NumberOfElements() const { return static_cast<int>(elements_.size()); }

  // Starts a walk: returns the first element (the list must not be empty) and points the
  // cursor at the second. Walk: for (T* e = First(); e; e = Next()).
  T* First();
  // The element under the cursor (null at the end, and again after that, even when
  // elements are added later); advances.
  T* Next();
  // The n-th element (n <= 1 gives the first, count + 1 gives null); the cursor is left
  // on it.
  T* GetNode(int n);
  // The last element, null when empty; the cursor is not moved.
  T* Last() { return elements_.empty() ? nullptr : &elements_.back(); }
  const T* Last() const { return elements_.empty() ? nullptr : &elements_.back(); }

  // Removes `element`, which must be an element of this list; returns the new count.
  int Delete(T* element);
  // Removes the n-th element; -1 when n is not a position of the list.
  int DeleteAt(int n);
  // Removes the last element; -1 on an empty list.
  int DeleteLast();
  // Removes every element (the storage is kept for the next filling); returns 0.
  int DeleteAll();
  // Removes every element for which `remove`(element) holds, keeping the order of the
  // rest; returns how many went. The cursor ends past the last element.
  template <class Predicate>
  int RemoveIf(Predicate remove);

  // Sort by fMatch(element, &key): Order 1 ascending (stable), -1 descending (exactly the
  // reverse, so equal measures come out reversed). Measures not below 1e30 (NaN included)
  // go last in ascending order, in their list order. Returns the count.
  int Sort(Measure fMatch, Vector key, int Order);
  // A copy of the first element with the smallest fMatch(element, args) below 1e10, or of
  // the first element when none is below. The list must not be empty; the cursor ends
  // past the last element.
  template <class Arg>
  T FindMin(double (*fMatch)(const T& element, const Arg* args), const Arg* args);

  // Range-for over the elements; does not touch the cursor.
  T* begin() { return elements_.data(); }
  T* end() { return elements_.data() + elements_.size(); }
  const T* begin() const { return elements_.data(); }
  const T* end() const { return elements_.data() + elements_.size(); }

 private:
  // Cursor value of a finished walk.
  static constexpr int kEnded = -1;
  // Keeps the cursor on the same element when the one at `index` leaves the list; on the
  // successor when it was the one under the cursor.
  void ForgetElement(int index);
  void Advance() { cursor_ = cursor_ + 1 < NumberOfElements() ? cursor_ + 1 : kEnded; }

  std::vector<T> elements_;
  int cursor_ = kEnded;  // index of the element Next returns
};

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
int List<T>::Add(const T& element) {
  try {
    elements_.push_back(element);
  } catch (const std::bad_alloc&) {
    Fail(kStatusNoMemory, "List::Add", "Allocate error");
  }
  return NumberOfElements();
}

template <class T>
template <class... Arguments>
T& List<T>::Emplace(Arguments&&... arguments) {
  try {
    return elements_.emplace_back(std::forward<Arguments>(arguments)...);
  } catch (const std::bad_alloc&) {
    Fail(kStatusNoMemory, "List::Emplace", "Allocate error");
  }
}

template <class T>
int List<T>::InsertAt(int position, const T& element) {
  if (position < 1 || position > NumberOfElements() + 1) return -1;
  const int index = position - 1;
  try {
    elements_.insert(elements_.begin() + index, element);
  } catch (const std::bad_alloc&) {
    Fail(kStatusNoMemory, "List::InsertAt", "Allocate error");
  }
  if (cursor_ != kEnded && index <= cursor_) ++cursor_;
  return NumberOfElements();
}

template <class T>
T* List<T>::First() {
  RUVAK_ASSERT(!elements_.empty());
  cursor_ = 0;
  Advance();
  return &elements_.front();
}

template <class T>
T* List<T>::Next() {
  if (cursor_ == kEnded) return nullptr;
  T* element = &elements_[cursor_];
  Advance();
  return element;
}

template <class T>
T* List<T>::GetNode(int n) {
  RUVAK_ASSERT(n <= NumberOfElements() + 1);
  if (n < 1) n = 1;
  if (n > NumberOfElements()) {
    cursor_ = kEnded;
    return nullptr;
  }
  cursor_ = n - 1;
  return &elements_[cursor_];
}

template <class T>
void List<T>::ForgetElement(int index) {
  if (cursor_ == kEnded || index > cursor_) return;
  if (index < cursor_) {
    --cursor_;
  } else if (cursor_ == NumberOfElements()) {
    cursor_ = kEnded;  // the element under the cursor was the last
  }
}

template <class T>
int List<T>::Delete(T* element) {
  RUVAK_ASSERT(element != NULL);
  // Not an element of this list.
  RUVAK_ASSERT(!std::less<const T*>()(element, begin()) && std::less<const T*>()(element, end()));
  return DeleteAt(static_cast<int>(element - begin()) + 1);
}

template <class T>
int List<T>::DeleteAt(int n) {
  if (n < 1 || n > NumberOfElements()) return -1;
  elements_.erase(elements_.begin() + (n - 1));
  ForgetElement(n - 1);
  return NumberOfElements();
}

template <class T>
int List<T>::DeleteLast() {
  if (elements_.empty()) return -1;
  return DeleteAt(NumberOfElements());
}

template <class T>
int List<T>::DeleteAll() {
  elements_.clear();
  cursor_ = kEnded;
  return 0;
}

template <class T>
template <class Predicate>
int List<T>::RemoveIf(Predicate remove) {
  cursor_ = kEnded;
  return static_cast<int>(std::erase_if(elements_, remove));
}

template <class T>
int List<T>::Sort(Measure fMatch, Vector key, int Order) {
  RUVAK_ASSERT(Order == 1 || Order == -1);
  RUVAK_ASSERT(fMatch != NULL);
  // Repeatedly taking the first element of smallest measure below 1e30 (or the first
  // left when none is below) is a stable sort with those measures last.
  constexpr double kUnranked = 1e30;
  struct Ranked {
    double measure;
    bool ranked;
    int index;
  };
  std::vector<Ranked> order;
  order.reserve(elements_.size());
  for (int i = 0; i < NumberOfElements(); ++i) {
    const double measure = fMatch(elements_[i], &key);
    order.push_back({measure, measure < kUnranked, i});
  }
  std::stable_sort(order.begin(), order.end(), [](const Ranked& a, const Ranked& b) {
    if (a.ranked != b.ranked) return a.ranked;
    return a.ranked && a.measure < b.measure;
  });
  if (Order == -1) std::reverse(order.begin(), order.end());
  std::vector<T> sorted;
  sorted.reserve(elements_.size());
  for (const Ranked& r : order) sorted.push_back(std::move(elements_[r.index]));
  elements_ = std::move(sorted);
  cursor_ = kEnded;
  return NumberOfElements();
}

template <class T>
template <class Arg>
T List<T>::FindMin(double (*fMatch)(const T& element, const Arg* args), const Arg* args) {
  RUVAK_ASSERT(!elements_.empty());
  const T* best = &elements_.front();
  double smallest = 1e10;
  for (const T& element : elements_) {
    const double measure = fMatch(element, args);
    if (measure < smallest) {
      smallest = measure;
      best = &element;
    }
  }
  cursor_ = kEnded;
  return *best;
}

}  // namespace ruvak
