// Per-position arrays of a whole genome: tens to hundreds of megabytes that
// are written from end to end right after they are made. Touching them 4 kB
// at a time costs more than writing them, so the kernel is asked for huge
// pages before the first write.
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "common/Fatal.h"

// Huge pages for the 2 MB-aligned part of [p, p + bytes); advice only.
inline void Advise_Huge_Pages(void* p, size_t bytes)
{
  const uintptr_t huge = (uintptr_t)2 << 20;
  if (bytes < 2 * huge) return;
  uintptr_t from = ((uintptr_t)p + huge - 1) & ~(huge - 1);
  uintptr_t to = ((uintptr_t)p + bytes) & ~(huge - 1);
  if (to > from) madvise((void*)from, to - from, MADV_HUGEPAGE);
}

// v becomes count copies of value, in storage advised for huge pages when it
// had to be made anew; exhausted memory ends the run.
template <class T, class A>
void Assign_Large(std::vector<T, A>& v, size_t count, const T& value)
{
  try {
    if (v.capacity() < count) {
      std::vector<T, A>().swap(v);
      v.reserve(count);
      Advise_Huge_Pages(v.data(), count * sizeof(T));
    }
    v.assign(count, value);
  } catch (const std::bad_alloc&) {
    Out_Of_Memory("malloc");
  }
}

// Storage for per-position arrays that are written in full right after they
// are sized: blocks of Least bytes or more come 2 MB-aligned and advised for
// huge pages, and resizing leaves new entries unset instead of zeroing them
// first.
template <class T, size_t Least = (size_t)4 << 20>
struct Large_Allocator {
  typedef T value_type;
  template <class U>
  struct rebind {
    typedef Large_Allocator<U, Least> other;
  };
  Large_Allocator() = default;
  template <class U>
  Large_Allocator(const Large_Allocator<U, Least>&) {}

  T* allocate(size_t count)
  {
    const size_t huge = (size_t)2 << 20;
    size_t bytes = count * sizeof(T);
    void* p;
    if (bytes >= Least) {
      const size_t rounded = (bytes + huge - 1) / huge * huge;
      p = aligned_alloc(huge, rounded);
      if (p) madvise(p, rounded, MADV_HUGEPAGE);
    } else {
      p = malloc(bytes ? bytes : 1);
    }
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { free(p); }

  // Entries made by resize are default-initialised: left unset for numbers.
  template <class U>
  void construct(U* p) { ::new ((void*)p) U; }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) { ::new ((void*)p) U(std::forward<Args>(args)...); }

  template <class U>
  bool operator==(const Large_Allocator<U, Least>&) const { return true; }
  template <class U>
  bool operator!=(const Large_Allocator<U, Least>&) const { return false; }
};

template <class T>
using Large_Vector = std::vector<T, Large_Allocator<T>>;

// A table read at random all over, such as a model's word entries: from 1 MB
// up on huge pages, so that a lookup costs no address-translation miss.
template <class T>
using Page_Table = std::vector<T, Large_Allocator<T, (size_t)1 << 20>>;
