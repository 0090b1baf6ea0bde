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

// A frame score as it is written: the log of the model entry, or the entry itself.
static inline void Put_Score(float* out, const float* lg, uint16_t entry) { *out = lg[entry]; }
static inline void Put_Score(uint16_t* out, const float*, uint16_t entry) { *out = entry; }

// The word functions of the model, position by position, for positions
// from .. to - 1. Used for models shorter than the scoring words, where it
// stops at the first word too long.
template <class T>
static void Score_Words_Direct(const Coding_Scorer& cs, int from, int to, T* const out[6])
{
  const DNASeq& seq = *cs.Seq;
  const BString_Array* models = cs.Models;
  const int n = seq.Length;
  const float* lg = cs.Log_Entry;
  for (int i = from; i < to; i++) {
    if (seq.Is_Ambiguous(i)) continue;
    int w1 = models[0].AntiString_To_Sub(&seq, i, std::min(n - i, Word_Len));
    int e = std::min(i + 1, Word_Len);
    int w2 = models[0].String_To_Sub(&seq, i - e + 1, e);
    const int j = i - from;
    Put_Score(&out[0][j], lg, cs.Entries[2 - (i + 2) % 3][w1]);
    Put_Score(&out[1][j], lg, cs.Entries[2 - (i + 1) % 3][w1]);
    Put_Score(&out[2][j], lg, cs.Entries[2 - i % 3][w1]);
    Put_Score(&out[3][j], lg, cs.Entries[2 - (n - i + 1) % 3][w2]);
    Put_Score(&out[4][j], lg, cs.Entries[2 - (n - i) % 3][w2]);
    Put_Score(&out[5][j], lg, cs.Entries[2 - (n - i + 2) % 3][w2]);
  }
}

// Entries of the words without ambiguous letters, the three models side by
// side: Base_Words[3 * index + model], index taken over the four bases alone.
// Real sequences rarely hold an N, and this table (2 MB) stays in cache where
// the five-letter tables (5 MB each) would not.
static Page_Table<uint16_t> Base_Word_Table(const BString_Array models[3])
{
  const int A = models[0].Alphabet_Size;
  Page_Table<uint16_t> table;
  try {
    table.resize(3 * (size_t)Base_Word_Count);
  } catch (const std::bad_alloc&) {
    Out_Of_Memory("malloc");
  }
  // value[v]: word v of L letters read over the model's alphabet, built from
  // the value of its first L - 1 letters (v >> 2) one length at a time.
  std::vector<int> value(1, 0), shorter;
  for (int L = 0, first = 0, words = 1; L <= Word_Len; L++, first += words, words *= 4) {
    if (L > 0) {
      shorter.swap(value);
      value.resize(words);
      for (int v = 0; v < words; v++) value[v] = shorter[v >> 2] * A + (v & 3);
    }
    const int offset = models[0].Length_Offset[L];
    for (int v = 0; v < words; v++) {
      const int index = value[v] + offset;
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

// The numbers every rolling step uses.
struct Rolling_Setup {
  int A;
  int ambiguous_weight;  // in a four-letter model an ambiguous letter is its resolved base
  int top;               // A^8, the weight of the letter that leaves a full word
  int base_top;          // 4^8
  int base_offset[Word_Len + 1];
  explicit Rolling_Setup(int alphabet) : A(alphabet), ambiguous_weight(alphabet == 5 ? 1 : 0), top(1)
  {
    for (int k = 1; k < Word_Len; k++) top *= A;
    base_top = 1 << (2 * (Word_Len - 1));
    for (int L = 0; L <= Word_Len; L++) base_offset[L] = ((1 << (2 * L)) - 1) / 3;
  }
};

static inline void Append_Letter(Rolling_Word& w, const Letter_Digits& d, const Rolling_Setup& r, int c)
{
  w.base_value = w.base_value * 4 + d.base[c];
  w.value = w.value * r.A + d.model[c];
  w.ambiguous += d.ambiguous[c] * r.ambiguous_weight;
}

static inline void Drop_First_Letter(Rolling_Word& w, const Letter_Digits& d, const Rolling_Setup& r, int c)
{
  w.base_value -= d.base[c] * r.base_top;
  w.value -= d.model[c] * r.top;
  w.ambiguous -= d.ambiguous[c] * r.ambiguous_weight;
}

// What a word's three frame scores are read from: the four-letter table while
// the word holds no ambiguous letter, the models' own tables otherwise.
struct Word_Lookup {
  const float* lg;
  const uint16_t* base_words;
  const int32_t* offset;
  const uint16_t* entries[3];
  explicit Word_Lookup(const Coding_Scorer& cs)
      : lg(cs.Log_Entry),
        base_words(cs.Base_Words.data()),
        offset(cs.Models[0].Length_Offset.data()),
        entries{cs.Entries[0], cs.Entries[1], cs.Entries[2]}
  {
  }
};

// The scores of a word of L letters by models m0, m1, m2, at out[0..2][j].
template <class T>
static inline void Store_Word_Scores(const Word_Lookup& look, const Rolling_Setup& r, const Rolling_Word& w, int L,
                                     int m0, int m1, int m2, T* const out[3], int j)
{
  const float* lg = look.lg;
  if (w.ambiguous == 0) {
    const uint16_t* e = look.base_words + 3 * (w.base_value + r.base_offset[L]);
    Put_Score(&out[0][j], lg, e[m0]);
    Put_Score(&out[1][j], lg, e[m1]);
    Put_Score(&out[2][j], lg, e[m2]);
  } else {
    const int index = w.value + look.offset[L];
    Put_Score(&out[0][j], lg, look.entries[m0][index]);
    Put_Score(&out[1][j], lg, look.entries[m1][index]);
    Put_Score(&out[2][j], lg, look.entries[m2][index]);
  }
}

// The table rows of full words a few dozen positions ahead are fetched
// before they are read: the rows lie all over a table of 2 MB, and a read
// that waits on memory costs more than the rest of the position's work.
static const int Prefetch_Ahead = 24;
static const uint32_t Full_Word_Mask = (1u << (2 * Word_Len)) - 1;

static inline void Prefetch_Word(const Word_Lookup& look, const Rolling_Setup& r, uint32_t& ahead, int digit)
{
  ahead = (ahead << 2 | (uint32_t)digit) & Full_Word_Mask;
  __builtin_prefetch(look.base_words + 3 * ((size_t)ahead + r.base_offset[Word_Len]));
}

// Reverse-strand words of positions from .. to - 1, from the right: the word
// at i is the complement of i, preceded by the complements of up to eight
// positions after i. The word of position to is built first from its letters.
template <class T>
static void Reverse_Strand_Words(const Coding_Scorer& cs, int from, int to, T* const out[3])
{
  const int n = cs.Seq->Length;
  const uint16_t* codes = cs.Seq->Codes.get();
  const Rolling_Setup r(cs.Models[0].Alphabet_Size);
  const Word_Lookup look(cs);
  const Letter_Digits opposite(r.A, true);
  Rolling_Word w;
  for (int j = std::min(n - 1, to + Word_Len - 1); j >= to; j--) Append_Letter(w, opposite, r, codes[j] & 15);
  uint32_t ahead = 0;
  for (int i = to - 1; i >= from; i--) {
    if (i >= Prefetch_Ahead) Prefetch_Word(look, r, ahead, opposite.base[codes[i - Prefetch_Ahead] & 15]);
    // The word at i + 1 had min(n - i - 1, 9) letters; drop its first (the
    // complement of i + 9) when it was full, then append the complement of i.
    if (n - i - 1 >= Word_Len) Drop_First_Letter(w, opposite, r, codes[i + Word_Len] & 15);
    int c = codes[i] & 15;
    Append_Letter(w, opposite, r, c);
    if (opposite.ambiguous[c]) continue;
    int L = std::min(n - i, Word_Len);
    Store_Word_Scores(look, r, w, L, 2 - (i + 2) % 3, 2 - (i + 1) % 3, 2 - i % 3, out, i - from);
  }
}

// Given-strand words of positions from .. to - 1, from the left: the word at
// i is the nucleotide at i preceded by up to eight positions before it. The
// word of position from - 1 is built first from its letters.
template <class T>
static void Given_Strand_Words(const Coding_Scorer& cs, int from, int to, T* const out[3])
{
  const int n = cs.Seq->Length;
  const uint16_t* codes = cs.Seq->Codes.get();
  const Rolling_Setup r(cs.Models[0].Alphabet_Size);
  const Word_Lookup look(cs);
  const Letter_Digits given(r.A, false);
  Rolling_Word w;
  for (int j = std::max(0, from - Word_Len); j < from; j++) Append_Letter(w, given, r, codes[j] & 15);
  uint32_t ahead = 0;
  for (int i = from; i < to; i++) {
    if (i + Prefetch_Ahead < n) Prefetch_Word(look, r, ahead, given.base[codes[i + Prefetch_Ahead] & 15]);
    if (i >= Word_Len) Drop_First_Letter(w, given, r, codes[i - Word_Len] & 15);
    int c = codes[i] & 15;
    Append_Letter(w, given, r, c);
    if (given.ambiguous[c]) continue;
    int L = std::min(i + 1, Word_Len);
    Store_Word_Scores(look, r, w, L, 2 - (n - i + 1) % 3, 2 - (n - i) % 3, 2 - (n - i + 2) % 3, out, i - from);
  }
}

void Prepare_Coding_Scorer(const DNASeq& seq, const BString_Array models[3], double bias, Coding_Scorer& cs)
{
  Check_Models_Agree(models);
  cs.Seq = &seq;
  cs.Models = models;
  for (int k = 0; k < 3; k++) cs.Entries[k] = models[k].Entries.data();
  cs.Log_Entry = Entry_Log();
  const int A = models[0].Alphabet_Size;
  cs.Rolling = (A == 4 || A == 5) && models[0].Max_Str_Len >= (unsigned)Word_Len;
  if (cs.Rolling) cs.Base_Words = Base_Word_Table(models);
  else cs.Base_Words.clear();

  // Non-coding DNA: the strand-symmetric composition, floored at -6; an
  // ambiguous position counts as ln 0.25 in every array. The score depends on
  // the nucleotide code alone, so it is worked out once per code.
  cs.Quarter = (float)log(0.25);
  for (int c = 0; c < 16; c++) {
    float score = cs.Quarter;
    if (Codes_Table.Base_Count[c] == 1) {
      int b = Codes_Table.Resolved_Base[c];
      const double* f = seq.Composition;
      double pair = (b == Base_A || b == Base_T) ? (f[Base_A] + f[Base_T]) / 2 : (f[Base_G] + f[Base_C]) / 2;
      score = (float)std::max(log(pair), -6.0);
    }
    cs.Noncoding[c] = (float)(score - bias);
  }
}

static void Score_Noncoding_Range(const Coding_Scorer& cs, int from, int to, float* const out[7])
{
  const uint16_t* codes = cs.Seq->Codes.get();
  for (int i = from; i < to; i++) {
    int c = codes[i] & 15;
    out[6][i - from] = cs.Noncoding[c];
    if (Codes_Table.Base_Count[c] != 1)
      for (int k = 0; k < 6; k++) out[k][i - from] = cs.Quarter;
  }
}

// The six frames' words of positions from .. to - 1, as scores or as entries.
template <typename T>
static void Score_Word_Range(const Coding_Scorer& cs, int from, int to, T* const out[6])
{
  if (cs.Rolling) {
    Reverse_Strand_Words(cs, from, to, out);
    Given_Strand_Words(cs, from, to, out + 3);
  } else {
    Score_Words_Direct(cs, from, to, out);
  }
}

void Score_Coding_Range(const Coding_Scorer& cs, int from, int to, float* const out[7])
{
  if (from >= to) return;
  Score_Word_Range(cs, from, to, out);
  Score_Noncoding_Range(cs, from, to, out);
}

void Score_Entry_Range(const Coding_Scorer& cs, int from, int to, uint16_t* const out[6])
{
  if (from >= to) return;
  Score_Word_Range(cs, from, to, out);
  // An ambiguous position has no entry; 0 keeps every entry set.
  const uint16_t* codes = cs.Seq->Codes.get();
  for (int i = from; i < to; i++)
    if (Codes_Table.Base_Count[codes[i] & 15] != 1)
      for (int k = 0; k < 6; k++) out[k][i - from] = 0;
}

void Compute_Coding_Entries(const DNASeq& seq, const BString_Array models[3], double bias, Coding_Entries& entries)
{
  const int n = seq.Length;
  Prepare_Coding_Scorer(seq, models, bias, entries.Scorer);
  uint16_t* out[6];
  try {
    for (int k = 0; k < 6; k++) {
      entries.E[k].resize((size_t)n);
      out[k] = entries.E[k].data();
    }
  } catch (const std::bad_alloc&) {
    Out_Of_Memory("malloc");
  }
  Score_Entry_Range(entries.Scorer, 0, n, out);
}

void Entry_Scores_Range(const Coding_Entries& entries, int from, int to, float* const out[7])
{
  const Coding_Scorer& cs = entries.Scorer;
  const float* lg = cs.Log_Entry;
  for (int k = 0; k < 6; k++) {
    const uint16_t* e = entries.E[k].data();
    float* o = out[k] - from;
    for (int i = from; i < to; i++) o[i] = lg[e[i]];
  }
  Score_Noncoding_Range(cs, from, to, out);
}

void Compute_Coding_Scores(const DNASeq& seq, const BString_Array models[3], CodingScores& scores, double bias,
                           int threads)
{
  const int n = seq.Length;
  for (auto& c : scores.C) ZK_CHECK(c.size() >= (size_t)n, "CodingScores", "Compute_Coding_Scores");
  if (n == 0) return;
  Coding_Scorer cs;
  Prepare_Coding_Scorer(seq, models, bias, cs);
  float* out[7];
  for (int k = 0; k < 7; k++) out[k] = scores.C[k].data();
  if (cs.Rolling && threads > 1) {
    // The two strands write different arrays and may be scored side by side.
    std::thread other([&] { Reverse_Strand_Words(cs, 0, n, out); });
    Given_Strand_Words(cs, 0, n, out + 3);
    other.join();
    Score_Noncoding_Range(cs, 0, n, out);
  } else {
    Score_Coding_Range(cs, 0, n, out);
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
