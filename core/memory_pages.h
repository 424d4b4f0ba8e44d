#pragma once
// Page-level requests to the system about memory the program is about to use.

#include <cstddef>

namespace ruvak {

// Asks the system to back the whole pages inside [begin, begin + bytes) with memory now, in
// one request, rather than with one page fault per 4 KB as the range is first written. A
// buffer of a megabyte then costs one system call instead of 256 faults, which a virtual
// machine can charge 10 microseconds or more each. A hint: where the system cannot do it,
// nothing happens, and the contents are never changed.
void PrefaultPages(void* begin, std::size_t bytes);

}  // namespace ruvak
