// An independent, open-coded statement of the parse model's candidate lists,
// one branch per state group and row, for checking the table-driven code by
// enumerating walks on tiny sequences.
#pragma once
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/RunParameters.h"
#include "model/CodingScores.h"
#include "sequence/DNASeq.h"

namespace reference {

const double Minus_Inf = -INFINITY;

// The signals of one step, as the candidate lists see them.
struct Step {
  // Codon phases counted from the left end and from the right end; a frame may start or stop only
  // at its own phase.
  int Phi, Rho;
  double SF, SR, AF, AR;
  double BF, BR;
  double G, F;
};

struct Row {
  bool Possible;
  int Source;
  bool Previous_Column;  // in the optimal parse
  // Not simply the log of Weight: insertions and staying intergenic are weighted differently in
  // the two algorithms.
  double Log_Weight;     // optimal parse
  double Weight;         // forward-backward
  int Code;
};

inline int Row_Count(int state) { return state < 6 ? 5 : state < 12 ? 4 : 7; }

// Position of (state, row) among the 61 rows, numbered state by state.
inline int Row_Number(int state, int row)
{
  // Counts from 0: state 7, row 2 is 30 + 4 + 1 = 35, and the last, state 12, row 7, is 60.
  return (state < 6 ? 5 * state : state < 12 ? 30 + 4 * (state - 6) : 54) + row - 1;
}

// Zero and negative values give -infinity, so 1 - BF stays usable when a start value exceeds 1.
inline double Log(double x) { return x > 0 ? std::log(x) : Minus_Inf; }

inline Row Candidate(const Step& st, int state, int row)
{
  const double L = std::log(0.25);
  // The defaults are a free move, log weight 0 and weight 1; rows that stay in a state mostly set
  // just the source and whether it is possible.
  Row c{true, -1, false, 0, 1, 0};
  int flag = 0;
  // The optimal parse reads column i - 1 and pays ln 0.25 on top of F. Forward-backward reads the
  // same column as for other rows and pays only F.
  auto insertion = [&](int source) {
    c.Source = source, c.Previous_Column = true, c.Log_Weight = st.F + L, c.Weight = std::exp(st.F), flag = 0x80;
  };
  auto deletion = [&](int source) {
    c.Source = source, c.Log_Weight = st.F, c.Weight = std::exp(st.F), flag = 0x40;
  };
  auto gene_penalty = [&](int source, bool possible) {
    c.Source = source, c.Possible = possible, c.Log_Weight = -st.G, c.Weight = std::exp(-st.G);
  };
  auto start = [&](int source, bool possible, double value) {
    c.Source = source, c.Possible = possible, c.Log_Weight = Log(value), c.Weight = value;
  };
  if (state <= 2) {
    int f = state;
    switch (row) {
      case 1: c.Source = f, c.Possible = !(st.Phi == f && st.SF == 1); break;
      case 2: start(12, st.Phi == f, st.BF); break;
      case 3: insertion((f + 2) % 3); break;
      case 4: deletion((f + 1) % 3); break;
      // One gene of an overlap stops and f goes on: for f = 0 and Phi = 1 the source is state 8,
      // frames +1 and +2, and +2 is the one that stops.
      case 5: gene_penalty(9 - f - st.Phi, st.Phi != f && st.SF != 0); break;
    }
  } else if (state <= 5) {
    // Reverse genes are met stop first, so entering from intergenic costs the gene penalty, and
    // leaving a gene takes the start value. The frameshift sources turn the other way round too.
    int r = state - 3;
    switch (row) {
      case 1: c.Source = state, c.Possible = !(st.Rho == r && st.SR == 1); break;
      case 2: gene_penalty(12, st.Rho == r && st.SR != 0); break;
      case 3: insertion(3 + (r + 1) % 3); break;
      case 4: deletion(3 + (r + 2) % 3); break;
      case 5: start(12 - r - st.Rho, st.Rho != r, st.BR); break;
    }
  } else if (state <= 8) {
    // k is the frame the overlap lacks. In row 2 the gene at Phi joins the remaining one: k = 0
    // and Phi = 1 come from state 2.
    int k = state - 6;
    switch (row) {
      case 1: c.Source = state, c.Possible = !(st.Phi != k && st.SF == 1); break;
      case 2: start(3 - k - st.Phi, st.Phi != k, st.BF); break;
      case 3: insertion(6 + (k + 2) % 3); break;
      case 4: deletion(6 + (k + 1) % 3); break;
    }
  } else if (state <= 11) {
    int k = state - 9;
    switch (row) {
      case 1: c.Source = state, c.Possible = !(st.Rho != k && st.SR == 1); break;
      case 2: gene_penalty(6 - k - st.Rho, st.Rho != k && st.SR != 0); break;
      case 3: insertion(9 + (k + 1) % 3); break;
      case 4: deletion(9 + (k + 2) % 3); break;
    }
  } else if (row <= 3) {
    gene_penalty(row - 1, st.Phi == row - 1 && st.SF != 0);
  } else if (row <= 6) {
    start(3 + row - 4, st.Rho == row - 4, st.BR);
  } else {
    c.Source = 12;
    // Only a certain start codon charges for not starting, and only in the optimal parse; Weight
    // stays 1.
    if (st.AF == 1) c.Log_Weight += Log(1 - st.BF);
    if (st.AR == 1) c.Log_Weight += Log(1 - st.BR);
  }
  // Source is kept, because the code of an impossible first row is still compared.
  if (!c.Possible) c.Log_Weight = Minus_Inf, c.Weight = 0;
  c.Code = c.Source + flag;
  return c;
}

// The inputs of a parse.
struct Inputs {
  DNASeq Seq;
  CodingScores Scores;
  // Both need N + 1 values, one for each step 0 to N.
  std::vector<float> BF, BR;
  RunParameters Par;
  int N() const { return Seq.Length; }
};

inline Step Step_At(const Inputs& in, int i)
{
  int n = in.N();
  bool tga = in.Par.TGA_Is_Sense, atg = in.Par.Simple_Starts;
  // With n = 5 and i = 3, Phi is 0 and Rho is 2.
  return Step{i % 3,
              (n - i) % 3,
              in.Seq.Stop_Probability(i, +1, tga),
              in.Seq.Stop_Probability(i - 1, -1, tga),
              in.Seq.Start_Probability(i - 3, +1, atg),
              in.Seq.Start_Probability(i + 2, -1, atg),
              in.BF[i],
              in.BR[i],
              in.Par.Gene_Penalty,
              in.Par.FS_Penalty};
}

inline double Emission(const Inputs& in, int i, int state)
{
  // Must come before the scores are read: Random_Inputs fills only positions 0 to N - 1.
  if (i == in.N()) return 0;
  auto c = [&](int k) { return (double)in.Scores.C[k][i]; };
  auto mix = [&](double a, double b) {
    double o = in.Par.Overlap_Factor;
    return (1 - o) * std::min(a, b) + o * std::max(a, b);
  };
  if (state < 6) return c(state);
  // Mixes the two frames the state does have: state 6 takes scores 1 and 2, state 7 takes 2 and 0.
  if (state < 9) return mix(c((state - 6 + 1) % 3), c((state - 6 + 2) % 3));
  if (state < 12) return mix(c(3 + (state - 9 + 1) % 3), c(3 + (state - 9 + 2) % 3));
  return c(6);
}

inline double End_Weight(const Inputs& in, int state)
{
  // Half the log prior, since walks add this weight at both ends.
  if (state < 6) return 0.5 * std::log(in.Par.Prior_Coding / 6.0);
  if (state < 12) return in.Par.Simple_Starts ? Minus_Inf : 0.5 * Log(in.Par.Prior_Overlap / 6.0);
  return 0.5 * std::log((double)in.Par.Prior_Intergenic);
}

// A random tiny case: letters mostly unambiguous with some ambiguity codes,
// scores in [-3, 0], start values with zeros.
inline Inputs Random_Inputs(std::mt19937& rng, int n, const std::string& letters = "")
{
  Inputs in;
  // Letters longer than n are not cut, so callers must shorten them to keep the sequence and
  // arrays in step.
  std::string seq = letters;
  const char alphabet[] = "acgtacgtacgttaatgannry";
  // sizeof counts the closing null character, hence minus 2 for the last letter's index.
  std::uniform_int_distribution<int> pick(0, (int)sizeof(alphabet) - 2);
  while ((int)seq.size() < n) seq += alphabet[pick(rng)];
  in.Seq = DNASeq::From_Letters(seq.c_str());
  std::uniform_real_distribution<double> score(-3, 0), unit(0, 1);
  in.Scores.Allocate(n);
  for (auto& c : in.Scores.C)
    for (int i = 0; i < n; i++) c[i] = (float)score(rng);
  in.BF.assign(n + 1, 0);
  in.BR.assign(n + 1, 0);
  for (int i = 0; i <= n; i++) {
    if (unit(rng) < 0.7) in.BF[i] = (float)unit(rng);
    if (unit(rng) < 0.7) in.BR[i] = (float)unit(rng);
  }
  // The signs differ because the gene penalty is subtracted and the frameshift penalty is added:
  // 0.5 to 2.5 against -0.5 to -2.5.
  in.Par.Gene_Penalty = 0.5 + 2 * unit(rng);
  in.Par.FS_Penalty = -0.5 - 2 * unit(rng);
  in.Par.Overlap_Factor = 0.3;
  return in;
}

}  // namespace reference
