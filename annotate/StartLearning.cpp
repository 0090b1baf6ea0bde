/*
 * Turns genes into training examples for the start signal, and shifts gene starts by start
 * probabilities already computed. Both work in strand positions, counted from the 5' end of the
 * strand being read, so one loop serves both strands and only the final coordinates are mapped
 * back. For learning, each sampled gene yields a group of candidates with its own start marked as
 * chosen; the groups, with contexts drawn from the whole genome as background, go to the fit.
 */
#include "annotate/StartLearning.h"

#include <algorithm>

#include "signals/StartScores.h"

namespace {

// Digit of strand position k: the record itself, or its reverse complement.
inline uint8_t Sense_Digit(const std::vector<uint8_t>& d, bool reverse, int k)
{
  // Digits 0 to 3 are a, c, g, t, so 3 - b is the complement; higher digits have none and pass
  // unchanged. The index is not checked: callers keep k within the record.
  if (!reverse) return d[k];
  const uint8_t b = d[d.size() - 1 - k];
  return b <= 3 ? (uint8_t)(3 - b) : b;
}

// 0 ATG, 1 GTG, 2 TTG, -1 for any other codon at strand position k.
int Start_Codon_At(const std::vector<uint8_t>& d, bool reverse, int k)
{
  if (Sense_Digit(d, reverse, k + 1) != 3 || Sense_Digit(d, reverse, k + 2) != 2) return -1;
  switch (Sense_Digit(d, reverse, k)) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return -1;
  }
}

Start_Candidate Candidate_At(const std::vector<uint8_t>& d, bool reverse, int k, int codon, bool chosen, int group)
{
  Start_Candidate c{group, codon, std::string(), chosen, std::string()};
  // Too near the strand's 5' end for a full window, the candidate keeps an empty Window but still
  // gets its Context.
  if (k - Start_Window_Reach >= 0) {
    c.Window.resize(Start_Window_Length);
    for (int j = 0; j < Start_Window_Length; j++)
      c.Window[j] = "acgtn"[std::min<int>(4, Sense_Digit(d, reverse, k - Start_Window_Reach + j))];
  }
  // The letters around the codon, n off the record.
  const int n = (int)d.size();
  c.Context.resize(Context_Length);
  for (int j = 0; j < Context_Length; j++) {
    // Skips the codon itself: j = Context_Before - 1 is the base just before it, j =
    // Context_Before the base at k + 3.
    const int at = j < Context_Before ? k - Context_Before + j : k + 3 + j - Context_Before;
    c.Context[j] = at < 0 || at >= n ? 'n' : "acgtn"[std::min<int>(4, Sense_Digit(d, reverse, at))];
  }
  return c;
}

}  // namespace

void Collect_Start_Candidates(const std::vector<Genome_Record>& records, const std::vector<Gene>& genes,
                              bool tga_is_sense, int max_genes, int reach, std::vector<Start_Candidate>& out)
{
  out.clear();
  if (genes.empty()) return;
  // Rounded up so the sample never exceeds max_genes: 2500 genes with a limit of 1000 give stride
  // 3 and 834 genes.
  const size_t stride = std::max<size_t>(1, (genes.size() + max_genes - 1) / max_genes);
  for (size_t g = 0; g < genes.size(); g += stride) {
    const Gene& gene = genes[g];
    const std::vector<uint8_t>& d = records[gene.Record].Digits;
    const int n = (int)d.size();
    // A reverse gene starts at its Right end: with n 1000 and Right 899 the start codon is at
    // strand position 100.
    const int start = gene.Reverse ? n - 1 - gene.Right : gene.Left;
    const int codon = Start_Codon_At(d, gene.Reverse, start);
    // A gene that does not begin with ATG, GTG or TTG is dropped whole, since its group would have
    // no chosen start.
    if (codon < 0) continue;
    const int group = (int)g;
    out.push_back(Candidate_At(d, gene.Reverse, start, codon, true, group));
    for (int k = start - 3; k >= 0 && start - k <= reach; k -= 3) {
      uint8_t c[3] = {Sense_Digit(d, gene.Reverse, k), Sense_Digit(d, gene.Reverse, k + 1),
                      Sense_Digit(d, gene.Reverse, k + 2)};
      if (Is_Stop_Codon(c, tga_is_sense)) break;
      const int other = Start_Codon_At(d, gene.Reverse, k);
      if (other >= 0) out.push_back(Candidate_At(d, gene.Reverse, k, other, false, group));
    }
    // Start codons inside the gene, short of its last 60 codons.
    const int stop = gene.Right - gene.Left + start - 2;
    // stop is the first base of the gene's last codon. For 300 bases from start 100 it is 397, so
    // the last codon tried is at 217, even when reach would allow more.
    for (int k = start + 3; k <= start + reach && k + 180 <= stop; k += 3) {
      const int other = Start_Codon_At(d, gene.Reverse, k);
      if (other >= 0) out.push_back(Candidate_At(d, gene.Reverse, k, other, false, group));
    }
  }
}

void Collect_Background_Contexts(const std::vector<Genome_Record>& records, int positions,
                                 std::vector<std::string>& out)
{
  out.clear();
  long long total = 0;
  for (const Genome_Record& r : records) total += (long long)r.Digits.size();
  // The factor 2 counts both strands: 4000000 bases and 160000 positions give stride 50. In a
  // small genome the stride falls to 1, and neighbouring positions can then yield the same codon
  // more than once.
  const long long stride = std::max<long long>(1, 2 * total / positions);
  for (const Genome_Record& r : records) {
    const int n = (int)r.Digits.size();
    for (int reverse = 0; reverse < 2; reverse++)
      for (int k = (int)(stride / 2) % std::max(1, n); k + 2 < n; k += (int)stride) {
        int codon = -1, at = k;
        // Looks base by base, in no particular frame. The loop increments at once more after a
        // hit, hence at - 1 below.
        for (int step = 0; step < 8 && at + 2 < n && codon < 0; step++, at++) codon = Start_Codon_At(r.Digits, reverse, at);
        if (codon < 0) continue;
        out.push_back(Candidate_At(r.Digits, reverse, at - 1, codon, false, 0).Context);
      }
  }
}

void Learn_Start_Signal(const std::vector<Genome_Record>& records, const std::vector<Gene>& genes,
                        bool tga_is_sense, const std::vector<std::string>& patterns, const Start_Signal& reference,
                        Start_Signal& signal, int threads)
{
  std::vector<Start_Candidate> candidates;
  std::vector<std::string> chosen = patterns;
  // Two passes: a small sample picks the pattern, then the larger one fits the signal with that
  // pattern alone. A single given pattern goes straight to the second pass.
  if (patterns.size() > 1) {
    // The pattern on fewer genes: every pattern costs an energy per window.
    Collect_Start_Candidates(records, genes, tga_is_sense, Start_Pattern_Genes, Start_Fit_Reach, candidates);
    Fit_Start_Signal(candidates, patterns, reference, signal, threads);
    chosen.assign(1, signal.Pattern);
  }
  Collect_Start_Candidates(records, genes, tga_is_sense, Start_Fit_Genes, Start_Fit_Reach, candidates);
  std::vector<std::string> background;
  Collect_Background_Contexts(records, Start_Background_Positions, background);
  Fit_Start_Signal(candidates, chosen, reference, signal, 1, true, &background);
  Round_Trip(signal);
}

int Move_Starts_Upstream(const std::vector<Genome_Record>& records, const std::vector<std::vector<float>>& BF,
                         const std::vector<std::vector<float>>& BR, bool tga_is_sense, int reach,
                         std::vector<Gene>& genes)
{
  int moved = 0;
  for (Gene& gene : genes) {
    const std::vector<uint8_t>& d = records[gene.Record].Digits;
    const int n = (int)d.size();
    // The start probability of the codon at strand position k.
    auto probability = [&](int k) {
      // Entries are indexed past the codon's last base on the forward strand and at its lowest
      // base on the reverse: with n 1000 and k 100, BF[103] or BR[897].
      return gene.Reverse ? BR[gene.Record][n - 1 - k - 2] : BF[gene.Record][k + 3];
    };
    const int start = gene.Reverse ? n - 1 - gene.Right : gene.Left;
    float best = probability(start);
    int best_at = start;
    for (int k = start - 3; k >= 0 && start - k <= reach; k -= 3) {
      uint8_t c[3] = {Sense_Digit(d, gene.Reverse, k), Sense_Digit(d, gene.Reverse, k + 1),
                      Sense_Digit(d, gene.Reverse, k + 2)};
      if (Is_Stop_Codon(c, tga_is_sense)) break;
      // Strictly greater, so on a tie the start nearer the gene's present one stays.
      if (probability(k) > best) best = probability(k), best_at = k;
    }
    if (best_at == start) continue;
    moved++;
    // Undoes the strand mapping; the 3' end is untouched. With n 1000, best_at 70 sets Right to
    // 929.
    if (gene.Reverse) gene.Right = n - 1 - best_at;
    else gene.Left = best_at;
  }
  return moved;
}
