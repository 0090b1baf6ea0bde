#include "evidence/LongReads.h"

#include <algorithm>
#include <cmath>

namespace {

// Long-read assemblies: 89-100 % of the single-base errors are missing bases,
// and 81-98 % lie in runs of three or more equal bases, which hold about one
// base in seven of a genome. The scores below are log odds against a shift
// spread evenly over kinds and positions: a missing base 0.9 / 0.5, an extra
// base 0.1 / 0.5; a run of 1 or 2 bases 0.15 times as likely as the average
// place, 3 bases 3 times, 4 bases 6 times, 5 or more 10 times. These are runs
// of the true sequence: the assembly shows a run one base shorter where a
// base is missing and one longer where one is extra.
const double Deletion_Share = 0.9;
double Run_Enrichment(int run) { return run <= 2 ? 0.15 : run == 3 ? 3 : run == 4 ? 6 : 10; }

bool Is_Base(char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

}  // namespace

double Long_Read_Insertion_Bonus(int run) { return std::log((1 - Deletion_Share) / 0.5 * Run_Enrichment(run - 1)); }
double Long_Read_Deletion_Bonus(int run) { return std::log(Deletion_Share / 0.5 * Run_Enrichment(run + 1)); }

void Long_Read_Shift_Scores(const std::string& letters, double shift_score, std::vector<float>& insertion,
                            std::vector<float>& deletion)
{
  const int n = (int)letters.size();
  // Length of the run of equal bases that holds each position (1 for a letter that is no base).
  std::vector<int> run(n, 1);
  for (int a = 0; a < n;) {
    int b = a + 1;
    const char c = Upper(letters[a]);
    if (Is_Base(c))
      while (b < n && Upper(letters[b]) == c) b++;
    for (int p = a; p < b; p++) run[p] = b - a;
    a = b;
  }
  double ins[8], del[8];
  for (int r = 1; r < 8; r++) {
    ins[r] = shift_score + Long_Read_Insertion_Bonus(r);
    del[r] = shift_score + Long_Read_Deletion_Bonus(r);
  }
  insertion.assign((size_t)n + 1, (float)shift_score);
  deletion.assign((size_t)n + 1, (float)shift_score);
  for (int i = 0; i < n; i++) {
    const int here = std::min(run[i], 7), gap = std::min(std::max(run[i], i + 1 < n ? run[i + 1] : 0), 7);
    insertion[i] = (float)ins[here];
    deletion[i] = (float)del[gap];
  }
}
