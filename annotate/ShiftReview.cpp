#include "annotate/ShiftReview.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

struct Review_Context {
  const std::string& Letters;
  int N;
  const Shift_Review_Settings& Set;
};

char Complement(char x) { return x == 'A' ? 'T' : x == 'C' ? 'G' : x == 'G' ? 'C' : x == 'T' ? 'A' : 'N'; }

// The codon read on a strand from its 5' base p, upper case; false when it
// does not lie wholly inside the sequence.
bool Read_Codon(const Review_Context& r, int p, bool reverse, char c[3])
{
  if (reverse ? p - 2 < 0 || p >= r.N : p < 0 || p + 2 >= r.N) return false;
  for (int k = 0; k < 3; k++) {
    const char x = (char)toupper((unsigned char)r.Letters[reverse ? p - k : p + k]);
    c[k] = reverse ? Complement(x) : x;
  }
  return true;
}

// Whether the codon read on a strand from its 5' base p is a stop.
bool Is_Stop(const Review_Context& r, int p, bool reverse)
{
  char c[3];
  if (!Read_Codon(r, p, reverse, c) || c[0] != 'T') return false;
  return (c[1] == 'A' && (c[2] == 'A' || c[2] == 'G')) || (c[1] == 'G' && c[2] == 'A' && !r.Set.TGA_Is_Sense);
}

// Whether the codon read on a strand from its 5' base p is ATG, GTG or TTG.
bool Is_Start(const Review_Context& r, int p, bool reverse)
{
  char c[3];
  if (!Read_Codon(r, p, reverse, c)) return false;
  return (c[0] == 'A' || c[0] == 'G' || c[0] == 'T') && c[1] == 'T' && c[2] == 'G';
}

// The last base of the first stop codon that a frame reads on from the edge
// of a gene's 5' part (its last base on the forward strand, its first on the
// reverse), or -1 when none lies within reach or inside the sequence.
int Own_Stop_End(const Review_Context& r, int edge, int frame, int reach)
{
  if (frame > 0) {
    int c = edge - 1;  // the first codon of the frame that reaches past edge
    while (c % 3 != frame - 1) c++;
    for (; c + 2 < r.N && c + 2 - edge <= reach; c += 3)
      if (Is_Stop(r, c, false)) return c + 2;
    return -1;
  }
  int q = edge + 1;  // the 5' base of the first codon that reaches past edge
  while (((r.N - 1 - q) % 3 + 3) % 3 != -frame - 1) q--;
  for (; q - 2 >= 0 && edge - (q - 2) <= reach; q -= 3)
    if (Is_Stop(r, q, true)) return q - 2;
  return -1;
}

// Undoes the gene's 3'-most shift when all it does is move the gene's end:
// the gene's part after it is short, and the frame before it reads on to a
// stop codon nearby. The optimal parse makes such shifts to read on past a
// gene's stop for a few codons, and, as it has no room for two genes on
// opposite strands that overlap at their 3' ends (as real genes often do),
// to end one of them early. True when the shift was undone.
bool Undo_End_Shift(const Review_Context& r, Gene_Call& g)
{
  const size_t m = g.Fragments.size();
  if (g.Shifts.empty() || g.Shifts.size() + 1 != m) return false;
  if (g.Reverse ? g.Open_Left : g.Open_Right) return false;
  if (r.Set.Keep && r.Set.Keep(g.Reverse ? g.Shifts.front() : g.Shifts.back(), r.Set.Keep_Context)) return false;
  const Gene_Fragment& head = g.Reverse ? g.Fragments[1] : g.Fragments[m - 2];
  const int tail = g.Reverse ? head.Left - g.Left : g.Right - head.Right;
  if (tail > r.Set.Max_Tail) return false;
  const int end = Own_Stop_End(r, g.Reverse ? head.Left : head.Right, head.Frame, r.Set.Max_End_Reach);
  if (end < 0) return false;
  if (g.Reverse) {
    g.Fragments.erase(g.Fragments.begin());
    g.Shifts.erase(g.Shifts.begin());
    g.Fragments.front().Left = g.Left = end;
  } else {
    g.Fragments.pop_back();
    g.Shifts.pop_back();
    g.Fragments.back().Right = g.Right = end;
  }
  return true;
}

// Undoes the gene's 5'-most shift when all it does is move the gene's start:
// the gene's part before it is short, and the frame after it holds a start
// codon near the shift, downstream or upstream (before any stop codon of the
// frame). The parse makes such shifts to begin a gene at a start codon of
// another frame whose stretch upstream scores better than the gene's own
// start. The gene then begins at the start codon of its frame nearest to
// where it began. True when the shift was undone.
bool Undo_Start_Shift(const Review_Context& r, Gene_Call& g)
{
  const size_t m = g.Fragments.size();
  if (r.Set.Max_Head <= 0 || g.Shifts.empty() || g.Shifts.size() + 1 != m) return false;
  if (g.Reverse ? g.Open_Right : g.Open_Left) return false;
  if (r.Set.Keep && r.Set.Keep(g.Reverse ? g.Shifts.back() : g.Shifts.front(), r.Set.Keep_Context)) return false;
  const Gene_Fragment& next = g.Reverse ? g.Fragments[m - 2] : g.Fragments[1];
  const int head = g.Reverse ? g.Right - next.Right : next.Left - g.Left;
  if (head > r.Set.Max_Head) return false;
  // Codons of the frame after the shift are named by their 5' base; step
  // goes one codon downstream along the gene.
  const int edge = g.Reverse ? next.Right : next.Left;
  const int step = g.Reverse ? -3 : 3;
  int first = edge;  // the first whole codon of the frame inside the fragment
  if (g.Reverse)
    while (((r.N - 1 - first) % 3 + 3) % 3 != -next.Frame - 1) first--;
  else
    while (first % 3 != next.Frame - 1) first++;
  const int old_start = g.Reverse ? g.Right : g.Left;
  int best = -1;
  auto consider = [&](int c) {
    if (best < 0 || std::abs(c - old_start) < std::abs(best - old_start)) best = c;
  };
  const int inner = g.Reverse ? next.Left : next.Right;  // the fragment's 3' edge
  const int reach = std::max(r.Set.Max_Start_Reach, r.Set.Max_Start_Reach_Downstream);
  for (int c = first; (g.Reverse ? c - 2 >= inner : c + 2 <= inner) && std::abs(c - edge) <= reach; c += step)
    if (Is_Start(r, c, g.Reverse)) {
      consider(c);
      break;
    }
  // Upstream of the shift, as far as the frame's own stop codon.
  for (int c = first - step; std::abs(c - edge) <= r.Set.Max_Start_Reach; c -= step) {
    if (Is_Stop(r, c, g.Reverse) || (g.Reverse ? c >= r.N : c < 0)) break;
    if (Is_Start(r, c, g.Reverse)) consider(c);
  }
  if (best < 0) return false;
  if (g.Reverse) {
    g.Fragments.pop_back();
    g.Shifts.pop_back();
    g.Fragments.back().Right = g.Right = best;
  } else {
    g.Fragments.erase(g.Fragments.begin());
    g.Shifts.erase(g.Shifts.begin());
    g.Fragments.front().Left = g.Left = best;
  }
  return true;
}

// Whether p is the first base, on the strand, of a protein's start codon.
bool Is_Protein_Start(const Review_Context& r, int p, bool reverse)
{
  const std::vector<int>& starts = r.Set.Protein_Starts[reverse];
  return std::binary_search(starts.begin(), starts.end(), p);
}

// Splits a gene whose shift (not kept) leads into a fragment that holds the
// start of a protein's alignment, in its frame: the parse read on upstream
// of the protein's start, across a shift, into the gene before it or into
// a stretch that is no gene. The gene from the protein's start on stays in
// place; its part before the shift, read on in its frame to its own stop,
// goes to part when it stands as a gene of its own (see
// Shift_Review_Settings), and part is left empty otherwise. True when split.
bool Split_At_Protein_Start(const Review_Context& r, Gene_Call& g, Gene_Call& part)
{
  if (!r.Set.Protein_Starts || g.Shifts.empty() || g.Shifts.size() + 1 != g.Fragments.size()) return false;
  const int m = (int)g.Fragments.size();
  // Fragments in the gene's own order, 5' first.
  auto fragment = [&](int k) -> Gene_Fragment& { return g.Fragments[g.Reverse ? m - 1 - k : k]; };
  auto shift_before = [&](int k) -> const Shift_Site& { return g.Shifts[g.Reverse ? m - 1 - k : k - 1]; };
  int cut = -1, start = -1;
  for (int k = m - 1; k >= 1 && cut < 0; k--) {
    const Gene_Fragment& f = fragment(k);
    const std::vector<int>& starts = r.Set.Protein_Starts[g.Reverse];
    auto it = std::lower_bound(starts.begin(), starts.end(), f.Left);
    for (; it != starts.end() && *it <= f.Right; ++it) {
      const int p = *it;
      const bool in_frame = g.Reverse ? ((r.N - 1 - p) % 3 == -f.Frame - 1) && p - 2 >= f.Left
                                      : (p % 3 == f.Frame - 1) && p + 2 <= f.Right;
      if (in_frame && Is_Start(r, p, g.Reverse)) {
        cut = k, start = p;
        if (!g.Reverse) break;  // the 5'-most start: leftmost forward, rightmost reverse
      }
    }
  }
  if (cut < 0) return false;
  for (int k = 1; k <= cut; k++)
    if (r.Set.Keep && r.Set.Keep(shift_before(k), r.Set.Keep_Context)) return false;

  part = Gene_Call();
  const Gene_Fragment& last = fragment(cut - 1);
  const int end = Own_Stop_End(r, g.Reverse ? last.Left : last.Right, last.Frame, r.Set.Max_End_Reach);
  const bool part_open = g.Reverse ? g.Open_Right : g.Open_Left;
  if (end >= 0 && !part_open) {
    part.Reverse = g.Reverse;
    for (int k = 0; k < cut; k++) part.Fragments.push_back(fragment(k));
    for (int k = 1; k < cut; k++) part.Shifts.push_back(shift_before(k));
    if (g.Reverse) {
      std::reverse(part.Fragments.begin(), part.Fragments.end());
      std::reverse(part.Shifts.begin(), part.Shifts.end());
      part.Fragments.front().Left = end;
    } else {
      part.Fragments.back().Right = end;
    }
    part.Left = part.Fragments.front().Left;
    part.Right = part.Fragments.back().Right;
    const int part_start = g.Reverse ? part.Right : part.Left;
    const bool own = Is_Protein_Start(r, part_start, g.Reverse) ||
                     (part.Shifts.empty() && part.Right - part.Left + 1 >= r.Set.Min_Own_Part);
    if (!own) part = Gene_Call();
  }

  // The gene from the protein's start on.
  std::vector<Gene_Fragment> kept;
  std::vector<Shift_Site> kept_shifts;
  for (int k = cut; k < m; k++) kept.push_back(fragment(k));
  for (int k = cut + 1; k < m; k++) kept_shifts.push_back(shift_before(k));
  if (g.Reverse) {
    std::reverse(kept.begin(), kept.end());
    std::reverse(kept_shifts.begin(), kept_shifts.end());
    kept.back().Right = start;
    g.Open_Right = false;
  } else {
    kept.front().Left = start;
    g.Open_Left = false;
  }
  g.Fragments = std::move(kept);
  g.Shifts = std::move(kept_shifts);
  g.Left = g.Fragments.front().Left;
  g.Right = g.Fragments.back().Right;
  return true;
}

// Undoes the gene's shifts that only move its 3' end or its start, as long
// as there is one; true when any was undone.
bool Undo_Moving_Shifts(const Review_Context& r, Gene_Call& g)
{
  bool moved = false;
  while (Undo_End_Shift(r, g) || Undo_Start_Shift(r, g)) moved = true;
  return moved;
}

}  // namespace

void Review_Shifts(std::vector<Gene_Call>& genes, const std::string& letters, const Shift_Review_Settings& settings)
{
  Review_Context r{letters, (int)letters.size(), settings};
  bool moved = false;
  const size_t count = genes.size();
  Gene_Call part;
  for (size_t k = 0; k < count; k++) {
    if (Undo_Moving_Shifts(r, genes[k])) moved = true;
    if (Split_At_Protein_Start(r, genes[k], part)) {
      moved = true;
      if (!part.Fragments.empty()) {
        Undo_Moving_Shifts(r, part);
        genes.push_back(std::move(part));
      }
    }
  }
  if (moved)
    std::stable_sort(genes.begin(), genes.end(), [](const Gene_Call& a, const Gene_Call& b) {
      if (a.Left != b.Left) return a.Left < b.Left;
      if (a.Right != b.Right) return a.Right < b.Right;
      return !a.Reverse && b.Reverse;
    });
}
