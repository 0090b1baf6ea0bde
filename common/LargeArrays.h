// Per-position arrays of a whole genome: tens to hundreds of megabytes that
// are written from end to end right after they are made. Touching them 4 kB
// at a time costs more than writing them, so the kernel is asked for huge
// pages before the first write.
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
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
template <class T>
void Assign_Large(std::vector<T>& v, size_t count, const T& value)
{
  try {
    if (v.capacity() < count) {
      std::vector<T>().swap(v);
      v.reserve(count);
      Advise_Huge_Pages(v.data(), count * sizeof(T));
    }
    v.assign(count, value);
  } catch (const std::bad_alloc&) {
    Out_Of_Memory("malloc");
  }
}
