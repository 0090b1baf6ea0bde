// The review of a parse's frameshifts on hand-made genes: a shift that only
// keeps a gene from meeting another tail to tail, or reads on past its stop,
// is undone; a shift followed by a longer part of the gene, or whose frame
// finds no stop nearby, stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "annotate/ShiftReview.h"

namespace {

const int N = 150;

// C everywhere (no stop codon in any frame on either strand), with TAA at
// the given 0-based positions.
std::string Letters_With_Stops(const std::vector<int>& stops)
{
  std::string s(N, 'C');
  for (int p : stops) s.replace(p, 3, "TAA");
  return s;
}

// A forward gene read in frame +1 over 0 .. 59, then after a missing base in
// frame +3 up to its stop codon ending at tail_end.
Gene_Call Forward_Shifted_Gene(int tail_end)
{
  Gene_Call g;
  g.Left = 0;
  g.Right = tail_end;
  g.Fragments = {{0, 59, 1}, {60, tail_end, 3}};
  g.Shifts = {{59, false}};
  return g;
}

// The same gene on the other strand of the reversed sequence.
Gene_Call Mirrored(const Gene_Call& f)
{
  Gene_Call g;
  g.Reverse = true;
  g.Left = N - 1 - f.Right;
  g.Right = N - 1 - f.Left;
  for (auto it = f.Fragments.rbegin(); it != f.Fragments.rend(); ++it)
    g.Fragments.push_back({N - 1 - it->Right, N - 1 - it->Left, -it->Frame});
  for (const Shift_Site& s : f.Shifts) g.Shifts.push_back({N - 1 - s.Position - (s.Insertion ? 0 : 1), s.Insertion});
  return g;
}

std::string Reverse_Complement(const std::string& s)
{
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

// A gene of the other strand whose 3' end lies at base end3.
Gene_Call Opposite_Gene(bool reverse, int end3)
{
  Gene_Call g;
  g.Reverse = reverse;
  g.Left = reverse ? end3 : 0;
  g.Right = reverse ? N - 1 : end3;
  g.Open_Right = reverse;
  g.Open_Left = !reverse;
  g.Fragments = {{g.Left, g.Right, reverse ? -1 : 1}};
  return g;
}

// Settings under which the shift at shown is shown by other evidence and
// stays; shown must outlive the review.
void Keep_Only(Shift_Review_Settings& set, const Shift_Site& shown)
{
  set.Keep = [](const Shift_Site& x, const void* context) {
    const Shift_Site& s = *(const Shift_Site*)context;
    return x.Position == s.Position && x.Insertion == s.Insertion;
  };
  set.Keep_Context = &shown;
}

}  // namespace

TEST(ShiftReview, ShiftsThatOnlyMoveAGeneEndAreUndoneOnBothStrands)
{
  // Frame +1 reads on to its own stop at 90..92; frame +3 after the shift to
  // a stop at 68..70 (before it: the gene would meet the 3' end of the gene
  // on the other strand at 80), or at 77..79 past an own stop at 63..65.
  struct Case {
    const char* what;
    std::vector<int> stops;
    int tail_end, max_tail, max_reach;
    int expected_end;  // the gene's 3' end after the review; -1: shift kept
    bool shown;        // a protein alignment shows the shift
  } cases[] = {
      {"ended early to keep clear of a gene on the other strand", {68, 90}, 70, 45, 400, 92, false},
      {"reads on past its own stop", {63, 77}, 79, 45, 400, 65, false},
      {"3' part longer than an end shift", {68, 90}, 70, 10, 400, -1, false},
      {"own stop out of reach", {68, 90}, 70, 45, 20, -1, false},
      {"no own stop before the sequence ends", {68}, 70, 45, 400, -1, false},
      {"shown by a protein", {68, 90}, 70, 45, 400, -1, true},
  };
  for (const Case& c : cases)
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (reverse ? ", reverse strand" : ", forward strand"));
      std::string letters = Letters_With_Stops(c.stops);
      Gene_Call g = Forward_Shifted_Gene(c.tail_end);
      if (reverse) letters = Reverse_Complement(letters), g = Mirrored(g);
      std::vector<Gene_Call> genes = {Opposite_Gene(!reverse, reverse ? N - 1 - 80 : 80), g};
      Shift_Review_Settings set;
      set.Max_Tail = c.max_tail;
      set.Max_End_Reach = c.max_reach;
      const Shift_Site shown = g.Shifts[0];
      if (c.shown) Keep_Only(set, shown);
      Review_Shifts(genes, letters, set);
      ASSERT_EQ(genes.size(), 2u);
      const Gene_Call& r = genes[0].Reverse == reverse ? genes[0] : genes[1];
      if (c.expected_end < 0) {
        EXPECT_EQ(r.Shifts.size(), 1u);
        EXPECT_EQ(r.Fragments.size(), 2u);
        EXPECT_EQ(reverse ? N - 1 - r.Left : r.Right, c.tail_end);
        continue;
      }
      EXPECT_TRUE(r.Shifts.empty());
      ASSERT_EQ(r.Fragments.size(), 1u);
      EXPECT_EQ(r.Fragments[0].Frame, reverse ? -1 : 1);
      EXPECT_EQ(reverse ? N - 1 - r.Left : r.Right, c.expected_end);
      EXPECT_EQ(reverse ? r.Fragments[0].Left : r.Fragments[0].Right, reverse ? r.Left : r.Right);
      EXPECT_TRUE(r.Complete());
    }
}

TEST(ShiftReview, GeneRunningOffTheSequenceKeepsItsShift)
{
  // The 3' part may go on past the sequence end: nothing says the shift
  // only moves the gene's end.
  std::string letters = Letters_With_Stops({90});
  Gene_Call g = Forward_Shifted_Gene(N - 1);
  g.Fragments[1].Right = g.Right = N - 1;
  g.Open_Right = true;
  std::vector<Gene_Call> genes = {g};
  Shift_Review_Settings set;
  set.Max_Tail = N;
  Review_Shifts(genes, letters, set);
  EXPECT_EQ(genes[0].Shifts.size(), 1u);
}

TEST(ShiftReview, ShiftsThatOnlyMoveAGeneStartAreUndoneOnBothStrands)
{
  // A forward gene begins with ATG in frame +1 at 0, shifts after head bases
  // into frame +3 (a missing base) and ends at its stop codon 146..148.
  // Frame +3 holds start codons ATG at 'start' and 'upstream' (or none) and
  // a stop codon TAA at 'block' (or none); elsewhere it reads CCC, no start.
  struct Case {
    const char* what;
    int head, start, upstream, block, max_head, downstream_reach;
    bool shown;
    int expected_start;  // the gene's 5' end after the review; -1: shift kept
  } cases[] = {
      {"a few codons in another frame before the gene's own start", 12, 41, -1, -1, 45, 0, false, 41},
      {"the start codon right at the shift", 12, 14, -1, -1, 45, 0, false, 14},
      {"a start codon of the frame before the shift", 30, -1, 17, -1, 45, 0, false, 17},
      {"the start codon nearer the former start", 30, 41, 17, -1, 45, 0, false, 17},
      {"a stop codon between the shift and the start codon before it", 30, -1, 17, 23, 45, 0, false, -1},
      {"5' part longer than a start shift", 60, 80, -1, -1, 45, 0, false, -1},
      {"no start codon of the frame within reach", 12, 119, -1, -1, 45, 0, false, -1},
      {"no start codon at all", 12, -1, -1, -1, 45, 0, false, -1},
      {"the gene's own start codon further downstream", 12, 119, -1, -1, 45, 120, false, 119},
      {"the gene's own start codon beyond the downstream reach", 12, 119, -1, -1, 45, 100, false, -1},
      {"shown by a protein", 12, 41, -1, -1, 45, 0, true, -1},
      {"start shifts left alone", 12, 41, -1, -1, 0, 0, false, -1},
  };
  for (const Case& c : cases)
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (reverse ? ", reverse strand" : ", forward strand"));
      std::string letters = Letters_With_Stops({146});
      letters.replace(0, 3, "ATG");
      if (c.start >= 0) letters.replace(c.start, 3, "ATG");
      if (c.upstream >= 0) letters.replace(c.upstream, 3, "ATG");
      if (c.block >= 0) letters.replace(c.block, 3, "TAA");
      Gene_Call g;
      g.Left = 0;
      g.Right = 148;
      g.Fragments = {{0, c.head - 1, 1}, {c.head, 148, 3}};
      g.Shifts = {{c.head - 1, false}};
      if (reverse) letters = Reverse_Complement(letters), g = Mirrored(g);
      std::vector<Gene_Call> genes = {g};
      Shift_Review_Settings set;
      set.Max_Head = c.max_head;
      set.Max_Start_Reach_Downstream = c.downstream_reach;
      const Shift_Site shown = g.Shifts[0];
      if (c.shown) Keep_Only(set, shown);
      Review_Shifts(genes, letters, set);
      ASSERT_EQ(genes.size(), 1u);
      const Gene_Call& r = genes[0];
      if (c.expected_start < 0) {
        EXPECT_EQ(r.Shifts.size(), 1u);
        EXPECT_EQ(reverse ? N - 1 - r.Right : r.Left, 0);
        continue;
      }
      EXPECT_TRUE(r.Shifts.empty());
      ASSERT_EQ(r.Fragments.size(), 1u);
      EXPECT_EQ(r.Fragments[0].Frame, reverse ? -3 : 3);
      EXPECT_EQ(reverse ? N - 1 - r.Right : r.Left, c.expected_start);
      EXPECT_EQ(reverse ? N - 1 - r.Fragments[0].Right : r.Fragments[0].Left, c.expected_start);
      EXPECT_EQ(reverse ? N - 1 - r.Left : r.Right, 148);
    }
}

TEST(ShiftReview, GenesReadOnUpstreamOfAProteinStartAreSplitThere)
{
  // A forward gene begins with ATG at 0 in frame +1 and after a missing base
  // at 59 goes on in frame +3 to its stop codon at 146..148. Frame +3 holds
  // ATG at 80, where a protein's alignment begins at its first residue; frame
  // +1 reads on past the shift to its own stop at 90..92.
  struct Case {
    const char* what;
    std::vector<int> protein_starts;
    int min_own_part;
    bool shown;
    int expected_genes;  // 1: the gene from the protein's start alone; 2: and its part before
  } cases[] = {
      {"part before the shift starts at a protein's start too", {0, 80}, 300, false, 2},
      {"part before the shift is long enough to stand alone", {80}, 90, false, 2},
      {"part before the shift is no gene", {80}, 300, false, 1},
      {"protein start out of the frame after the shift", {81}, 300, false, 0},
      {"shift shown by a protein", {0, 80}, 300, true, 0},
  };
  for (const Case& c : cases)
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (reverse ? ", reverse strand" : ", forward strand"));
      std::string letters = Letters_With_Stops({90, 146});
      letters.replace(0, 3, "ATG");
      letters.replace(80, 3, "ATG");
      Gene_Call g = Forward_Shifted_Gene(148);
      std::vector<int> starts[2];
      for (int p : c.protein_starts) starts[reverse].push_back(reverse ? N - 1 - p : p);
      std::sort(starts[reverse].begin(), starts[reverse].end());
      if (reverse) letters = Reverse_Complement(letters), g = Mirrored(g);
      std::vector<Gene_Call> genes = {g};
      Shift_Review_Settings set;
      set.Protein_Starts = starts;
      set.Min_Own_Part = c.min_own_part;
      const Shift_Site shown = g.Shifts[0];
      if (c.shown) Keep_Only(set, shown);
      Review_Shifts(genes, letters, set);
      auto five = [&](const Gene_Call& x) { return reverse ? N - 1 - x.Right : x.Left; };
      auto three = [&](const Gene_Call& x) { return reverse ? N - 1 - x.Left : x.Right; };
      if (c.expected_genes == 0) {
        ASSERT_EQ(genes.size(), 1u);
        EXPECT_EQ(genes[0].Shifts.size(), 1u);
        EXPECT_EQ(five(genes[0]), 0);
        continue;
      }
      ASSERT_EQ(genes.size(), (size_t)c.expected_genes);
      const Gene_Call& kept = five(genes[0]) == 80 ? genes[0] : genes.back();
      EXPECT_TRUE(kept.Complete());
      EXPECT_EQ(five(kept), 80);
      EXPECT_EQ(three(kept), 148);
      EXPECT_EQ(kept.Fragments[0].Frame, reverse ? -3 : 3);
      if (c.expected_genes == 2) {
        const Gene_Call& part = &kept == &genes[0] ? genes[1] : genes[0];
        EXPECT_TRUE(part.Complete());
        EXPECT_EQ(five(part), 0);
        EXPECT_EQ(three(part), 92);
        EXPECT_EQ(part.Fragments[0].Frame, reverse ? -1 : 1);
      }
    }
}
