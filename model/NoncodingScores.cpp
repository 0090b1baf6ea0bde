#include "model/NoncodingScores.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/ModelMatrix.h"

namespace {

const int Word_Letters = Matrix_Word_Len;
const int Entries = Matrix_Entries;
const int Offset[Word_Letters + 1] = {0, 1, 5, 21, 85, 341, 1365, 5461, 21845, 87381};

}  // namespace

bool Is_Noncoding_Model(const BString_Array& model)
{
  if (model.Max_Str_Len != (unsigned)Word_Letters || model.Alphabet_Size != 4 ||
      model.Entries.size() != (size_t)Entries)
    return false;
  // A letter of probability 0 would make non-coding DNA impossible there.
  for (int k = 1; k < Entries; k++)
    if (model.Entries[k] == 0) return false;
  return true;
}

void Score_Noncoding_Words(const DNASeq& seq, const BString_Array& model, double bias, CodingScores& scores)
{
  const int n = seq.Length;
  const float* lg = Entry_Log();
  // Digits 0..3 of the bases, -1 for an ambiguous letter.
  std::vector<signed char> d(n);
  const uint16_t* codes = seq.Codes.get();
  for (int i = 0; i < n; i++) {
    int c = codes[i] & 15;
    d[i] = Codes_Table.Base_Count[c] == 1 ? (signed char)Codes_Table.Resolved_Base[c] : -1;
  }
  const uint16_t* e = model.Entries.data();
  float* C6 = scores.C[6].data();
  // Each word is the base's digit below the word of its neighbour (cut to
  // 8 letters), over the run of unambiguous bases it lies in, up to 9
  // letters. Reverse strand first, complements read from the right, its
  // score parked in the output until the forward pass adds its own.
  const int Shorter = 1 << (2 * (Word_Letters - 1));
  int value = 0, L = 0;
  for (int i = n - 1; i >= 0; i--) {
    if (d[i] < 0) {
      L = 0;
      continue;
    }
    value = (3 - d[i]) + 4 * (value % Shorter);
    L = std::min(L + 1, Word_Letters);
    C6[i] = lg[e[Offset[L] + value % (Shorter * 4 >> 2 * (Word_Letters - L))]];
  }
  value = 0, L = 0;
  for (int i = 0; i < n; i++) {
    if (d[i] < 0) {
      L = 0;
      continue;
    }
    // Forward strand: the scored base is the last letter of the word.
    value = d[i] + 4 * (value % Shorter);
    L = std::min(L + 1, Word_Letters);
    const float forward = lg[e[Offset[L] + value % (Shorter * 4 >> 2 * (Word_Letters - L))]];
    const float reverse = C6[i];
    C6[i] = (float)(0.5 * ((double)forward + reverse) - bias);
  }
}
