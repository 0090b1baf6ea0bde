#include "annotate/GapGenes.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

namespace {

struct Candidate {
  int Left, Right;  // outer ends, stop codon included
  bool Reverse;
  int Frame;        // +1..+3 or -1..-3, as Gene_Fragment names frames
  double Score;
};

char Upper(const std::string& s, int p) { return (char)toupper((unsigned char)s[p]); }

// Whether the letters from p read a stop codon forward (or, complemented
// from p + 2 down, on the reverse strand).
bool Stop_At(const std::string& s, int p, bool reverse, bool tga_is_sense)
{
  const char a = Upper(s, p), b = Upper(s, p + 1), c = Upper(s, p + 2);
  if (!reverse) return a == 'T' && ((b == 'A' && (c == 'A' || c == 'G')) || (b == 'G' && c == 'A' && !tga_is_sense));
  return c == 'A' && ((b == 'T' && (a == 'T' || a == 'C')) || (b == 'C' && a == 'T' && !tga_is_sense));
}

// Whether the letters from p read ATG, GTG or TTG forward (or complemented
// from p + 2 down: CAT, CAC, CAA).
bool Start_At(const std::string& s, int p, bool reverse)
{
  const char a = Upper(s, p), b = Upper(s, p + 1), c = Upper(s, p + 2);
  if (!reverse) return (a == 'A' || a == 'G' || a == 'T') && b == 'T' && c == 'G';
  return a == 'C' && b == 'A' && (c == 'T' || c == 'C' || c == 'A');
}

// The best gene of each open reading frame (stop to stop in one frame, both
// stops inside the scored bases): the start codon that maximises the coding
// log-odds from it to the stop plus the log of its start probability.
void Best_Genes(const std::string& letters, const Gap_Gene_Scores& sc, const Gap_Gene_Settings& set,
                std::vector<Candidate>& out)
{
  const int n = (int)letters.size();
  const int from = std::max(0, sc.From), to = std::min(n, sc.To);
  const float* nc = sc.Coding[6];
  for (int reverse = 0; reverse < 2; reverse++)
    for (int phase = 0; phase < 3; phase++) {
      const int first = from + ((phase - from) % 3 + 3) % 3;
      const int frame = reverse ? -(((n - 1 - (first + 2)) % 3 + 3) % 3 + 1) : first % 3 + 1;
      const float* c = sc.Coding[reverse ? 2 - frame : frame - 1];
      int last = -1;  // first base of the frame's last stop codon
      for (int p = first; p + 2 < to; p += 3) {
        if (!Stop_At(letters, p, reverse, set.TGA_Is_Sense)) continue;
        if (last >= 0 && p - last >= set.Min_Length) {
          Candidate best{0, 0, reverse == 1, frame, -INFINITY};
          double sum = 0;
          if (!reverse) {
            // The stop codon is p .. p + 2; starts from the stop back to the last one.
            for (int q = p + 2; q > p - 1; q--) sum += (double)c[q] - nc[q];
            for (int s = p - 3; s > last; s -= 3) {
              for (int q = s + 2; q >= s; q--) sum += (double)c[q] - nc[q];
              const float prob = sc.Start_Forward[s + 3];
              if (p + 2 - s + 1 < set.Min_Length || prob <= 0 || !Start_At(letters, s, false)) continue;
              const double score = sum + std::log((double)prob);
              if (score > best.Score) best = Candidate{s, p + 2, false, frame, score};
            }
          } else {
            // The stop codon is last .. last + 2; starts upwards to this stop.
            for (int q = last; q <= last + 2; q++) sum += (double)c[q] - nc[q];
            for (int s = last + 3; s + 2 < p; s += 3) {
              for (int q = s; q <= s + 2; q++) sum += (double)c[q] - nc[q];
              const float prob = sc.Start_Reverse[s];
              if (s + 2 - last + 1 < set.Min_Length || prob <= 0 || !Start_At(letters, s, true)) continue;
              const double score = sum + std::log((double)prob);
              if (score > best.Score) best = Candidate{last, s + 2, true, frame, score};
            }
          }
          if (best.Score >= set.Min_Score) out.push_back(best);
        }
        last = p;
      }
    }
}

}  // namespace

void Add_Gap_Genes(const std::string& letters, const Gap_Gene_Scores& scores, const Gap_Gene_Settings& settings,
                   std::vector<Gene_Call>& genes)
{
  std::vector<Candidate> found;
  Best_Genes(letters, scores, settings, found);
  if (found.empty()) return;
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.Score > b.Score; });
  // The stretches taken, as [left, right] pairs sorted by left end.
  std::vector<std::pair<int, int>> taken;
  for (const Gene_Call& g : genes) taken.emplace_back(g.Left, g.Right);
  std::sort(taken.begin(), taken.end());
  const int m = settings.Max_Overlap;
  int longest = 0;
  for (const Gene_Call& g : genes) longest = std::max(longest, g.Right - g.Left + 1);
  for (const Candidate& c : found) longest = std::max(longest, c.Right - c.Left + 1);
  auto clear = [&](int left, int right) {
    // Only stretches that begin between left - longest and right - m can
    // overlap the gene by more than m bases.
    auto it = std::lower_bound(taken.begin(), taken.end(), std::make_pair(left - longest, INT_MIN));
    auto end = std::upper_bound(taken.begin(), taken.end(), std::make_pair(right - m, INT_MAX));
    for (; it < end; ++it)
      if (std::min(right, it->second) - std::max(left, it->first) + 1 > m) return false;
    return true;
  };
  for (const Candidate& c : found) {
    if (!clear(c.Left, c.Right)) continue;
    Gene_Call g;
    g.Reverse = c.Reverse;
    g.Left = c.Left;
    g.Right = c.Right;
    g.Fragments.push_back(Gene_Fragment{c.Left, c.Right, c.Frame});
    genes.push_back(std::move(g));
    taken.insert(std::upper_bound(taken.begin(), taken.end(), std::make_pair(c.Left, c.Right)),
                 std::make_pair(c.Left, c.Right));
  }
}
