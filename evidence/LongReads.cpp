#include "evidence/LongReads.h"

#include <algorithm>
#include <cmath>

namespace {

// The starting model: in long-read assemblies 89-100 % of the single-base
// errors are missing bases, and 81-98 % lie in runs of three or more equal
// bases, which hold about one base in seven of a genome. The bonuses are log
// odds against a shift spread evenly over kinds and places: a missing base
// 0.9 / 0.5, an extra base 0.1 / 0.5; a run of 1 or 2 bases 0.15 times as
// likely as the average place, 3 bases 3 times, 4 bases 6 times, 5 or more 10
// times. These are runs of the true sequence: the assembly shows a run one
// base shorter where a base is missing and one longer where one is extra.

bool Is_Base(char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// Length of the run of equal bases that holds each position (1 for a letter that is no base).
void Run_Lengths(const std::string& letters, std::vector<int>& run)
{
  const int n = (int)letters.size();
  run.assign(n, 1);
  for (int a = 0; a < n;) {
    int b = a + 1;
    const char c = Upper(letters[a]);
    if (Is_Base(c))
      while (b < n && Upper(letters[b]) == c) b++;
    for (int p = a; p < b; p++) run[p] = b - a;
    a = b;
  }
}

// The run at one position, looked up without the whole record's runs.
int Run_At(const std::string& letters, int i)
{
  const int n = (int)letters.size();
  if (i < 0 || i >= n || !Is_Base(Upper(letters[i]))) return i >= 0 && i < n ? 1 : 0;
  const char c = Upper(letters[i]);
  int a = i, b = i;
  while (a > 0 && Upper(letters[a - 1]) == c) a--;
  while (b + 1 < n && Upper(letters[b + 1]) == c) b++;
  return b - a + 1;
}

// True runs of an extra base in an assembly run of `run`, and of a missing
// base beside a run of `run`.
int Insertion_True_Run(int run) { return run - 1; }
int Deletion_True_Run(int run) { return run + 1; }

}  // namespace

int Run_Class(int true_run) { return true_run <= 2 ? 0 : std::min(true_run, 5) - 2; }

double Long_Read_Insertion_Bonus(int run, const Long_Read_Errors& errors)
{
  return std::log((1 - errors.Deletion_Share) / 0.5 * errors.Enrichment[Run_Class(Insertion_True_Run(run))]) +
         errors.Rate_Shift;
}

double Long_Read_Deletion_Bonus(int run, const Long_Read_Errors& errors)
{
  return std::log(errors.Deletion_Share / 0.5 * errors.Enrichment[Run_Class(Deletion_True_Run(run))]) +
         errors.Rate_Shift;
}

void Long_Read_Shift_Scores(const std::string& letters, double shift_score, std::vector<float>& insertion,
                            std::vector<float>& deletion, const Long_Read_Errors& errors)
{
  const int n = (int)letters.size();
  std::vector<int> run;
  Run_Lengths(letters, run);
  double ins[8], del[8];
  for (int r = 1; r < 8; r++) {
    ins[r] = shift_score + Long_Read_Insertion_Bonus(r, errors);
    del[r] = shift_score + Long_Read_Deletion_Bonus(r, errors);
  }
  insertion.assign((size_t)n + 1, (float)shift_score);
  deletion.assign((size_t)n + 1, (float)shift_score);
  for (int i = 0; i < n; i++) {
    const int here = std::min(run[i], 7), gap = std::min(std::max(run[i], i + 1 < n ? run[i + 1] : 0), 7);
    insertion[i] = (float)ins[here];
    deletion[i] = (float)del[gap];
  }
}

void Count_Error_Places(const std::string& letters, Error_Census& census)
{
  const int n = (int)letters.size();
  std::vector<int> run;
  Run_Lengths(letters, run);
  for (int i = 0; i < n; i++) {
    census.Insertion_Places[Run_Class(Insertion_True_Run(run[i]))] += 1;
    if (i + 1 < n) census.Deletion_Places[Run_Class(Deletion_True_Run(std::max(run[i], run[i + 1])))] += 1;
  }
  census.Bases += n;
}

void Count_Error_Call(const std::string& letters, int position, bool insertion, Error_Census& census)
{
  if (insertion) {
    census.Insertions[Run_Class(Insertion_True_Run(Run_At(letters, position)))] += 1;
  } else {
    const int run = std::max(Run_At(letters, position), Run_At(letters, position + 1));
    census.Deletions[Run_Class(Deletion_True_Run(run))] += 1;
  }
}

Long_Read_Errors Estimate_Long_Read_Errors(const Error_Census& census, const Long_Read_Errors& prior,
                                           const Error_Estimate_Bounds& bounds)
{
  double insertions = 0, deletions = 0, ins_places = 0, del_places = 0;
  for (int c = 0; c < Run_Classes; c++) {
    insertions += census.Insertions[c];
    deletions += census.Deletions[c];
    ins_places += census.Insertion_Places[c];
    del_places += census.Deletion_Places[c];
  }
  const double calls = insertions + deletions, k = bounds.Prior_Calls;
  Long_Read_Errors e;
  e.Deletion_Share = std::min(bounds.Max_Deletion_Share, std::max(bounds.Min_Deletion_Share,
                                                                  (deletions + k * prior.Deletion_Share) / (calls + k)));
  // Share of the places in each run class, weighted by the kinds' shares;
  // the prior's share of the calls in each class follows from its enrichment.
  double place[Run_Classes], prior_calls[Run_Classes], prior_mean = 0;
  for (int c = 0; c < Run_Classes; c++) {
    place[c] = (1 - e.Deletion_Share) * (ins_places > 0 ? census.Insertion_Places[c] / ins_places : 0.25) +
               e.Deletion_Share * (del_places > 0 ? census.Deletion_Places[c] / del_places : 0.25);
    prior_calls[c] = prior.Enrichment[c] * place[c];
    prior_mean += prior_calls[c];
  }
  // Enrichment is the share of the calls over the share of the places,
  // scaled to the prior's mean so that the overall level stays with Rate_Shift.
  for (int c = 0; c < Run_Classes; c++) {
    const double observed = census.Insertions[c] + census.Deletions[c];
    const double share = (observed + k * prior_calls[c] / prior_mean) / (calls + k);
    const double enrichment = place[c] > 0 ? share / place[c] * prior_mean : prior.Enrichment[c];
    e.Enrichment[c] = std::min(bounds.Max_Enrichment, std::max(bounds.Min_Enrichment, enrichment));
  }
  const double per_mb = census.Bases > 0 ? calls / (census.Bases / 1e6) : 0;
  const double shift = per_mb > 0 ? std::log(per_mb / bounds.Reference_Rate) : bounds.Min_Rate_Shift;
  e.Rate_Shift = prior.Rate_Shift + std::min(bounds.Max_Rate_Shift, std::max(bounds.Min_Rate_Shift, shift));
  return e;
}
