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
  for (auto& c : Full_Words) std::fill(c.begin(), c.end(), 0);
}

// Counts words ending at each position of s (read 5'->3'), into the model
// for the codon position of that position. phase: codon position of s[0];
// step: +1 when the codon positions rise along s, -1 when they fall.
// With full (one table of 4^9 entries per codon position), a position that
// ends a whole word of 9 letters only counts that word there; its shorter
// suffixes are added once for all by Fold_Full_Words. Every other position
// counts all its words at once.
static void Count_Strand(const uint8_t* s, int len, int phase, int step, uint32_t* const models[3],
                         uint32_t* const full[3] = nullptr)
{
  int run = 0;        // letters A, C, G, T ending at the current position
  uint32_t word = 0;  // the last 9 of them, s[p] the lowest digit
  // The counter of the whole word 18 positions on (the same codon position)
  // is fetched before it is reached: the counters lie all over 1 MB.
  const int Ahead = 18;
  uint32_t ahead = 0;
  for (int p = 0; p < len; p++, phase = (phase + step + 3) % 3) {
    if (full && p + Ahead < len) {
      ahead = (ahead * 4 + (s[p + Ahead] & 3)) & (Full_Word_Count - 1);
      __builtin_prefetch(&full[phase][ahead], 1);
    }
    if (s[p] > 3) {
      run = 0;
      continue;
    }
    if (run < Matrix_Word_Len) run++;
    word = (word * 4 + s[p]) & (Full_Word_Count - 1);
    if (full && run == Matrix_Word_Len) {
      full[phase][word]++;
      continue;
    }
    uint32_t* model = models[phase];
    int value = 0, weight = 1;
    for (int L = 1; L <= run; L++, weight *= 4) {
      value += s[p - L + 1] * weight;
      model[Word_Offset[L] + value]++;
    }
  }
}

// The reverse complement of s in anti (ambiguous letters stay as they are).
static const uint8_t* Opposite_Strand(const uint8_t* s, int len, std::vector<uint8_t>& anti)
{
  anti.resize(len);
  for (int k = 0; k < len; k++) {
    uint8_t b = s[len - 1 - k];
    anti[k] = b > 3 ? b : (uint8_t)(3 - b);
  }
  return anti.data();
}

void Count_Gene_Words(const uint8_t* sense, int len, Word_Counts& counts, bool predictor_models_only,
                      bool fold_later)
{
  uint32_t* opposite[3];
  uint32_t* coding[3];
  uint32_t* opposite_full[3];
  uint32_t* coding_full[3];
  for (int cp = 0; cp < 3; cp++) {
    int record = Record_Of_Codon_Position[cp];
    opposite[cp] = counts.Counts[record].data();
    coding[cp] = counts.Counts[3 + record].data();
    if (fold_later) {
      for (int m : {record, 3 + record})
        if (counts.Full_Words[m].empty()) counts.Full_Words[m].assign(Full_Word_Count, 0);
      opposite_full[cp] = counts.Full_Words[record].data();
      coding_full[cp] = counts.Full_Words[3 + record].data();
    }
  }
  if (!predictor_models_only) Count_Strand(sense, len, 0, 1, coding, fold_later ? coding_full : nullptr);

  // The opposite strand: reverse complement; its first letter pairs with the
  // gene's last base, at codon position (len - 1) mod 3.
  static std::vector<uint8_t> anti;  // grows to the longest gene, then reused
  Count_Strand(Opposite_Strand(sense, len, anti), len, (len - 1) % 3, -1, opposite,
               fold_later ? opposite_full : nullptr);
}

void Fold_Full_Words(Word_Counts& counts)
{
  for (int m = 0; m < Model_Count; m++) {
    std::vector<uint32_t>& full = counts.Full_Words[m];
    if (full.empty()) continue;
    uint32_t* model = counts.Counts[m].data();
    // Words of L letters from those of L + 1: drop the farthest letter, the
    // highest digit. Done in place, the table shrinking by four each time.
    for (int L = Matrix_Word_Len, size = Full_Word_Count; L >= 1; L--, size /= 4) {
      if (L < Matrix_Word_Len)
        for (int u = 0; u < size; u++) full[u] += full[u + size] + full[u + 2 * size] + full[u + 3 * size];
      for (int u = 0; u < size; u++) model[Word_Offset[L] + u] += full[u];
    }
    std::fill(full.begin(), full.end(), 0);
  }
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
  Count_Strand(Opposite_Strand(digits, len, anti), len, 0, 1, one);
}
