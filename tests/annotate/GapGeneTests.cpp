// Genes taken up where the parse left none: on a hand-made stretch with one
// open reading frame, whose coding scores and start probabilities are set by
// hand, on either strand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "annotate/GapGenes.h"

namespace {

const int N = 300;

// C everywhere, with TAA at 30 and 240 and start codons at 60 (ATG) and 99
// (GTG), all in frame +1: one open reading frame from 33 to 242.
std::string Forward_Letters()
{
  std::string s(N, 'C');
  s.replace(30, 3, "TAA");
  s.replace(60, 3, "ATG");
  s.replace(99, 3, "GTG");
  s.replace(240, 3, "TAA");
  return s;
}

std::string Reverse_Complement(const std::string& s)
{
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

// Coding log-odds of 0.1 per base in the open reading frame's frame (+1, or
// -1 on the mirrored stretch), none elsewhere; start probabilities e^-10 at
// the ATG and e^-6 at the GTG.
struct Stretch {
  std::string Letters;
  std::vector<float> Frames[7];
  std::vector<float> Start_Forward, Start_Reverse;
  Gap_Gene_Scores Scores;

  explicit Stretch(bool reverse)
  {
    Letters = Forward_Letters();
    if (reverse) Letters = Reverse_Complement(Letters);
    for (auto& f : Frames) f.assign(N, 0.0f);
    Frames[reverse ? 3 : 0].assign(N, 0.1f);
    Start_Forward.assign(N + 1, 0.0f);
    Start_Reverse.assign(N + 1, 0.0f);
    // The forward codon at p is held at p + 3; the reverse one whose first
    // base on its strand is q at q - 2, its mirror image N - 1 - p.
    auto start = [&](int p, double probability) {
      if (reverse) Start_Reverse[N - 1 - p - 2] = (float)probability;
      else Start_Forward[p + 3] = (float)probability;
    };
    start(60, std::exp(-10.0));
    start(99, std::exp(-6.0));
    for (int k = 0; k < 7; k++) Scores.Coding[k] = Frames[k].data();
    Scores.From = 0;
    Scores.To = N;
    Scores.Start_Forward = Start_Forward.data();
    Scores.Start_Reverse = Start_Reverse.data();
  }
};

// A gene of the parse over left .. right, frame +2 (the frame plays no part).
Gene_Call Parse_Gene(int left, int right)
{
  Gene_Call g;
  g.Left = left;
  g.Right = right;
  g.Fragments = {{left, right, 2}};
  return g;
}

}  // namespace

TEST(GapGenes, BestStartOfAnOpenFrameBetweenGenesOnBothStrands)
{
  // From the GTG at 99: 14.4 nats of coding, -6 of start, 8.4 in all; from
  // the ATG at 60: 18.3 - 10 = 8.3.
  struct Case {
    const char* what;
    double min_score;
    int parse_left, parse_right;  // a gene of the parse, forward coordinates
    bool taken;
  } cases[] = {
      {"nothing near", 2, 0, 20, true},
      {"a gene of the parse overlapping by 60 bases", 2, 243 - 60, 290, true},
      {"a gene of the parse overlapping by 61 bases", 2, 243 - 61, 290, false},
      {"a gene of the parse over its 5' end", 2, 0, 99 + 60, false},
      {"a gene of the parse over the whole frame", 2, 0, 290, false},
      {"score under the bar", 8.5, 0, 20, false},
  };
  for (const Case& c : cases)
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (reverse ? ", reverse strand" : ", forward strand"));
      Stretch s(reverse);
      Gap_Gene_Settings set;
      set.Min_Score = c.min_score;
      set.Max_Overlap = 60;
      std::vector<Gene_Call> genes = {reverse ? Parse_Gene(N - 1 - c.parse_right, N - 1 - c.parse_left)
                                              : Parse_Gene(c.parse_left, c.parse_right)};
      Add_Gap_Genes(s.Letters, s.Scores, set, genes);
      if (!c.taken) {
        EXPECT_EQ(genes.size(), 1u);
        continue;
      }
      ASSERT_EQ(genes.size(), 2u);
      const Gene_Call& g = genes[1];
      EXPECT_EQ(g.Reverse, reverse);
      EXPECT_EQ(g.Left, reverse ? N - 1 - 242 : 99);
      EXPECT_EQ(g.Right, reverse ? N - 1 - 99 : 242);
      ASSERT_EQ(g.Fragments.size(), 1u);
      EXPECT_EQ(g.Fragments[0].Frame, reverse ? -1 : 1);
      EXPECT_EQ(g.Fragments[0].Left, g.Left);
      EXPECT_EQ(g.Fragments[0].Right, g.Right);
      EXPECT_TRUE(g.Complete());
    }
}

TEST(GapGenes, OpenFramesMustLieWhollyInTheScoredBasesAndReadOnlyNucleotides)
{
  for (bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "the scores end before the frame's stop" : "an unknown letter inside the frame");
    Stretch s(false);
    if (cut) s.Scores.To = 240;
    else s.Letters[150] = 'N';
    Gap_Gene_Settings set;
    set.Min_Score = 2;
    std::vector<Gene_Call> genes;
    Add_Gap_Genes(s.Letters, s.Scores, set, genes);
    EXPECT_TRUE(genes.empty());
  }
}
