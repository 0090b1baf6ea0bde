#include "model/NoncodingScores.h"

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
  for (int i = 0; i < n; i++) {
    if (d[i] < 0) continue;
    // Forward strand: the scored base is the last letter of the word.
    int value = d[i], weight = 4, L = 1;
    for (int j = 1; L < Word_Letters && i - j >= 0 && d[i - j] >= 0; j++, L++, weight *= 4) value += d[i - j] * weight;
    const float forward = lg[e[Offset[L] + value]];
    // Reverse strand: complements read from the right.
    value = 3 - d[i], weight = 4, L = 1;
    for (int j = 1; L < Word_Letters && i + j < n && d[i + j] >= 0; j++, L++, weight *= 4)
      value += (3 - d[i + j]) * weight;
    const float reverse = lg[e[Offset[L] + value]];
    C6[i] = (float)(0.5 * ((double)forward + reverse) - bias);
  }
}
