// The optimal parse: one left-to-right pass over three rotating score columns
// with a back-pointer byte per state and position, then the backtrace.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "parse/ParseModel.h"

static const double Log_Quarter = std::log(0.25);  // one base that belongs to no codon

// Subtracts the column maximum from every state and adds it to the running
// total. A column in which every state is impossible is left as it is: there
// is nothing to subtract.
static void Normalise_Column(float col[State_Count], double& running_total)
{
  float best = col[0];
  for (int s = 1; s < State_Count; s++)
    if (col[s] > best) best = col[s];
  if (!std::isfinite(best)) return;
  for (int s = 0; s < State_Count; s++) col[s] -= best;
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

std::vector<unsigned char> Find_Optimal_Parse(const DNASeq& seq, const CodingScores& scores, const float* BF,
                                              const float* BR, const RunParameters& par, double* total)
{
  const int n = seq.Length;
  ZK_CHECK(n > 0, "Viterbi", "Find_Optimal_Parse");
  std::vector<Step_Rules> sets(Rule_Set_Count);
  Compile_Step_Rules(sets.data());

  // Back-pointers: entry j of state s at back[j * 13 + s]; entry 0 is never read.
  Table<unsigned char> back = Allocate_Table<unsigned char>((size_t)State_Count * (n + 2));
  memset(back.get(), 0xFF, State_Count);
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

  double weight[Row_Weight_Count];
  weight[Weight_Go_On] = 0;
  weight[Weight_Gene_Penalty] = -par.Gene_Penalty;
  weight[Weight_Insertion] = par.FS_Penalty + Log_Quarter;
  weight[Weight_Deletion] = par.FS_Penalty;

  double running_total = 0;
  for (int i = 0; i <= n; i++) {
    float* cur = col[i % 3];
    const float* prev = col[(i + 2) % 3];
    float* next = col[(i + 1) % 3];
    Normalise_Column(cur, running_total);

    const Step_Rules& set = sets[Step_Rule_Set(seq, i, n, par.TGA_Is_Sense)];
    weight[Weight_Forward_Start] = Log_Weight(BF[i]);
    weight[Weight_Reverse_Start] = Log_Weight(BR[i]);
    weight[Weight_Stay_Intergenic] = Stay_Intergenic_Score(seq, i, BF[i], BR[i], par.Simple_Starts);

    double emission[State_Count];
    Emission_Scores(scores, i, n, par.Overlap_Factor, emission);
    Parse_Step(set, weight, emission, cur, prev, next, back.get() + (size_t)(i + 1) * State_Count);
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

  unsigned s = state;
  for (int p = n + 1; p >= 1; p--) {
    path[p - 1] = s;
    s = back[(size_t)p * State_Count + (s & 0x0F)];
  }

  if (!par.Quiet) {
    fputs("done\n", stderr);
    fprintf(stderr, "Optimal path length = %#f (%.2f)\n", t, t / n - Log_Quarter);
  }
  *total = t;
  return path;
}
