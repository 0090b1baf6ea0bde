// Forward and backward sums over every walk of the parse model, with each
// column scaled to sum 1, and the posterior of every row at every step.
#include "expectation/ForwardBackward.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plot/Plot.h"

// e to the log of every model entry, and its square root: the emission
// factors of coding scores held as entries, the same numbers as exp and sqrt
// of the score give, for a table read instead.
static const Entry_Factor* Entry_Factors()
{
  static const std::vector<Entry_Factor> table = [] {
    const float* lg = Entry_Log();
    std::vector<Entry_Factor> t(65536);
    for (int e = 0; e < 65536; e++) {
      t[e].Factor = std::exp((double)lg[e]);
      t[e].Root = std::sqrt(t[e].Factor);
    }
    return t;
  }();
  return table.data();
}

// Score of frame k (0 .. 5) at position i < n.
static inline float Frame_Score(const ForwardBackward& fb, int k, int i)
{
  if (!fb.Entries) return fb.C[k][i];
  const Coding_Scorer& cs = fb.Entries->Scorer;
  return Codes_Table.Base_Count[fb.Seq->Codes[i] & 15] != 1 ? cs.Quarter : cs.Log_Entry[fb.Entries->E[k][i]];
}

// The six frame factors and their square roots, and the non-coding factor,
// at position i < n, from coding scores held as entries.
static inline void Entry_Emission_Factors(const ForwardBackward& fb, int i, double factor[State_Count],
                                          double root[6])
{
  const int code = fb.Seq->Codes[i] & 15;
  factor[State_Intergenic] = fb.Code_Factor[code].Factor;
  if (Codes_Table.Base_Count[code] != 1) {
    for (int k = 0; k < 6; k++) {
      factor[k] = fb.Quarter_Factor.Factor;
      root[k] = fb.Quarter_Factor.Root;
    }
    return;
  }
  for (int k = 0; k < 6; k++) {
    const Entry_Factor& f = fb.Entry_Factor_Table[fb.Entries->E[k][i]];
    factor[k] = f.Factor;
    root[k] = f.Root;
  }
}

// Emission factors of the 13 states at position i: e to the emission score,
// 1 at the virtual position n. The overlap factor lower^(1 - O) * higher^O of
// the two frame factors needs no further exponential for the usual O of 0 or
// 0.5; at 0.5 it is the product of the two square roots, each taken once.
static void Emission_Factors(const ForwardBackward& fb, int i, double factor[State_Count])
{
  if (i >= fb.n) {
    for (int s = 0; s < State_Count; s++) factor[s] = 1;
    return;
  }
  const double o = fb.Par->Overlap_Factor;
  double root[6];
  if (fb.Entries) {
    Entry_Emission_Factors(fb, i, factor, root);
  } else {
    for (int k = 0; k < 6; k++) factor[k] = std::exp((double)fb.C[k][i]);
    // The non-coding score takes a handful of values (one per base pair class),
    // so its factor is looked up by the exact bits of the score.
    const float c6 = fb.C[6][i];
    uint32_t bits;
    memcpy(&bits, &c6, sizeof bits);
    const int slot = (bits * 2654435761u) >> 28;
    if (fb.Noncoding.Key[slot] != bits) {
      fb.Noncoding.Key[slot] = bits;
      fb.Noncoding.Factor[slot] = std::exp((double)c6);
    }
    factor[State_Intergenic] = fb.Noncoding.Factor[slot];
    if (o == 0.5)
      for (int k = 0; k < 6; k++) root[k] = std::sqrt(factor[k]);
  }
  // Overlap state 6 + k (and 9 + k) holds the two frames of its strand other than k.
  static const int Other_A[3] = {1, 0, 0}, Other_B[3] = {2, 2, 1};
  if (o == 0.5) {
    for (int k = 0; k < 3; k++) {
      factor[6 + k] = root[Other_A[k]] * root[Other_B[k]];
      factor[9 + k] = root[3 + Other_A[k]] * root[3 + Other_B[k]];
    }
    return;
  }
  for (int k = 0; k < 6; k++) {
    const int first = k < 3 ? 0 : 3, a = first + Other_A[k % 3], b = first + Other_B[k % 3];
    factor[6 + k] = o == 0 ? std::min(factor[a], factor[b])
                           : std::exp(Overlap_Mix(Frame_Score(fb, a, i), Frame_Score(fb, b, i), o));
  }
}

// Row weights and emission factors of step i; returns the rules of the step.
// Unlike the optimal parse, an insertion reads the same column without the
// factor 0.25, and staying intergenic costs nothing at a start codon.
static const Step_Rules& Step_Factors(const ForwardBackward& fb, int i, int set, double weight[Row_Weight_Count],
                                      double emission[State_Count])
{
  weight[Weight_Go_On] = 1;
  weight[Weight_Forward_Start] = fb.BF[i];
  weight[Weight_Reverse_Start] = fb.BR[i];
  weight[Weight_Gene_Penalty] = fb.Gene_Factor;
  weight[Weight_Insertion] = fb.Shift_Factor;
  weight[Weight_Deletion] = fb.Shift_Factor;
  weight[Weight_Stay_Intergenic] = 1;
  weight[Weight_Reverse_End] = fb.Gene_Factor;
  if (const Shift_Scores* v = fb.Shifts) {
    if (v->Insertion && v->Deletion) {
      weight[Weight_Insertion] = std::exp((double)v->Insertion[i]);
      weight[Weight_Deletion] = std::exp((double)v->Deletion[i]);
    }
    if (v->End_Block) {
      if (v->End_Block[i] & End_Block_Forward) weight[Weight_Gene_Penalty] = 0;
      if (v->End_Block[i] & End_Block_Reverse) weight[Weight_Reverse_End] = 0;
    }
  }
  Emission_Factors(fb, i, emission);
  return fb.Sets[set];
}

static const Step_Rules& Step_Factors(const ForwardBackward& fb, int i, double weight[Row_Weight_Count],
                                      double emission[State_Count])
{
  return Step_Factors(fb, i, fb.Step_Set[i], weight, emission);
}

// Stores a column in single precision, then scales it to sum 1 and stores it
// again. A column whose values have all underflowed to 0 is left as zeros:
// every walk through it is lost, and its posteriors stay 0.
static inline void Store_Scaled(const double raw[State_Count], float* col)
{
  float value[State_Count];
  double sum = 0;
#pragma GCC unroll 13
  for (int s = 0; s < State_Count; s++) {
    value[s] = (float)raw[s];
    sum += value[s];
  }
  if (!(sum > 0)) {
    std::copy(value, value + State_Count, col);
    return;
  }
  const double scale = 1 / sum;
#pragma GCC unroll 13
  for (int s = 0; s < State_Count; s++) col[s] = (float)(value[s] * scale);
}

// Column i + 1 of the forward table from column i, by the rows of step i.
static void Forward_Step(const Step_Rules& set, const double weight[Row_Weight_Count],
                         const double emission[State_Count], const float* a, float* a_next)
{
  double raw[State_Count];
  for (const Compiled_State& st : set.State) {
    double sum = 0;
    for (int r = st.Begin; r < st.End; r++) sum += weight[set.Row[r].Weight] * a[set.Row[r].Source];
    raw[st.Target] = emission[st.Target] * sum;
  }
  Store_Scaled(raw, a_next);
}

// The forward recursion transposed: a row of state t from source s that adds
// w * alpha_s(i) to alpha_t(i + 1) adds w * E_t(i) * beta_t(i + 1) to beta_s(i).
static void Backward_Step(const Step_Rules& set, const double weight[Row_Weight_Count],
                          const double emission[State_Count], const float* b_next, float* b)
{
  double raw[State_Count];
  for (int s = 0; s < State_Count; s++) raw[s] = 0;
  for (const Compiled_State& st : set.State) {
    double reach = emission[st.Target] * b_next[st.Target];
    for (int r = st.Begin; r < st.End; r++) raw[set.Row[r].Source] += weight[set.Row[r].Weight] * reach;
  }
  Store_Scaled(raw, b);
}

// One reciprocal for the 61 rows: the same value as dividing, to the last
// bit or one rounding step, for a fraction of the work.
static void Scale_Posteriors(double sum, StepPosteriors& posteriors)
{
  if (sum > 0) {
    double scale = 1 / sum;
    for (int q = 0; q < Rule_Count; q++) posteriors.Row[q] *= scale;
  }
}

// Row posteriors of a step from forward column i and backward column i + 1.
static void Step_Posteriors(const Step_Rules& set, const double weight[Row_Weight_Count],
                            const double emission[State_Count], const float* a, const float* b,
                            StepPosteriors& posteriors)
{
  double* xi = posteriors.Row;
  for (int q = 0; q < Rule_Count; q++) xi[q] = 0;
  double sum = 0;
  for (const Compiled_State& st : set.State) {
    for (int r = st.Begin; r < st.End; r++) {
      const Compiled_Row& row = set.Row[r];
      double x = (double)a[row.Source] * weight[row.Weight] * emission[st.Target] * b[st.Target];
      xi[row.Rule] = x;
      sum += x;
    }
  }
  Scale_Posteriors(sum, posteriors);
}

// Either the score arrays or the entries give the emission scores.
static void Set_Up(ForwardBackward& fb, const DNASeq& seq, const CodingScores* scores, const Coding_Entries* entries,
                   const float* BF, const float* BR, const RunParameters& par)
{
  const int n = seq.Length;
  fb.Seq = &seq;
  fb.Scores = scores;
  fb.Entries = entries;
  fb.BF = BF;
  fb.BR = BR;
  fb.Par = &par;
  fb.n = n;
  if (scores)
    for (int k = 0; k < 7; k++) fb.C[k] = scores->C[k].data();
  if (entries) {
    const Coding_Scorer& cs = entries->Scorer;
    fb.Entry_Factor_Table = Entry_Factors();
    fb.Quarter_Factor.Factor = std::exp((double)cs.Quarter);
    fb.Quarter_Factor.Root = std::sqrt(fb.Quarter_Factor.Factor);
    for (int c = 0; c < 16; c++) fb.Code_Factor[c].Factor = std::exp((double)cs.Noncoding[c]);
  }
  float nan = NAN;
  memcpy(&fb.Noncoding.Key[0], &nan, sizeof nan);
  for (int slot = 0; slot < 16; slot++) {
    fb.Noncoding.Key[slot] = fb.Noncoding.Key[0];
    fb.Noncoding.Factor[slot] = std::exp((double)nan);
  }
  fb.Gene_Factor = std::exp(-par.Gene_Penalty);
  fb.Shift_Factor = std::exp(par.FS_Penalty);
  fb.Sets.resize(Rule_Set_Count);
  Compile_Step_Rules(fb.Sets.data());
  // The rule set of every step, found once for the sweeps.
  fb.Step_Set = Allocate_Table<unsigned char>((size_t)n + 1);
  uint8_t forward_stop[4096], reverse_stop[4096];
  Stop_Class_Tables(par.TGA_Is_Sense, forward_stop, reverse_stop);
  const uint16_t* codes = seq.Codes.get();
  auto code_at = [&](int p) { return (unsigned)p < (unsigned)n ? codes[p] & 15 : 15; };
  // Codes at i - 1, i - 2, i - 3 and at i, i + 1, i + 2, shifted along one position per step.
  int behind = 15 << 8 | 15 << 4 | 15;
  int ahead = code_at(0) << 8 | code_at(1) << 4 | code_at(2);
  for (int i = 0; i <= n; i++) {
    fb.Step_Set[i] = Rule_Set_Index(i % 3, (n - i) % 3, forward_stop[ahead], reverse_stop[behind]);
    behind = (behind >> 4) | (ahead & 0xF00);
    ahead = (ahead << 4 & 0xFF0) | code_at(i + 3);
  }
}

// The begin column of the forward table and the end column of the backward table.
static void End_Columns(const RunParameters& par, float begin[State_Count], float end[State_Count])
{
  double end_weight[State_Count];
  Begin_End_Weights(par, end_weight);
  for (int s = 0; s < State_Count; s++) begin[s] = end[s] = (float)std::exp(end_weight[s]);
}

void Fill_Forward_Backward(ForwardBackward& fb, const DNASeq& seq, const CodingScores& scores, const float* BF,
                           const float* BR, const RunParameters& par)
{
  const int n = seq.Length;
  Set_Up(fb, seq, &scores, nullptr, BF, BR, par);
  const size_t size = (size_t)State_Count * (n + 2);
  fb.Alpha = Allocate_Table<float>(size);
  fb.Beta = Allocate_Table<float>(size);
  float* alpha = fb.Alpha.get();
  float* beta = fb.Beta.get();
  End_Columns(par, alpha, beta + (size_t)(n + 1) * State_Count);
  for (int s = 0; s < State_Count; s++) {
    alpha[(size_t)(n + 1) * State_Count + s] = 0;  // never used
    beta[s] = 0;                                   // never used
  }

  double weight[Row_Weight_Count], emission[State_Count];
  for (int i = 0; i < n; i++) {
    const Step_Rules& set = Step_Factors(fb, i, weight, emission);
    Forward_Step(set, weight, emission, alpha + (size_t)i * State_Count, alpha + (size_t)(i + 1) * State_Count);
  }
  for (int i = n; i >= 1; i--) {
    const Step_Rules& set = Step_Factors(fb, i, weight, emission);
    Backward_Step(set, weight, emission, beta + (size_t)(i + 1) * State_Count, beta + (size_t)i * State_Count);
  }
}

void Compute_Step_Posteriors(const ForwardBackward& fb, int i, StepPosteriors& posteriors)
{
  double weight[Row_Weight_Count], emission[State_Count];
  const Step_Rules& set = Step_Factors(fb, i, weight, emission);
  Step_Posteriors(set, weight, emission, fb.Alpha.get() + (size_t)i * State_Count,
                  fb.Beta.get() + (size_t)(i + 1) * State_Count, posteriors);
}

// Backward columns are kept only at every Block-th position (and at n + 1);
// the columns of a block are worked out again from the kept column at its
// right end just before the forward sweep reaches the block. A column depends
// only on the stored single-precision column after it, so the recomputed
// columns are the same to the bit, and the tables take a few bytes per
// position instead of 104.
static const int Block = 256;

// The backward columns First + 1 .. Top of the steps First .. Top - 1 of one
// block, at Column[(j - First) * 13], with the row weights and emission
// factors of those steps.
struct Block_Columns {
  int First = 0, Top = 0;
  std::vector<float> Column;
  std::vector<double> Weights, Emissions;
  explicit Block_Columns(int steps)
      : Column((size_t)(steps + 1) * State_Count),
        Weights((size_t)steps * Row_Weight_Count),
        Emissions((size_t)steps * State_Count)
  {
  }
};

// Sets up the block that starts at step first with its top column: the kept
// column at its right end, or the end column.
static void Open_Block(Block_Columns& block, int first, int n, const float* kept, const float* end)
{
  block.First = first;
  block.Top = std::min(first + Block, n + 1);
  const float* top_column = block.Top == n + 1 ? end : kept + (size_t)(block.Top / Block) * State_Count;
  std::copy(top_column, top_column + State_Count,
            block.Column.data() + (size_t)(block.Top - first) * State_Count);
}

// Backward column j of a block from column j + 1, keeping the factors of step j.
static inline void Backward_Block_Step(const ForwardBackward& fb, Block_Columns& block, int j)
{
  double* w = block.Weights.data() + (size_t)(j - block.First) * Row_Weight_Count;
  double* e = block.Emissions.data() + (size_t)(j - block.First) * State_Count;
  Step_Factors(fb, j, w, e);
  double raw[State_Count];
  float* column = block.Column.data() + (size_t)(j - block.First) * State_Count;
  Fixed_Sum_Step_Sets[fb.Step_Set[j]].Backward(w, e, column + State_Count, raw);
  Store_Scaled(raw, column);
}

// The sums of the row weights of count steps, each formed in pass order as
// the step alone would form it. Eight steps are summed side by side, so that
// their chains of additions overlap instead of each waiting on the last.
static void Row_Sums(const StepPosteriors* rows, int count, double* sums)
{
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    double s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int q = 0; q < Rule_Count; q++) {
      const int r = Pass_Row_Order[q];
      for (int k = 0; k < 8; k++) s[k] += rows[j + k].Row[r];
    }
    for (int k = 0; k < 8; k++) sums[j + k] = s[k];
  }
  for (; j < count; j++) {
    double s = 0;
    for (int q = 0; q < Rule_Count; q++) s += rows[j].Row[Pass_Row_Order[q]];
    sums[j] = s;
  }
}

static void Run_Sweeps(ForwardBackward& fb, const unsigned char* path, const RunParameters& par, float* insertion,
                       float* deletion)
{
  const int n = fb.n;
  float begin[State_Count], end[State_Count];
  End_Columns(par, begin, end);

  // Backward pass: column n + 1 is the end column; columns j = Block, 2 Block,
  // ... (j <= n) are kept at kept[j / Block].
  Table<float> kept = Allocate_Table<float>((size_t)State_Count * (n / Block + 1));
  double weight[Row_Weight_Count], emission[State_Count];
  float b_next[State_Count], b[State_Count];
  std::copy(end, end + State_Count, b_next);
  for (int i = n; i >= 1; i--) {
    Step_Factors(fb, i, weight, emission);
    double raw[State_Count];
    Fixed_Sum_Step_Sets[fb.Step_Set[i]].Backward(weight, emission, b_next, raw);
    Store_Scaled(raw, b);
    if (i % Block == 0) std::copy(b, b + State_Count, kept.get() + (size_t)(i / Block) * State_Count);
    std::copy(b, b + State_Count, b_next);
  }

  // Forward sweep, block by block. The backward columns of the next block are
  // worked out in the same loop as the sweep through this one: the two
  // recursions do not depend on each other, so their steps overlap.
  Block_Columns here(Block), next(Block);
  Open_Block(here, 0, n, kept.get(), end);
  for (int j = here.Top - 1; j > 0; j--) Backward_Block_Step(fb, here, j);
  Step_Factors(fb, 0, here.Weights.data(), here.Emissions.data());

  float a[State_Count];
  std::copy(begin, begin + State_Count, a);
  std::vector<StepPosteriors> rows(Block);
  double sums[Block];
  for (int b0 = 0; b0 <= n; b0 += Block) {
    const int top = here.Top;
    const bool more = top <= n;
    if (more) Open_Block(next, top, n, kept.get(), end);
    int j = more ? next.Top - 1 : 0;
    for (int i = b0; i < top; i++) {
      if (j > next.First) Backward_Block_Step(fb, next, j--);
      const double* w = here.Weights.data() + (size_t)(i - b0) * Row_Weight_Count;
      const double* e = here.Emissions.data() + (size_t)(i - b0) * State_Count;
      const Fixed_Sum_Steps& steps = Fixed_Sum_Step_Sets[fb.Step_Set[i]];
      const float* b_next = here.Column.data() + (size_t)(i + 1 - b0) * State_Count;
      double* xi = rows[i - b0].Row;
      if (i < n) {
        double raw[State_Count];
        steps.Forward_Rows(w, e, a, b_next, xi, raw);
        Store_Scaled(raw, a);
      } else {
        steps.Posteriors(w, e, a, b_next, xi);
      }
    }
    // The posteriors of the block's steps, in order.
    Row_Sums(rows.data(), top - b0, sums);
    for (int i = b0; i < top; i++) {
      ExpectationRecord record = Summarise_Unscaled_Step(rows[i - b0], sums[i - b0]);
      if (par.Plots_Wanted) Plot_Posteriors(i, record, par.Plot_Mask);
      if (par.Listing_Format == 'd') Print_Expectation_Line(i, path[i], record);
      if (insertion) insertion[i] = (float)record.Value[7];
      if (deletion) deletion[i] = (float)record.Value[8];
    }
    if (!more) break;
    for (; j > next.First; j--) Backward_Block_Step(fb, next, j);
    Step_Factors(fb, next.First, next.Weights.data(), next.Emissions.data());
    std::swap(here, next);
  }
}

// The pass on the scores as arrays or as model entries (one of the two).
static void Run_Pass(const DNASeq& seq, const CodingScores* scores, const Coding_Entries* entries, const float* BF,
                     const float* BR, const unsigned char* path, const RunParameters& par, float* insertion,
                     float* deletion, const Shift_Scores* shifts)
{
  if (!par.Quiet) {
    fputs("Frameshift expectation...", stderr);
    fflush(stderr);
  }
  ForwardBackward fb;
  Set_Up(fb, seq, scores, entries, BF, BR, par);
  fb.Shifts = shifts;
  Run_Sweeps(fb, path, par, insertion, deletion);
  if (!par.Quiet) fputs("done\n", stderr);
}

void Run_Forward_Backward(const DNASeq& seq, const CodingScores& scores, const float* BF, const float* BR,
                          const unsigned char* path, const RunParameters& par, float* insertion,
                          float* deletion, const Shift_Scores* shifts)
{
  Run_Pass(seq, &scores, nullptr, BF, BR, path, par, insertion, deletion, shifts);
}

void Run_Forward_Backward(const DNASeq& seq, const Coding_Entries& entries, const float* BF, const float* BR,
                          const unsigned char* path, const RunParameters& par, float* insertion,
                          float* deletion, const Shift_Scores* shifts)
{
  Run_Pass(seq, nullptr, &entries, BF, BR, path, par, insertion, deletion, shifts);
}
