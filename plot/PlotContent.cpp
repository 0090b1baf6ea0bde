// What is drawn on the plot pages: GC curves, posterior and expectation
// curves, the optimal parse, the coding curves, stop codons and starts.
// Rows: +1 +2 +3 forward frames, -1 -2 -3 reverse frames, 0 intergenic.
#include <cmath>

#include "parse/Parse.h"
#include "plot/Plot.h"

namespace {

// Mask bits selecting the layers.
enum {
  Layer_Parse = 1,
  Layer_Coding = 2,
  Layer_Stops = 4,
  Layer_Starts = 8,
  Layer_Expectation = 16,
  Layer_Posteriors = 32,
  Layer_GC = 64,
  Layer_GC3 = 128
};

// Previous values of the curves drawn position by position; a first value
// below 0 marks an empty store.
double Previous_Posteriors[9] = {-1};
double Previous_Coding[7] = {-1};

// Row of each of the seven values of a frame-ordered record (+1 +2 +3 -1 -2 -3 IG).
const int Value_Row[7] = {1, 2, 3, -1, -2, -3, 0};

}  // namespace

void Reset_Plot_Stores()
{
  Previous_Posteriors[0] = -1;
  Previous_Coding[0] = -1;
}

void Plot_GC(const DNASeq& seq, int window, int mask)
{
  if (!(mask & (Layer_GC | Layer_GC3))) return;
  const int n = seq.Length;
  const int h = window / 2;

  // GC share of each nucleotide code: the G and C readings among all readings.
  double share[16];
  for (int c = 0; c < 16; c++) {
    int count = Codes_Table.Base_Count[c];
    int gc = ((c & Codes_Table.Bit_G) ? 1 : 0) + ((c & Codes_Table.Bit_C) ? 1 : 0);
    share[c] = count ? (double)gc / count : 0;
  }

  // Third-codon-position class of each row, indexed by row + 3; for the
  // reverse rows (n - 2) mod 3 and (n - 1) mod 3, kept non-negative.
  const int row_class[7] = {(n + 1) % 3, (n + 2) % 3, n % 3, 0, 2, 0, 1};

  double sum[3] = {0, 0, 0};
  for (int p = 0; p < h && p < n; p++) sum[p % 3] += share[seq(p, 0)];
  int d = h;

  for (int s = 0; s < n; s++) {
    const double prev[3] = {sum[0], sum[1], sum[2]};
    const int prev_d = d;
    if (s - h >= 0) sum[(s - h) % 3] -= share[seq(s - h, 0)], d--;
    if (s + h < n) sum[(s + h) % 3] += share[seq(s + h, 0)], d++;
    const int q = s > 0 ? s - 1 : 0;
    if (mask & Layer_GC)
      Plot_Segment(q, s, 0, 0, 2 * (prev[0] + prev[1] + prev[2]) / prev_d - 0.5,
                   2 * (sum[0] + sum[1] + sum[2]) / d - 0.5, Colour_Pale_Green);
    if (mask & Layer_GC3)
      for (int row = -3; row <= 3; row++) {
        if (row == 0) continue;
        const int c = row_class[row + 3];
        Plot_Segment(q, s, row, row, 3 * prev[c] / prev_d, 3 * sum[c] / d, Colour_Pale_Green);
      }
  }
}

void Plot_Posteriors(int i, const ExpectationRecord& record, int mask)
{
  const double* E = record.Value;
  double* prev = Previous_Posteriors;
  int q = i - 1;
  if (prev[0] < 0) {
    for (int k = 0; k < 9; k++) prev[k] = E[k];
    q = i;
  }
  if (mask & Layer_Expectation) {
    Plot_Segment(q, i, 0, 0, 5 * prev[7] + 0.5, 5 * E[7] + 0.5, Colour_Magenta);
    Plot_Segment(q, i, 0, 0, -5 * prev[8] + 0.5, -5 * E[8] + 0.5, Colour_Magenta);
  }
  if (mask & Layer_Posteriors)
    for (int k = 0; k < 7; k++)
      Plot_Segment(q, i, Value_Row[k], Value_Row[k], prev[k], E[k], Colour_Grey_Posterior);
  for (int k = 0; k < 9; k++) prev[k] = E[k];
}

void Plot_Parse(const unsigned char* path, int n)
{
  // Which rows each of the sixteen low-nibble values occupies, indexed by row + 3.
  bool in_row[16][7];
  for (int state = 0; state < 16; state++)
    for (int j = -3; j <= 3; j++) in_row[state][j + 3] = Is_In_Frame(state, j);

  for (int i = 0; i < n; i++) {
    const bool* rows = in_row[path[i] & 15];
    for (int j = -3; j <= 3; j++)
      if (rows[j + 3]) Plot_Tick(i, j, 0.5, 2, Colour_Red);
  }

  // A frame change joins the row left and the row entered with a vertical line.
  int a = 0;
  for (int i = 1; i < n; i++) {
    const bool* now = in_row[path[i] & 15];
    const bool* before = in_row[path[i - 1] & 15];
    int c = 0;
    for (int j = -3; j <= 3; j++)
      if (j != 0 && now[j + 3] != before[j + 3]) c++;
    for (int j = -3; j <= 3; j++) {
      if (!now[j + 3]) continue;
      if (a != 0 && j != 0 && j != a && c > 1)
        Plot_Segment(i, i, a < j ? a : j, a < j ? j : a, 0.48, 0.52, Colour_Red);
      a = j;
    }
  }
}

void Plot_Coding_Curves(const CodingScores& scores, int n, int window, int mode)
{
  WindowSums sums;
  Window_Sums_Start(sums, scores, n, window);
  double* prev = Previous_Coding;
  for (int s = 0; s < n; s++) {
    Window_Sums_Advance(sums, scores, s);
    double v[7];
    for (int k = 0; k < 7; k++) v[k] = sums.Sum[k];
    Normalize_Scores(v, mode);
    if (prev[0] < 0)
      for (int k = 0; k < 7; k++) prev[k] = v[k];
    const int q = s > 0 ? s - 1 : 0;
    for (int k = 0; k < 7; k++) Plot_Segment(q, s, Value_Row[k], Value_Row[k], prev[k], v[k], Colour_Black);
    for (int k = 0; k < 7; k++) prev[k] = v[k];
  }
}

void Plot_Signals(const DNASeq& seq, const float* BF, const float* BR, double scale, int mask, bool tga_is_sense)
{
  const int n = seq.Length;
  // Without a usable scale the heights carry no information: every possible
  // start is then shown as a full-height bar.
  const bool scaled = scale > 0 && std::isfinite(scale);
  for (int i = 0; i < n; i++) {
    const int forward_row = i % 3 + 1;
    const int reverse_row = -((n - i - 1) % 3 + 1);
    if (mask & Layer_Stops) {
      double s = seq.Stop_Probability(i, +1, tga_is_sense);
      if (s >= 0.99) Plot_Bar(i, forward_row, 0.1, 0.2, Colour_Red);
      else if (s != 0) Plot_Bar(i, forward_row, 0.1, 0.2, Colour_Grey_Stop);
      s = seq.Stop_Probability(i, -1, tga_is_sense);
      if (s >= 0.99) Plot_Bar(i, reverse_row, 0.1, 0.2, Colour_Red);
      else if (s != 0) Plot_Bar(i, reverse_row, 0.1, 0.2, Colour_Grey_Stop);
    }
    if (mask & Layer_Starts) {
      if (BF[i] > 0) Plot_Bar(i, forward_row, 0.5, scaled ? pow(BF[i] / scale, 0.2) : 1.0, Colour_Blue);
      if (BR[i + 1] > 0)
        Plot_Bar(i, reverse_row, 0.5, scaled ? pow(BR[i + 1] / scale, 0.2) : 1.0, Colour_Blue);
    }
  }
}
