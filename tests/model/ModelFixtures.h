// Small model records and models built in memory for the coding-model tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "model/BStrArray.h"

namespace fixtures {

inline int Entry_Count(int A, int M) { return (int)(pow(A, M + 1) - 1) / (A - 1); }

// Random entries of a model: entry 0 is 65535, a few others are 0 (impossible
// letters), the rest anywhere in 1 .. 65535.
inline std::vector<uint16_t> Random_Entries(int count, unsigned seed)
{
  std::mt19937 rng(seed);
  std::vector<uint16_t> e(count);
  for (auto& x : e) x = (rng() % 50 == 0) ? 0 : (uint16_t)(1 + rng() % 65535);
  e[0] = 65535;
  return e;
}

// Appends one record to a file: the header fields then the entries, in the
// byte order of this machine or, with swapped set, in the other one.
inline void Write_Record(FILE* f, uint32_t M, uint32_t A, uint32_t N, const std::vector<uint16_t>& entries,
                         bool swapped = false)
{
  for (uint32_t x : {M, A, N}) {
    if (swapped) x = __builtin_bswap32(x);
    fwrite(&x, 4, 1, f);
  }
  for (uint16_t e : entries) {
    if (swapped) e = (uint16_t)((e >> 8) | (e << 8));
    fwrite(&e, 2, 1, f);
  }
}

// A model filled in directly, as if read from a record.
inline BString_Array Make_Model(int M, int A, std::vector<uint16_t> entries)
{
  BString_Array m;
  m.Max_Str_Len = M;
  m.Alphabet_Size = A;
  m.Num_Entries = (int)entries.size();
  m.Entries = std::move(entries);
  for (int L = 0; L <= M; L++) m.Length_Offset.push_back((int)(pow(A, L) - 1) / (A - 1));
  return m;
}

// A regular expression that matches the text literally.
inline std::string Literal(const std::string& text)
{
  std::string r;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) r += '\\';
    r += c;
  }
  return r;
}

}  // namespace fixtures
