// Nucleotide codes, strand views and the codon tests on ambiguous triplets.
#include <gtest/gtest.h>
#include <unistd.h>

#include "sequence/DNASeq.h"

namespace {

struct CodonCase {
  const char* letters;  // the triplet, read at position 0 on the forward strand
  double start, start_atg_only, stop, stop_tga_sense, weight;
};

TEST(CodonTests, ForwardTripletsCountTheirReadings)
{
  const CodonCase cases[] = {
      {"atg", 1, 1, 0, 0, 0.8},        {"gtg", 1, 0, 0, 0, 0.1},       {"ttg", 1, 0, 0, 0, 0.1},
      {"ctg", 0, 0, 0, 0, 0},          {"ntg", 0.75, 0.25, 0, 0, 1.0 / 3}, {"rtg", 1, 0.5, 0, 0, 0.45},
      {"taa", 0, 0, 1, 1, 0},          {"tag", 0, 0, 1, 1, 0},         {"tga", 0, 0, 1, 0, 0},
      {"trr", 0, 0, 0.75, 0.5, 0},     {"tan", 0, 0, 0.5, 0.5, 0},     {"nnn", 3.0 / 64, 1.0 / 64, 3.0 / 64, 2.0 / 64, 1.0 / 3},
      {"tgg", 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    DNASeq s = DNASeq::From_Letters(c.letters);
    SCOPED_TRACE(c.letters);
    EXPECT_DOUBLE_EQ(s.Start_Probability(0, +1, false), c.start);
    EXPECT_DOUBLE_EQ(s.Start_Probability(0, +1, true), c.start_atg_only);
    EXPECT_DOUBLE_EQ(s.Stop_Probability(0, +1, false), c.stop);
    EXPECT_DOUBLE_EQ(s.Stop_Probability(0, +1, true), c.stop_tga_sense);
    if (c.start > 0) {
      EXPECT_NEAR(s.Start_Weight(0, +1), c.weight, 1e-12);
    }
  }
}

TEST(CodonTests, ReverseStrandReadsComplementsLeftwards)
{
  // Forward tta, cta, tca at p-2..p are taa, tag, tga on the other strand.
  for (const char* fwd : {"ggtta", "ggcta", "ggtca"}) {
    DNASeq s = DNASeq::From_Letters(fwd);
    EXPECT_DOUBLE_EQ(s.Stop_Probability(4, -1, false), 1) << fwd;
    EXPECT_DOUBLE_EQ(s.Stop_Probability(3, -1, false), 0) << fwd;
  }
  DNASeq tca = DNASeq::From_Letters("tca");
  EXPECT_DOUBLE_EQ(tca.Stop_Probability(2, -1, true), 0);
  // cat read leftwards on the complement is atg.
  DNASeq cat = DNASeq::From_Letters("ccat");
  EXPECT_DOUBLE_EQ(cat.Start_Probability(3, -1, true), 1);
  EXPECT_NEAR(cat.Start_Weight(3, -1), 0.8, 1e-12);
}

TEST(CodonTests, PositionsBeyondTheEndsReadAsN)
{
  DNASeq s = DNASeq::From_Letters("ccccat");
  // "at" at the very end: the missing third base may be g in one reading of four.
  EXPECT_DOUBLE_EQ(s.Start_Probability(4, +1, false), 0.25);
  EXPECT_EQ(s.Codon_Count(4, 0), 4);
  EXPECT_EQ(s(-1, 0), 15);
  EXPECT_EQ(s(6, 2), 15);
  // On the reverse strand a codon starting at position 1 runs off the left end.
  DNASeq t = DNASeq::From_Letters("atccc");
  EXPECT_DOUBLE_EQ(t.Start_Probability(1, -1, true), 0.25);
}

TEST(CodonTests, StrandViewsAndLetters)
{
  DNASeq s = DNASeq::From_Letters("AcGtRyN");
  EXPECT_EQ(s(0, 0), 1);
  EXPECT_EQ(s(0, 1), 8);
  EXPECT_EQ(s(0, 2), 15);  // complement of n
  EXPECT_EQ(s(1, 2), s(5, 1));
  EXPECT_EQ(s.Letter(4), 'r');
  EXPECT_EQ(s.Complement_Letter(4), 'y');
  EXPECT_EQ(s.Letter(99), 'n');
  EXPECT_TRUE(s.Is_Ambiguous(4));
  EXPECT_FALSE(s.Is_Ambiguous(3));
  EXPECT_TRUE(s.Is_Ambiguous(-1));
  EXPECT_EQ(s.Resolved_Code(4), Base_G);  // r resolves to g
  EXPECT_EQ(s.Resolved_Code(6), Base_C);  // n resolves to c
  char out[8];
  s.Write_Letters(3, 4, out, false);
  EXPECT_STREQ(out, "tryn");
  s.Write_Letters(3, 4, out, true);
  EXPECT_STREQ(out, "tgcc");
  s.Write_Letters(3, -4, out, false);  // reverse complement read leftwards from 3
  EXPECT_STREQ(out, "acgt");
}

TEST(CodonTests, LetterCodesAndComposition)
{
  testing::internal::CaptureStderr();
  DNASeq s = DNASeq::From_Letters("Vu", "seqA");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.Letter(0), 'v');
  EXPECT_EQ(s.Letter(1), 'n');
  EXPECT_EQ(err, "Not a DNA character `u' in string seqA\nReplaced by `N'.\n");

  DNASeq c = DNASeq::From_Letters("aann");  // each n adds one to every base
  EXPECT_DOUBLE_EQ(c.Composition[Base_A], 4.0 / 10);
  EXPECT_DOUBLE_EQ(c.Composition[Base_G], 2.0 / 10);
  EXPECT_DOUBLE_EQ(c.Pair_Frequency(0), (0.4 + 0.2) / 2);
  EXPECT_DOUBLE_EQ(c.Pair_Frequency(4), 0);
}

TEST(CodonTestsDeathTest, ModeAboveTwoStopsOnStandardOutput)
{
  DNASeq s = DNASeq::From_Letters("acgt");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        (void)s(0, 3);
      },
      testing::ExitedWithCode(1), "Error, call to DNASeq :: operator \\(\\) with mode >2\n");
}

}  // namespace
