#include "training/WordCounts.h"

#include <algorithm>

const int Word_Offset[Matrix_Word_Len + 1] = {0, 1, 5, 21, 85, 341, 1365, 5461, 21845, 87381};

Word_Counts::Word_Counts()
{
  for (auto& c : Counts) c.assign(Matrix_Entries, 0);
}

void Word_Counts::Clear()
{
  for (auto& c : Counts) std::fill(c.begin(), c.end(), 0);
}

// Counts words ending at each position of s (read 5'->3'), into the model
// for the codon position of that position. phase: codon position of s[0];
// step: +1 when the codon positions rise along s, -1 when they fall.
static void Count_Strand(const uint8_t* s, int len, int phase, int step, uint32_t* const models[3])
{
  int run = 0;  // letters A, C, G, T ending at the current position
  for (int p = 0; p < len; p++, phase = (phase + step + 3) % 3) {
    if (s[p] > 3) {
      run = 0;
      continue;
    }
    if (run < Matrix_Word_Len) run++;
    uint32_t* model = models[phase];
    int value = 0, weight = 1;
    for (int L = 1; L <= run; L++, weight *= 4) {
      value += s[p - L + 1] * weight;
      model[Word_Offset[L] + value]++;
    }
  }
}

void Count_Gene_Words(const uint8_t* sense, int len, Word_Counts& counts, bool predictor_models_only)
{
  uint32_t* opposite[3];
  uint32_t* coding[3];
  for (int cp = 0; cp < 3; cp++) {
    opposite[cp] = counts.Counts[Record_Of_Codon_Position[cp]].data();
    coding[cp] = counts.Counts[3 + Record_Of_Codon_Position[cp]].data();
  }
  if (!predictor_models_only) Count_Strand(sense, len, 0, 1, coding);

  // The opposite strand: reverse complement; its first letter pairs with the
  // gene's last base, at codon position (len - 1) mod 3.
  static std::vector<uint8_t> anti;  // grows to the longest gene, then reused
  anti.resize(len);
  for (int k = 0; k < len; k++) {
    uint8_t b = sense[len - 1 - k];
    anti[k] = b > 3 ? b : (uint8_t)(3 - b);
  }
  Count_Strand(anti.data(), len, (len - 1) % 3, -1, opposite);
}

void Estimate_Model(const uint32_t* counts, int context_cap, double strength, float* probs)
{
  std::vector<double> p(Matrix_Entries);
  p[0] = 1.0;
  for (int L = 1; L <= Matrix_Word_Len; L++) {
    int contexts = 1 << (2 * (L - 1));
    int shorter_contexts = L >= 2 ? 1 << (2 * (L - 2)) : 1;
    for (int c = 0; c < contexts; c++) {
      int g = Word_Offset[L] + 4 * c;
      if (L - 1 > context_cap) {
        int src = Word_Offset[context_cap + 1] + 4 * (c & ((1 << (2 * context_cap)) - 1));
        for (int a = 0; a < 4; a++) p[g + a] = p[src + a];
        continue;
      }
      double prior[4] = {0.25, 0.25, 0.25, 0.25};
      if (L >= 2) {
        int b = Word_Offset[L - 1] + 4 * (c % shorter_contexts);
        for (int a = 0; a < 4; a++) prior[a] = p[b + a];
      }
      double n = 0;
      for (int a = 0; a < 4; a++) n += counts[g + a];
      if (n + strength <= 0) {
        for (int a = 0; a < 4; a++) p[g + a] = prior[a];
        continue;
      }
      for (int a = 0; a < 4; a++) p[g + a] = (counts[g + a] + strength * prior[a]) / (n + strength);
    }
  }
  probs[0] = 1.0f;
  for (int k = 1; k < Matrix_Entries; k++) probs[k] = std::max((float)p[k], Min_Stored_Probability);
}

void Count_Stretch_Words(const uint8_t* digits, int len, uint32_t* counts)
{
  uint32_t* const one[3] = {counts, counts, counts};
  Count_Strand(digits, len, 0, 1, one);
  static std::vector<uint8_t> anti;  // grows to the longest stretch, then reused
  anti.resize(len);
  for (int k = 0; k < len; k++) {
    uint8_t b = digits[len - 1 - k];
    anti[k] = b > 3 ? b : (uint8_t)(3 - b);
  }
  Count_Strand(anti.data(), len, 0, 1, one);
}
