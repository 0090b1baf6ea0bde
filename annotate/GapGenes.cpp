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

// What the three letters from p read, by kind of codon: 5 x 5 x 5 codes of
// A, C, G, T and anything else (either case), one table of flags per code.
enum Codon_Flag : unsigned char {
  Forward_Stop = 1, Reverse_Stop = 2, Forward_Start = 4, Reverse_Start = 8, Forward_TGA = 16, Reverse_TGA = 32,
  Unknown = 64  // a letter other than A, C, G and T: no open reading frame reads across it
};

struct Codon_Tables {
  unsigned char Letter[256];
  unsigned char Flags[125];
  Codon_Tables()
  {
    for (int k = 0; k < 256; k++) Letter[k] = 4;
    const char* bases = "ACGT";
    for (int k = 0; k < 4; k++) {
      Letter[(unsigned char)bases[k]] = (unsigned char)k;
      Letter[(unsigned char)tolower(bases[k])] = (unsigned char)k;
    }
    for (int k = 0; k < 125; k++) {
      Flags[k] = 0;
      const int a = k / 25, b = k / 5 % 5, c = k % 5;
      if (a == 4 || b == 4 || c == 4) {
        Flags[k] = Unknown;
        continue;
      }
      const char x = bases[a], y = bases[b], z = bases[c];
      auto is = [&](const char* w) { return x == w[0] && y == w[1] && z == w[2]; };
      if (is("TAA") || is("TAG")) Flags[k] |= Forward_Stop;
      if (is("TGA")) Flags[k] |= Forward_TGA;
      // TTA, CTA and TCA read backwards and complemented are TAA, TAG and TGA.
      if (is("TTA") || is("CTA")) Flags[k] |= Reverse_Stop;
      if (is("TCA")) Flags[k] |= Reverse_TGA;
      if (is("ATG") || is("GTG") || is("TTG")) Flags[k] |= Forward_Start;
      if (is("CAT") || is("CAC") || is("CAA")) Flags[k] |= Reverse_Start;
    }
  }
  unsigned char At(const std::string& s, int p) const
  {
    return Flags[Letter[(unsigned char)s[p]] * 25 + Letter[(unsigned char)s[p + 1]] * 5 + Letter[(unsigned char)s[p + 2]]];
  }
};

const Codon_Tables& Tables()
{
  static const Codon_Tables tables;
  return tables;
}

// The best gene of each open reading frame (stop to stop in one frame, both
// stops inside the scored bases): the start codon that maximises the coding
// log-odds from it to the stop plus the log of its start probability.
void Best_Genes(const std::string& letters, const Gap_Gene_Scores& sc, const Gap_Gene_Settings& set,
                const std::vector<Gene_Call>& genes, std::vector<Candidate>& out)
{
  const int n = (int)letters.size();
  const int from = std::max(0, sc.From), to = std::min(n, sc.To);
  if (to - from < set.Min_Length) return;
  // reach[q - from]: the furthest right end of the parse's genes that begin
  // at q or before. When one of them holds all Min_Length bases at a frame's
  // stop, every gene ending at that stop overlaps it by more than
  // Max_Overlap bases, and the open reading frame is passed over.
  std::vector<int> reach;
  if (set.Min_Length > set.Max_Overlap) {
    reach.assign((size_t)(to - from), -1);
    for (const Gene_Call& g : genes) {
      const int q = std::max(g.Left, from);
      if (q < to) reach[q - from] = std::max(reach[q - from], g.Right);
    }
    for (int q = 1; q < to - from; q++) reach[q] = std::max(reach[q], reach[q - 1]);
  }
  auto held = [&](int left, int right) { return !reach.empty() && left >= from && reach[left - from] >= right; };
  const float* nc = sc.Coding[6];
  const Codon_Tables& tables = Tables();
  for (int reverse = 0; reverse < 2; reverse++)
    for (int phase = 0; phase < 3; phase++) {
      const int first = from + ((phase - from) % 3 + 3) % 3;
      const int frame = reverse ? -(((n - 1 - (first + 2)) % 3 + 3) % 3 + 1) : first % 3 + 1;
      const float* c = sc.Coding[reverse ? 2 - frame : frame - 1];
      const unsigned char stop = reverse ? (set.TGA_Is_Sense ? Reverse_Stop : Reverse_Stop | Reverse_TGA)
                                         : (set.TGA_Is_Sense ? Forward_Stop : Forward_Stop | Forward_TGA);
      const unsigned char start = reverse ? Reverse_Start : Forward_Start;
      int last = -1;  // first base of the frame's last stop codon
      for (int p = first; p + 2 < to; p += 3) {
        const unsigned char flags = tables.At(letters, p);
        if (flags & Unknown) {
          last = -1;
          continue;
        }
        if (!(flags & stop)) continue;
        const int end_left = reverse ? last : p + 3 - set.Min_Length;  // the Min_Length bases at the stop
        if (last >= 0 && p - last >= set.Min_Length && !held(end_left, end_left + set.Min_Length - 1)) {
          Candidate best{0, 0, reverse == 1, frame, -INFINITY};
          double sum = 0;
          if (!reverse) {
            // The stop codon is p .. p + 2; starts from the stop back to the last one.
            for (int q = p + 2; q > p - 1; q--) sum += (double)c[q] - nc[q];
            for (int s = p - 3; s > last; s -= 3) {
              for (int q = s + 2; q >= s; q--) sum += (double)c[q] - nc[q];
              const float prob = sc.Start_Forward[s + 3];
              if (p + 2 - s + 1 < set.Min_Length || prob <= 0 || !(tables.At(letters, s) & start)) continue;
              const double score = sum + std::log((double)prob);
              if (score > best.Score) best = Candidate{s, p + 2, false, frame, score};
            }
          } else {
            // The stop codon is last .. last + 2; starts upwards to this stop.
            for (int q = last; q <= last + 2; q++) sum += (double)c[q] - nc[q];
            for (int s = last + 3; s + 2 < p; s += 3) {
              for (int q = s; q <= s + 2; q++) sum += (double)c[q] - nc[q];
              const float prob = sc.Start_Reverse[s];
              if (s + 2 - last + 1 < set.Min_Length || prob <= 0 || !(tables.At(letters, s) & start)) continue;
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
  Best_Genes(letters, scores, settings, genes, found);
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
