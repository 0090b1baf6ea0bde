#include "signals/StartScores.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/Fatal.h"
#include "signals/Energy.h"

namespace {

const int Max_RBS_Letters = 11;
const int Window_Length = Start_Window_Length;
const int Window_Reach = Start_Window_Reach;
const double RT = RT_37;
// Free energy 4.0 kcal/mol in units of RT, for codons without a full window.
const double Default_Energy_RT = 6.865774116031583;

// The 3' end of the 16S rRNA written 3' to 5', facing the messenger 5' to 3'.
char RBS_Pattern[Max_RBS_Letters + 1] = "attcctcca";

// Probability that a gene starts at a codon of start-codon probability P and
// first-base weight w whose RBS binds with energy x (in RT).
float Start_Score(double P, double w, double x, double start_scale, double rbs_constant)
{
  double b = w * start_scale / (1 + rbs_constant * exp(x));
  return (float)(std::max(exp(-50.0), b) * P);
}

}  // namespace

void Set_RBS_Pattern(const char* pattern)
{
  ZK_CHECK(strlen(pattern) <= (size_t)Max_RBS_Letters, "StartScores", "Set_RBS_Pattern");
  strcpy(RBS_Pattern, pattern);
}

const char* Current_RBS_Pattern() { return RBS_Pattern; }

namespace {

// Start codons waiting for the energies of their windows, which are worked
// out several at a time.
const int Batch = 16;
struct PendingStarts {
  int Count = 0;
  float* Out[Batch];
  double P[Batch], W[Batch];
  char Window[Batch][Window_Length + 1];
};

void Score_Pending(PendingStarts& q, double start_scale, double rbs_constant);

// The start codon whose first base is at p on the given strand: scored at once
// without a full upstream window, else queued with its window (the 14 bases
// that end 3 before the codon, read 5' to 3' on the codon's strand).
void Queue_Start(PendingStarts& q, const DNASeq& seq, int p, int strand, double P, float* out, double start_scale,
                 double rbs_constant)
{
  double w = seq.Start_Weight(p, strand);
  int window_start = p - strand * Window_Reach;
  if (window_start < 0 || window_start >= seq.Length) {
    *out = Start_Score(P, w, Default_Energy_RT, start_scale, rbs_constant);
    return;
  }
  seq.Write_Letters(window_start, strand * Window_Length, q.Window[q.Count], true);
  q.Out[q.Count] = out;
  q.P[q.Count] = P;
  q.W[q.Count++] = w;
  if (q.Count == Batch) Score_Pending(q, start_scale, rbs_constant);
}

void Score_Pending(PendingStarts& q, double start_scale, double rbs_constant)
{
  const char* windows[Batch];
  float energy[Batch];
  for (int i = 0; i < q.Count; i++) windows[i] = q.Window[i];
  Duplex_Energies(RBS_Pattern, windows, q.Count, energy);
  for (int i = 0; i < q.Count; i++) *q.Out[i] = Start_Score(q.P[i], q.W[i], energy[i] / RT, start_scale, rbs_constant);
  q.Count = 0;
}

}  // namespace

void Locate_RBS(const DNASeq& seq, float* BF, float* BR, double start_scale, double rbs_constant)
{
  Load_Energy_Tables();
  Score_Starts(seq, BF, BR, start_scale, rbs_constant);
}

void Prepare_Start_Scoring()
{
  char window[Window_Length + 1];
  memset(window, 'a', Window_Length);
  window[Window_Length] = 0;
  Duplex_Energy(RBS_Pattern, window);
}

// Start-codon probability by the three codes of a codon, read 5' to 3' on
// its strand (index c1 << 8 | c2 << 4 | c3); most positions are no start
// and cost one lookup.
static const double* Start_Of_Codon()
{
  static const std::vector<double> table = [] {
    std::vector<double> t(4096);
    for (int k = 0; k < 4096; k++) t[k] = DNASeq::Start_Probability_Of(k >> 8, k >> 4 & 15, k & 15, false);
    return t;
  }();
  return table.data();
}

void Score_Start_Range(const DNASeq& seq, int from, int to, float* bf, float* br, double start_scale,
                       double rbs_constant)
{
  const int n = seq.Length;
  ZK_CHECK(0 <= from && from <= to && to <= n + 1, "StartScores", "Score_Start_Range");
  if (n < 3) {
    std::fill(bf, bf + (to - from), 0.0f);
    std::fill(br, br + (to - from), 0.0f);
    return;
  }
  PendingStarts q;
  const double* start_of = Start_Of_Codon();
  const uint16_t* codes = seq.Codes.get();
  const uint8_t* comp = Codes_Table.Complement;

  // BF[p] belongs to the forward codon whose first base is p - 3.
  for (int p = from; p < std::min(to, 3); p++) bf[p - from] = 0;
  if (std::max(from, 3) < to) {
    int i = std::max(from, 3) - 3;
    int codon = (codes[i] & 15) << 4 | (codes[i + 1] & 15);
    for (; i + 3 < to; i++) {
      codon = (codon << 4 & 0xFF0) | (codes[i + 2] & 15);
      const double P = start_of[codon];
      if (P == 0) bf[i + 3 - from] = 0;
      else Queue_Start(q, seq, i, +1, P, &bf[i + 3 - from], start_scale, rbs_constant);
    }
    Score_Pending(q, start_scale, rbs_constant);
  }

  // BR[p] belongs to the reverse codon whose first base is p + 2, none from n - 2 on.
  for (int p = std::max(from, n - 2); p < to; p++) br[p - from] = 0;
  if (from < std::min(to, n - 2)) {
    int i = std::min(to, n - 2) + 1;  // the first base of the last entry's codon
    int codon = comp[codes[i] & 15] << 4 | comp[codes[i - 1] & 15];
    for (; i - 2 >= from; i--) {
      codon = (codon << 4 & 0xFF0) | comp[codes[i - 2] & 15];
      const double P = start_of[codon];
      if (P == 0) br[i - 2 - from] = 0;
      else Queue_Start(q, seq, i, -1, P, &br[i - 2 - from], start_scale, rbs_constant);
    }
    Score_Pending(q, start_scale, rbs_constant);
  }
}

void Score_Starts(const DNASeq& seq, float* BF, float* BR, double start_scale, double rbs_constant)
{
  Score_Start_Range(seq, 0, seq.Length + 1, BF, BR, start_scale, rbs_constant);
}

void Simple_Start_Scores(const DNASeq& seq, float* BF, float* BR, double weight)
{
  const int n = seq.Length;
  if (n < 3) {
    std::fill(BF, BF + n + 1, 0.0f);
    std::fill(BR, BR + n + 1, 0.0f);
    return;
  }
  for (int i = 0; i + 2 < n; i++) BF[i + 3] = (float)(weight * seq.Start_Probability(i, +1, true));
  BF[0] = BF[1] = BF[2] = 0;
  for (int i = n - 1; i >= 2; i--) BR[i - 2] = (float)(weight * seq.Start_Probability(i, -1, true));
  BR[n - 2] = BR[n - 1] = BR[n] = 0;
}
