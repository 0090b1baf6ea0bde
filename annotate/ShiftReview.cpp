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
  for (int c = first; (g.Reverse ? c - 2 >= inner : c + 2 <= inner) && std::abs(c - edge) <= r.Set.Max_Start_Reach;
       c += step)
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

}  // namespace

void Review_Shifts(std::vector<Gene_Call>& genes, const std::string& letters, const Shift_Review_Settings& settings)
{
  Review_Context r{letters, (int)letters.size(), settings};
  bool moved = false;
  for (Gene_Call& g : genes)
    while (Undo_End_Shift(r, g) || Undo_Start_Shift(r, g)) moved = true;
  if (moved)
    std::stable_sort(genes.begin(), genes.end(), [](const Gene_Call& a, const Gene_Call& b) {
      if (a.Left != b.Left) return a.Left < b.Left;
      if (a.Right != b.Right) return a.Right < b.Right;
      return !a.Reverse && b.Reverse;
    });
}
