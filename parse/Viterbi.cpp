// The optimal parse: one left-to-right pass over three rotating score columns
// with a back-pointer byte per state and position, then the backtrace.
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "parse/ParseModel.h"

static const double Log_Quarter = std::log(0.25);  // one base that belongs to no codon

// Subtracts the column maximum from every state and adds it to the running
// total. A column in which every state is impossible is left as it is: there
// is nothing to subtract.
static inline void Normalise_Column(float col[State_Count], double& running_total)
{
  static_assert(State_Count == 13, "the column is read as three groups of four states and one more");
  // The maximum taken across the column four states at a time, not as a
  // chain of twelve dependent steps; the order does not change a maximum.
#ifdef __SSE2__
  const __m128 a = _mm_loadu_ps(col), b = _mm_loadu_ps(col + 4), c = _mm_loadu_ps(col + 8);
  __m128 m = _mm_max_ps(_mm_max_ps(a, b), c);
  m = _mm_max_ps(m, _mm_movehl_ps(m, m));
  m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
  const float best = std::max(_mm_cvtss_f32(m), col[12]);
#else
  float best = col[0];
  for (int s = 1; s < State_Count; s++) best = col[s] > best ? col[s] : best;
#endif
  if (!std::isfinite(best)) return;
#ifdef __SSE2__
  const __m128 shift = _mm_set1_ps(best);
  _mm_storeu_ps(col, _mm_sub_ps(a, shift));
  _mm_storeu_ps(col + 4, _mm_sub_ps(b, shift));
  _mm_storeu_ps(col + 8, _mm_sub_ps(c, shift));
  col[12] -= best;
#else
  for (int s = 0; s < State_Count; s++) col[s] -= best;
#endif
  running_total += best;
}

// Intergenic DNA that passes a certain start codon pays for not using it, once per strand.
static double Stay_Intergenic_Score(const DNASeq& seq, int i, float bf, float br, bool atg_only)
{
  double score = 0;
  if (bf != 0 && seq.Start_Probability(i - 3, +1, atg_only) == 1) score += Log_Weight(1.0 - bf);
  if (br != 0 && seq.Start_Probability(i + 2, -1, atg_only) == 1) score += Log_Weight(1.0 - br);
  return score;
}

void Parse_Step(const Step_Rules& set, const double weight[Row_Weight_Count], const double emission[State_Count],
                const float* column, const float* previous, float* next, unsigned char* codes)
{
  double source[2 * State_Count];  // column i, then column i - 1
  for (int s = 0; s < State_Count; s++) {
    source[s] = column[s];
    source[State_Count + s] = previous[s];
  }
  for (const Compiled_State& st : set.State) {
    // The first row sets the running maximum in single precision; a later row
    // replaces it only when its double-precision score is strictly greater.
    float best = -INFINITY;
    unsigned char code = st.First_Code;
    int r = st.Begin;
    if (st.First_Live) {
      const Compiled_Row& row = set.Row[r++];
      best = (float)(source[row.Parse_Source] + weight[row.Weight]);
    }
    for (; r < st.End; r++) {
      const Compiled_Row& row = set.Row[r];
      double score = source[row.Parse_Source] + weight[row.Weight];
      if (score > best) {
        best = (float)score;
        code = row.Code;
      }
    }
    next[st.Target] = (float)(emission[st.Target] + best);
    codes[st.Target] = code;
  }
}

// The code of a position, 15 (n) outside the sequence.
static inline int Code_At(const uint16_t* codes, int n, int p) { return (unsigned)p < (unsigned)n ? codes[p] & 15 : 15; }

// Emission scores of the 13 states at a position from its seven scores: the
// values of Overlap_Mix, with the tests of the overlap factor made once per
// run and the test for an impossible frame once per position.
enum Mix_Mode { Mix_Lower, Mix_Higher, Mix_Weighted, Mix_Weighted_Impossible };

// lower = a < b ? a : b and higher = a < b ? b : a, without a branch: which
// frame of an overlap scores higher is a coin toss from base to base.
static inline void Order(double a, double b, double& lower, double& higher)
{
#ifdef __SSE2__
  const __m128d x = _mm_set_sd(a), y = _mm_set_sd(b);
  lower = _mm_cvtsd_f64(_mm_min_sd(x, y));   // a < b ? a : b
  higher = _mm_cvtsd_f64(_mm_max_sd(y, x));  // b > a ? b : a
#else
  lower = a < b ? a : b;
  higher = a < b ? b : a;
#endif
}

template <int Mode>
static inline double Mix(double a, double b, double overlap_factor, double rest)
{
  double lower, higher;
  Order(a, b, lower, higher);
  if (Mode == Mix_Lower) return lower;
  if (Mode == Mix_Higher) return higher;
  if (Mode == Mix_Weighted_Impossible && lower == -INFINITY) return -INFINITY;
  return rest * lower + overlap_factor * higher;
}

template <int Mode>
static inline void Emissions_Of(const float c[7], double o, double e[State_Count])
{
  const double rest = 1 - o;
  for (int k = 0; k < 6; k++) e[k] = c[k];
  // Overlap 6 + k (and 9 + k) reads frames (k + 1) mod 3 and (k + 2) mod 3 of its strand.
  e[6] = Mix<Mode>(c[1], c[2], o, rest);
  e[7] = Mix<Mode>(c[2], c[0], o, rest);
  e[8] = Mix<Mode>(c[0], c[1], o, rest);
  e[9] = Mix<Mode>(c[4], c[5], o, rest);
  e[10] = Mix<Mode>(c[5], c[3], o, rest);
  e[11] = Mix<Mode>(c[3], c[4], o, rest);
  e[12] = c[6];
}

// Where the parse reads the scores of a position: whole-sequence arrays, or a
// block of positions that the caller's source fills as the pass reaches it.
struct Score_Feed {
  const Parse_Input_Blocks* Source = nullptr;  // null: the pointers hold every position
  Large_Vector<float> Block;  // written by the source before it is read
  int From = 0, To = 0;  // positions held: From .. To - 1
  const float* C[7];     // coding score k of position p at C[k][p - From]
  const float* BF;       // start values of position p at BF[p - From], BR[p - From]
  const float* BR;
};

static void Next_Block(Score_Feed& f, int i, int n)
{
  f.From = i;
  f.To = std::min(n + 1, i + Parse_Input_Block);
  float* out[9];
  for (int k = 0; k < 9; k++) out[k] = f.Block.data() + (size_t)k * Parse_Input_Block;
  f.Source->Fill(f.Source->Context, f.From, f.To, out, out[7], out[8]);
}

static std::vector<unsigned char> Parse_With(const DNASeq& seq, Score_Feed& feed, const RunParameters& par,
                                             double* total, const Shift_Scores* shifts);

std::vector<unsigned char> Find_Optimal_Parse(const DNASeq& seq, const CodingScores& scores, const float* BF,
                                              const float* BR, const RunParameters& par, double* total,
                                              const Shift_Scores* shifts)
{
  const int n = seq.Length;
  ZK_CHECK(n > 0, "Viterbi", "Find_Optimal_Parse");
  for (const auto& c : scores.C) ZK_CHECK(c.size() >= (size_t)n, "Viterbi", "Find_Optimal_Parse");
  Score_Feed feed;
  for (int k = 0; k < 7; k++) feed.C[k] = scores.C[k].data();
  feed.BF = BF;
  feed.BR = BR;
  feed.To = n + 1;
  return Parse_With(seq, feed, par, total, shifts);
}

std::vector<unsigned char> Find_Optimal_Parse(const DNASeq& seq, const Parse_Input_Blocks& source,
                                              const RunParameters& par, double* total, const Shift_Scores* shifts)
{
  ZK_CHECK(seq.Length > 0 && source.Fill, "Viterbi", "Find_Optimal_Parse");
  Score_Feed feed;
  feed.Source = &source;
  feed.Block.resize((size_t)9 * Parse_Input_Block);
  for (int k = 0; k < 7; k++) feed.C[k] = feed.Block.data() + (size_t)k * Parse_Input_Block;
  feed.BF = feed.Block.data() + (size_t)7 * Parse_Input_Block;
  feed.BR = feed.Block.data() + (size_t)8 * Parse_Input_Block;
  return Parse_With(seq, feed, par, total, shifts);
}

static std::vector<unsigned char> Parse_With(const DNASeq& seq, Score_Feed& feed, const RunParameters& par,
                                             double* total, const Shift_Scores* shifts)
{
  const int n = seq.Length;

  // Back-pointers of column j (1 .. n + 1), two states to a byte: the place
  // of the kept row in the state's candidate list, 4 bits of state s at
  // back[j * 7 + s / 2], the low half for even s. Column 0 is never read.
  const int Column_Bytes = (State_Count + 1) / 2;
  Table<unsigned char> back = Allocate_Table<unsigned char>((size_t)Column_Bytes * (n + 2));
  Advise_Huge_Pages(back.get(), (size_t)Column_Bytes * (n + 2));
  std::vector<unsigned char> path;
  Assign_Large(path, (size_t)n + 1, (unsigned char)0);

  // Column j lives in col[j % 3]; col[2] starts as the impossible column -1
  // that the insertion rows read at step 0.
  double end_weight[State_Count];
  Begin_End_Weights(par, end_weight);
  float col[3][State_Count];
  for (int s = 0; s < State_Count; s++) {
    col[0][s] = (float)end_weight[s];
    col[2][s] = -INFINITY;
  }

  if (!par.Quiet) {
    fputs("Gene parsing...", stderr);
    fflush(stderr);
  }

  uint8_t forward_stop[4096], reverse_stop[4096];
  Stop_Class_Tables(par.TGA_Is_Sense, forward_stop, reverse_stop);
  const uint16_t* codes = seq.Codes.get();

  double weight[Row_Weight_Count];
  weight[Weight_Go_On] = 0;
  weight[Weight_Gene_Penalty] = -par.Gene_Penalty;
  weight[Weight_Insertion] = par.FS_Penalty + Log_Quarter;
  weight[Weight_Deletion] = par.FS_Penalty;
  weight[Weight_Reverse_End] = -par.Gene_Penalty;
  const bool varying = shifts && shifts->Insertion && shifts->Deletion;
  const uint8_t* end_block = shifts ? shifts->End_Block : nullptr;

  const int mix_mode = par.Overlap_Factor == 0 ? Mix_Lower : par.Overlap_Factor == 1 ? Mix_Higher : Mix_Weighted;
  double running_total = 0;
  int phi = 0, rho = n % 3;
  // Codes at i - 3 .. i + 2, shifted along one position per step.
  int behind = 15 << 8 | 15 << 4 | 15;  // i - 1, i - 2, i - 3
  int ahead = Code_At(codes, n, 0) << 8 | Code_At(codes, n, 1) << 4 | Code_At(codes, n, 2);  // i, i + 1, i + 2
  for (int i = 0; i <= n; i++) {
    float* cur = col[i % 3];
    const float* prev = col[(i + 2) % 3];
    float* next = col[(i + 1) % 3];
    Normalise_Column(cur, running_total);

    if (i == feed.To) Next_Block(feed, i, n);
    const int j = i - feed.From;
    const float bf = feed.BF[j], br = feed.BR[j];
    const int set = Rule_Set_Index(phi, rho, forward_stop[ahead], reverse_stop[behind]);
    weight[Weight_Forward_Start] = Log_Weight(bf);
    weight[Weight_Reverse_Start] = Log_Weight(br);
    weight[Weight_Stay_Intergenic] = Stay_Intergenic_Score(seq, i, bf, br, par.Simple_Starts);
    if (varying) {
      weight[Weight_Insertion] = shifts->Insertion[i] + Log_Quarter;
      weight[Weight_Deletion] = shifts->Deletion[i];
    }
    if (end_block) {
      weight[Weight_Gene_Penalty] = end_block[i] & End_Block_Forward ? -INFINITY : -par.Gene_Penalty;
      weight[Weight_Reverse_End] = end_block[i] & End_Block_Reverse ? -INFINITY : -par.Gene_Penalty;
    }

    double emission[State_Count];
    if (i < n) {
      const float* const* C = feed.C;
      const float c[7] = {C[0][j], C[1][j], C[2][j], C[3][j], C[4][j], C[5][j], C[6][j]};
      if (mix_mode == Mix_Lower) Emissions_Of<Mix_Lower>(c, par.Overlap_Factor, emission);
      else if (mix_mode == Mix_Higher) Emissions_Of<Mix_Higher>(c, par.Overlap_Factor, emission);
      else if (c[0] == -INFINITY || c[1] == -INFINITY || c[2] == -INFINITY || c[3] == -INFINITY ||
               c[4] == -INFINITY || c[5] == -INFINITY)
        Emissions_Of<Mix_Weighted_Impossible>(c, par.Overlap_Factor, emission);
      else
        Emissions_Of<Mix_Weighted>(c, par.Overlap_Factor, emission);
    } else {
      for (int s = 0; s < State_Count; s++) emission[s] = 0;
    }
    unsigned char rows[State_Count + 1];
    Fixed_Parse_Steps[set](weight, emission, cur, prev, next, rows);
    rows[State_Count] = 0;
    unsigned char* packed = back.get() + (size_t)(i + 1) * Column_Bytes;
#pragma GCC unroll 7
    for (int k = 0; k < Column_Bytes; k++) packed[k] = rows[2 * k] | rows[2 * k + 1] << 4;

    behind = (behind >> 4) | (ahead & 0xF00);
    ahead = (ahead << 4 & 0xFF0) | Code_At(codes, n, i + 3);
    phi = phi == 2 ? 0 : phi + 1;
    rho = rho == 0 ? 2 : rho - 1;
  }

  float* last = col[(n + 1) % 3];
  for (int s = 0; s < State_Count; s++) last[s] = (float)(last[s] + end_weight[s]);
  double t = running_total;
  Normalise_Column(last, t);
  int state = 0;
  for (int s = 1; s < State_Count; s++)
    if (last[s] > last[state]) state = s;
  // No walk through the model is possible: the best parse scores -inf.
  if (last[state] == -INFINITY) t = -INFINITY;

  // The backtrace reads each step's source from a table of Row_Code by the
  // phases, the state and the row, the phases stepped along with i.
  static const std::vector<uint8_t> row_codes = [] {
    std::vector<uint8_t> t(9 * 16 * 16, 0);
    for (int phi = 0; phi < 3; phi++)
      for (int rho = 0; rho < 3; rho++)
        for (int state = 0; state < State_Count; state++)
          for (int row = 0; row < Rule_Start[state + 1] - Rule_Start[state]; row++)
            t[((phi * 3 + rho) * 16 + state) * 16 + row] = (uint8_t)Row_Code(state, row, phi, rho);
    return t;
  }();
  unsigned s = state;
  int phase = n % 3, reverse_phase = 0;  // i % 3 and (n - i) % 3 for i = n
  for (int p = n + 1; p >= 1; p--) {
    path[p - 1] = s;
    const int target = s & 0x0F;
    const int row = back[(size_t)p * Column_Bytes + target / 2] >> (target & 1 ? 4 : 0) & 15;
    s = row_codes[((phase * 3 + reverse_phase) * 16 + target) * 16 + row];
    phase = phase == 0 ? 2 : phase - 1;
    reverse_phase = reverse_phase == 2 ? 0 : reverse_phase + 1;
  }

  if (!par.Quiet) {
    fputs("done\n", stderr);
    fprintf(stderr, "Optimal path length = %#f (%.2f)\n", t, t / n - Log_Quarter);
  }
  *total = t;
  return path;
}
