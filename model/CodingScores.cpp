#include "model/CodingScores.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <thread>

#include "common/Fatal.h"

// Words of the coding scores reach 8 letters of context around a position.
static const int Word_Len = 9;
static const int Base_Word_Count = 349525;  // words of 0 .. 9 letters over four bases

// ln(entry / 65535) for every possible entry, computed in double precision and
// held in single precision: one table read replaces a logarithm per lookup.
const float* Entry_Log()
{
  static const std::vector<float> table = [] {
    std::vector<float> t(65536);
    for (int e = 0; e < 65536; e++) t[e] = (float)log(e / 65535.0);
    return t;
  }();
  return table.data();
}

static void Check_Models_Agree(const BString_Array models[3])
{
  for (int k = 1; k < 3; k++) {
    ZK_CHECK(models[k].Alphabet_Size == models[0].Alphabet_Size, "CodingScores", "Compute_Coding_Scores");
    ZK_CHECK(models[k].Max_Str_Len == models[0].Max_Str_Len, "CodingScores", "Compute_Coding_Scores");
  }
}

// The entry tables of models 0, 1, 2 and the logarithm of every entry value.
struct Frame_Tables {
  const uint16_t* E[3];
  const float* log_entry;
};

// The word functions of the model, position by position. Used for models
// shorter than the scoring words, where it stops at the first word too long.
static void Score_Words_Direct(const DNASeq& seq, const BString_Array models[3], const Frame_Tables& t,
                               CodingScores& scores)
{
  const int n = seq.Length;
  const float* lg = t.log_entry;
  for (int i = 0; i < n; i++) {
    if (seq.Is_Ambiguous(i)) continue;
    int w1 = models[0].AntiString_To_Sub(&seq, i, std::min(n - i, Word_Len));
    int e = std::min(i + 1, Word_Len);
    int w2 = models[0].String_To_Sub(&seq, i - e + 1, e);
    scores.C[0][i] = lg[t.E[2 - (i + 2) % 3][w1]];
    scores.C[1][i] = lg[t.E[2 - (i + 1) % 3][w1]];
    scores.C[2][i] = lg[t.E[2 - i % 3][w1]];
    scores.C[3][i] = lg[t.E[2 - (n - i + 1) % 3][w2]];
    scores.C[4][i] = lg[t.E[2 - (n - i) % 3][w2]];
    scores.C[5][i] = lg[t.E[2 - (n - i + 2) % 3][w2]];
  }
}

// Entries of the words without ambiguous letters, the three models side by
// side: Base_Words[3 * index + model], index taken over the four bases alone.
// Real sequences rarely hold an N, and this table (2 MB) stays in cache where
// the five-letter tables (5 MB each) would not.
static std::vector<uint16_t> Base_Word_Table(const BString_Array models[3])
{
  const int A = models[0].Alphabet_Size;
  std::vector<uint16_t> table;
  try {
    table.resize(3 * (size_t)Base_Word_Count);
  } catch (const std::bad_alloc&) {
    Out_Of_Memory("malloc");
  }
  for (int L = 0, first = 0, words = 1; L <= Word_Len; L++, first += words, words *= 4) {
    for (int v = 0; v < words; v++) {
      int value = 0;  // the same word over the model's alphabet
      for (int k = L - 1, scale = 1; k >= 0; k--, scale *= A) value += ((v >> (2 * (L - 1 - k))) & 3) * scale;
      int index = value + models[0].Length_Offset[L];
      for (int m = 0; m < 3; m++) table[3 * (first + v) + m] = models[m].Entries[index];
    }
  }
  return table;
}

// A word kept as rolling numbers: each step drops the letter that leaves the
// 9-letter window and adds the new one, so a position costs a few integer
// operations instead of a 9-letter walk. Two values are kept, over the four
// bases and over the model's alphabet, with the count of ambiguous letters
// that tells which one indexes the word.
struct Rolling_Word {
  int base_value = 0, value = 0, ambiguous = 0;
};

// Letter digits of every nucleotide code, on the given strand or its complement.
struct Letter_Digits {
  uint8_t base[16], model[16], ambiguous[16];
  Letter_Digits(int A, bool complement)
  {
    for (int c = 0; c < 16; c++) {
      ambiguous[c] = Codes_Table.Base_Count[c] != 1;
      int b = Codes_Table.Resolved_Base[c];
      base[c] = complement ? 3 - b : b;
      model[c] = (A == 5 && ambiguous[c]) ? A - 1 : base[c];
    }
  }
};

static void Score_Words_Rolling(const DNASeq& seq, const BString_Array models[3], const Frame_Tables& t,
                                CodingScores& scores, int threads)
{
  const int n = seq.Length;
  const int A = models[0].Alphabet_Size;
  const int32_t* offset = models[0].Length_Offset.data();
  const float* lg = t.log_entry;
  const uint16_t* codes = seq.Codes.get();
  const std::vector<uint16_t> base_words = Base_Word_Table(models);
  const uint16_t* B = base_words.data();
  int base_offset[Word_Len + 1];
  for (int L = 0; L <= Word_Len; L++) base_offset[L] = ((1 << (2 * L)) - 1) / 3;
  // In a four-letter model an ambiguous letter is its resolved base, so the
  // base word is always the model's word.
  const int ambiguous_weight = A == 5 ? 1 : 0;
  int top = 1;  // A^8, the weight of the letter that leaves a full word
  for (int k = 1; k < Word_Len; k++) top *= A;
  const int base_top = 1 << (2 * (Word_Len - 1));

  // Reverse-strand words, from the right end: the word at i is the complement
  // of i, preceded by the complements of up to eight positions after i.
  // The two strands write different arrays and may be scored side by side.
  auto reverse_strand = [&] {
  const Letter_Digits opposite(A, true);
  Rolling_Word w;
  for (int i = n - 1; i >= 0; i--) {
    // The word at i + 1 had min(n - i - 1, 9) letters; drop its first (the
    // complement of i + 9) when it was full, then append the complement of i.
    if (n - i - 1 >= Word_Len) {
      int out = codes[i + Word_Len] & 15;
      w.base_value -= opposite.base[out] * base_top;
      w.value -= opposite.model[out] * top;
      w.ambiguous -= opposite.ambiguous[out] * ambiguous_weight;
    }
    int c = codes[i] & 15;
    w.base_value = w.base_value * 4 + opposite.base[c];
    w.value = w.value * A + opposite.model[c];
    w.ambiguous += opposite.ambiguous[c] * ambiguous_weight;
    if (opposite.ambiguous[c]) continue;
    int L = std::min(n - i, Word_Len);
    int m0 = 2 - (i + 2) % 3, m1 = 2 - (i + 1) % 3, m2 = 2 - i % 3;
    if (w.ambiguous == 0) {
      const uint16_t* e = B + 3 * (w.base_value + base_offset[L]);
      scores.C[0][i] = lg[e[m0]];
      scores.C[1][i] = lg[e[m1]];
      scores.C[2][i] = lg[e[m2]];
    } else {
      int w1 = w.value + offset[L];
      scores.C[0][i] = lg[t.E[m0][w1]];
      scores.C[1][i] = lg[t.E[m1][w1]];
      scores.C[2][i] = lg[t.E[m2][w1]];
    }
  }

  // Given-strand words, from the left end: the word at i is the nucleotide at
  // i preceded by up to eight positions before it.
  };
  auto given_strand = [&] {
  const Letter_Digits given(A, false);
  Rolling_Word w;
  for (int i = 0; i < n; i++) {
    if (i >= Word_Len) {
      int out = codes[i - Word_Len] & 15;
      w.base_value -= given.base[out] * base_top;
      w.value -= given.model[out] * top;
      w.ambiguous -= given.ambiguous[out] * ambiguous_weight;
    }
    int c = codes[i] & 15;
    w.base_value = w.base_value * 4 + given.base[c];
    w.value = w.value * A + given.model[c];
    w.ambiguous += given.ambiguous[c] * ambiguous_weight;
    if (given.ambiguous[c]) continue;
    int L = std::min(i + 1, Word_Len);
    int m3 = 2 - (n - i + 1) % 3, m4 = 2 - (n - i) % 3, m5 = 2 - (n - i + 2) % 3;
    if (w.ambiguous == 0) {
      const uint16_t* e = B + 3 * (w.base_value + base_offset[L]);
      scores.C[3][i] = lg[e[m3]];
      scores.C[4][i] = lg[e[m4]];
      scores.C[5][i] = lg[e[m5]];
    } else {
      int w2 = w.value + offset[L];
      scores.C[3][i] = lg[t.E[m3][w2]];
      scores.C[4][i] = lg[t.E[m4][w2]];
      scores.C[5][i] = lg[t.E[m5][w2]];
    }
  }
  };
  if (threads > 1) {
    std::thread other(reverse_strand);
    given_strand();
    other.join();
  } else {
    reverse_strand();
    given_strand();
  }
}

void Compute_Coding_Scores(const DNASeq& seq, const BString_Array models[3], CodingScores& scores, double bias,
                           int threads)
{
  const int n = seq.Length;
  for (auto& c : scores.C) ZK_CHECK(c.size() >= (size_t)n, "CodingScores", "Compute_Coding_Scores");
  if (n == 0) return;
  Check_Models_Agree(models);

  Frame_Tables t;
  for (int k = 0; k < 3; k++) t.E[k] = models[k].Entries.data();
  t.log_entry = Entry_Log();

  const int A = models[0].Alphabet_Size;
  if ((A == 4 || A == 5) && models[0].Max_Str_Len >= (unsigned)Word_Len)
    Score_Words_Rolling(seq, models, t, scores, threads);
  else
    Score_Words_Direct(seq, models, t, scores);

  // Non-coding DNA: the strand-symmetric composition, floored at -6; an
  // ambiguous position counts as ln 0.25 in every array. The score depends on
  // the nucleotide code alone, so it is worked out once per code.
  const float quarter = (float)log(0.25);
  float noncoding[16];
  for (int c = 0; c < 16; c++) {
    float score = quarter;
    if (Codes_Table.Base_Count[c] == 1) {
      int b = Codes_Table.Resolved_Base[c];
      const double* f = seq.Composition;
      double pair = (b == Base_A || b == Base_T) ? (f[Base_A] + f[Base_T]) / 2 : (f[Base_G] + f[Base_C]) / 2;
      score = (float)std::max(log(pair), -6.0);
    }
    noncoding[c] = (float)(score - bias);
  }
  const uint16_t* codes = seq.Codes.get();
  float* C6 = scores.C[6].data();
  for (int i = 0; i < n; i++) {
    int c = codes[i] & 15;
    C6[i] = noncoding[c];
    if (Codes_Table.Base_Count[c] != 1)
      for (int k = 0; k < 6; k++) scores.C[k][i] = quarter;
  }
}

// An impossible position (-inf) is counted rather than summed: subtracting it
// again when it leaves the window would give -inf - -inf, a NaN that would
// spoil every later sum.
static inline void Window_Add(WindowSums& w, int k, float value, int sign)
{
  if (value == -std::numeric_limits<float>::infinity())
    w.Impossible[k] += sign;
  else if (sign > 0)
    w.Finite[k] += value;
  else
    w.Finite[k] -= value;
}

static inline double Window_Value(const WindowSums& w, int k)
{
  return w.Impossible[k] > 0 ? -std::numeric_limits<double>::infinity() : w.Finite[k];
}

void Window_Sums_Start(WindowSums& w, const CodingScores& scores, int n, int window)
{
  w.h = window / 2;
  w.n = n;
  for (int k = 0; k < 7; k++) {
    w.Finite[k] = 0;
    w.Impossible[k] = 0;
  }
  for (int p = 0; p < std::min(w.h, n); p++)
    for (int k = 0; k < 7; k++) Window_Add(w, k, scores.C[k][p], +1);
  for (int k = 0; k < 7; k++) w.Sum[k] = Window_Value(w, k);
}

void Window_Sums_Advance(WindowSums& w, const CodingScores& scores, int s)
{
  int out = s - w.h, in = s + w.h;
  for (int k = 0; k < 7; k++) {
    if (out >= 0) Window_Add(w, k, scores.C[k][out], -1);
    if (in < w.n) Window_Add(w, k, scores.C[k][in], +1);
    w.Sum[k] = Window_Value(w, k);
  }
}

// Beyond this spread of seven log values exp(v - smallest) could overflow.
static const double Exp_Safe_Spread = 700.0;

void Normalize_Scores(double v[7], int mode)
{
  if (mode < 0 || mode > 2) return;
  const double inf = std::numeric_limits<double>::infinity();
  double low = inf, high = -inf;
  for (int k = 0; k < 7; k++) {
    if (v[k] < low) low = v[k];
    if (v[k] > high) high = v[k];
  }
  if (mode == 0) {
    // Odds of the least likely hypothesis against each; it gets exactly 1,
    // also when it is impossible.
    for (int k = 0; k < 7; k++) v[k] = v[k] == low ? 1.0 : exp(low - v[k]);
    return;
  }
  // exp(v - low) stays finite while the spread is below ~709; past that, or
  // with an impossible hypothesis, the same shares are taken relative to the
  // most likely hypothesis instead, which cannot overflow.
  const bool direct = std::isfinite(low) && high - low <= Exp_Safe_Spread;
  double e[7];
  for (int k = 0; k < 7; k++) e[k] = direct ? exp(v[k] - low) : (v[k] == high ? 1.0 : exp(v[k] - high));
  if (mode == 1) {
    double sum = 0;
    for (int k = 0; k < 7; k++) sum += e[k];
    for (int k = 0; k < 7; k++) v[k] = e[k] / sum;
    return;
  }
  // Mode 2: each frame against non-coding alone, and non-coding against all.
  double frames = 0;
  for (int k = 0; k < 6; k++) frames += e[k];
  for (int k = 0; k < 6; k++) {
    if (direct)
      v[k] = e[k] / (e[6] + e[k]);
    else
      v[k] = v[k] == v[6] ? 0.5 : 1.0 / (1.0 + exp(v[6] - v[k]));
  }
  v[6] = e[6] / (e[6] + frames);
}
