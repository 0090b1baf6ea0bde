// Genes read off hand-made parse paths: fragments joined across shifts,
// ends cut by the sequence, and GFF3 phases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotate/GeneCalls.h"
#include "annotate/Outputs.h"
#include "parse/Parse.h"

namespace {

// A path of n + 1 entries, intergenic except where set.
std::vector<unsigned char> Path_Of(int n) { return std::vector<unsigned char>(n + 1, State_Intergenic); }

void Fill(std::vector<unsigned char>& path, int from, int to, int state)
{
  for (int i = from; i <= to; i++) path[i] = (unsigned char)state;
}

}  // namespace

TEST(GeneCalls, ForwardGeneCutByADeletionIsOneGeneOfTwoFragments)
{
  // Frame +1 (state 0) from 3 to 20, then a missing base after 20 moves the
  // gene into frame +3 (state 2) up to its stop codon at 40..42.
  std::vector<unsigned char> path = Path_Of(60);
  Fill(path, 3, 20, 0);
  path[20] |= Deletion_Flag;
  Fill(path, 21, 39, 2);
  std::vector<Gene_Call> genes;
  Call_Genes(path.data(), 60, genes);
  ASSERT_EQ(genes.size(), 1u);
  const Gene_Call& g = genes[0];
  EXPECT_FALSE(g.Reverse);
  EXPECT_EQ(g.Left, 0);   // the start codon at 0..2
  EXPECT_EQ(g.Right, 42); // the stop codon at 40..42
  ASSERT_EQ(g.Fragments.size(), 2u);
  EXPECT_EQ(g.Fragments[0].Right, 20);
  EXPECT_EQ(g.Fragments[1].Left, 21);
  EXPECT_EQ(g.Fragments[1].Frame, 3);
  ASSERT_EQ(g.Shifts.size(), 1u);
  EXPECT_EQ(g.Shifts[0].Position, 20);
  EXPECT_FALSE(g.Shifts[0].Insertion);
  EXPECT_FALSE(g.Open_Left || g.Open_Right);
  EXPECT_FALSE(g.Complete());
  EXPECT_EQ(Fragment_Phase(g.Fragments[0], 60), 0);
  EXPECT_EQ(Fragment_Phase(g.Fragments[1], 60), 2);  // codons of +3 begin at 23

  // The corrected gene: one N for the missing base, so the frame holds.
  std::string letters(60, 'a');
  std::string bases = Gene_Bases(letters, g);
  EXPECT_EQ(bases.size(), 44u);
  EXPECT_EQ(bases[21], 'N');
}

TEST(GeneCalls, InsertionLeavesTheExtraBaseOutOfEveryFragment)
{
  std::vector<unsigned char> path = Path_Of(60);
  Fill(path, 3, 20, 0);
  path[20] |= Insertion_Flag;  // base 20 is extra
  Fill(path, 21, 39, 1);
  std::vector<Gene_Call> genes;
  Call_Genes(path.data(), 60, genes);
  ASSERT_EQ(genes.size(), 1u);
  ASSERT_EQ(genes[0].Fragments.size(), 2u);
  EXPECT_EQ(genes[0].Fragments[0].Right, 19);
  EXPECT_EQ(genes[0].Fragments[1].Left, 21);
  EXPECT_TRUE(genes[0].Shifts[0].Insertion);
  EXPECT_EQ(Gene_Bases(std::string(60, 'c'), genes[0]).size(), 42u);
}

TEST(GeneCalls, GenesCutByTheSequenceEndsAreOpen)
{
  // Frame -1 from the first position (no stop codon in the sequence) to a
  // start codon, and frame +2 running off the right end.
  const int n = 30;
  std::vector<unsigned char> path = Path_Of(n);
  Fill(path, 0, 9, 3);
  Fill(path, 19, n, 1);
  std::vector<Gene_Call> genes;
  Call_Genes(path.data(), n, genes);
  ASSERT_EQ(genes.size(), 2u);
  EXPECT_TRUE(genes[0].Reverse);
  EXPECT_TRUE(genes[0].Open_Left);
  EXPECT_FALSE(genes[0].Open_Right);
  EXPECT_EQ(genes[0].Right, 12);  // start codon 10..12
  EXPECT_FALSE(genes[1].Reverse);
  EXPECT_FALSE(genes[1].Open_Left);
  EXPECT_TRUE(genes[1].Open_Right);
  EXPECT_EQ(genes[1].Right, n - 1);
}

TEST(GeneOutputs, ProteinStartsWithMethionineAndLosesItsStop)
{
  // gtg aaa tga: GTG reads M as a start, the stop is dropped.
  const std::string letters = "ccc" "gtgaaatga" "ccc";
  Gene_Call g;
  g.Left = 3;
  g.Right = 11;
  g.Fragments.push_back(Gene_Fragment{3, 11, 1});
  EXPECT_EQ(Gene_Protein(letters, g, (int)letters.size(), false), "MK");
  // With genetic code 4 the TGA is tryptophan and nothing is dropped.
  EXPECT_EQ(Gene_Protein(letters, g, (int)letters.size(), true), "MKW");
}

TEST(GeneOutputs, NamesAreEscapedForGff3)
{
  EXPECT_EQ(Gff_Seqid("contig 1;x"), "contig%201%3Bx");
  EXPECT_EQ(Gff_Seqid("NC_000913.3|chr"), "NC_000913.3|chr");
  EXPECT_EQ(Gff_Value("a=b,c;d"), "a%3Db%2Cc%3Bd");
}

#include "annotate/Assembly.h"
#include "annotate/StartArrays.h"
#include "common/RunSettings.h"
#include "signals/Energy.h"
#include "signals/StartScores.h"

TEST(RecordStarts, PiecesGiveTheWholeRecordsValues)
{
  setenv("ZELKAN_DIR", DATA_DIR, 1);
  std::vector<Assembly_Record> records;
  std::string error;
  ASSERT_TRUE(Read_Assembly(FIXTURE_DIR "/ecoli_150kb.fa.gz", records, error)) << error;
  // Ambiguity letters near where the pieces meet.
  records[0].Letters[50000] = 'n';
  records[0].Letters[75010] = 'r';
  RunParameters par;
  Read_Parameter_File(par, false);
  Load_Energy_Tables();
  Prepare_Start_Scoring();
  std::vector<float> whole_f, whole_r, f, r;
  Score_Record_Starts(records[0], par, 1, whole_f, whole_r);
  for (int pieces : {2, 3, 7}) {
    Score_Record_Starts(records[0], par, pieces, f, r);
    EXPECT_TRUE(f == whole_f) << pieces;
    EXPECT_TRUE(r == whole_r) << pieces;
  }
  size_t starts = 0;
  for (float v : whole_f) starts += v > 0;
  EXPECT_GT(starts, 1000u);
}

TEST(GeneCalls, BrokenGenesTrainFragmentByFragmentInWholeCodons)
{
  // A gene of frame +1 from its start codon at 0, a missing base after 110,
  // then frame +3 up to the stop codon at 239..241.
  const int n = 300;
  std::vector<unsigned char> broken = Path_Of(n);
  Fill(broken, 3, 110, 0);
  broken[110] |= Deletion_Flag;
  Fill(broken, 111, 238, 2);
  // The same with the first fragment too short to trust.
  std::vector<unsigned char> short_first = Path_Of(n);
  Fill(short_first, 3, 20, 0);
  short_first[20] |= Deletion_Flag;
  Fill(short_first, 21, 238, 2);
  std::vector<unsigned char> whole = Path_Of(n);
  Fill(whole, 3, 110, 0);
  std::vector<unsigned char> open = Path_Of(n);
  Fill(open, 0, 110, 0);
  open[110] |= Deletion_Flag;
  Fill(open, 111, 238, 2);
  struct Case {
    const char* What;
    const std::vector<unsigned char>* Path;
    std::vector<std::pair<int, int>> Stretches;
  };
  const Case cases[] = {
      {"broken", &broken, {{0, 110}, {113, 241}}},  // the first whole codon of +3 after the shift begins at 113
      {"short fragment", &short_first, {}},
      {"complete", &whole, {{0, 113}}},
      {"open", &open, {}},
  };
  for (const Case& c : cases) {
    std::vector<Gene_Call> genes;
    Call_Genes(c.Path->data(), n, genes);
    ASSERT_EQ(genes.size(), 1u) << c.What;
    std::vector<Training_Stretch> got = Training_Stretches(genes[0], n);
    ASSERT_EQ(got.size(), c.Stretches.size()) << c.What;
    for (size_t k = 0; k < got.size(); k++) {
      EXPECT_EQ(got[k].Left, c.Stretches[k].first) << c.What << " " << k;
      EXPECT_EQ(got[k].Right, c.Stretches[k].second) << c.What << " " << k;
      EXPECT_FALSE(got[k].Reverse);
    }
  }
}
