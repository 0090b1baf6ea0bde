// The atypical coding models take over whole open reading frames of one
// frame, cut at that frame's stop codons on its own strand, and only where
// they beat both the genome's models and non-coding DNA.
#include <gtest/gtest.h>

#include <string>

#include "model/AtypicalScores.h"
#include "sequence/DNASeq.h"

namespace {

std::string Reverse_Complement(const std::string& s)
{
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'a' ? 't' : c == 't' ? 'a' : c == 'c' ? 'g' : 'c';
  return r;
}

// Scores of a sequence: the genome's models 0 everywhere, non-coding DNA
// `noncoding`, the atypical models +1 over [good_from, good_to] of frame k
// and -0.1 elsewhere. Returns frame k's scores after mixing.
std::vector<float> Mixed(const std::string& letters, int k, int good_from, int good_to, float noncoding,
                         bool tga_is_sense = false)
{
  DNASeq seq = DNASeq::From_Letters(letters.c_str());
  const int n = seq.Length;
  CodingScores scores, atypical;
  scores.Allocate(n);
  atypical.Allocate(n);
  for (int i = 0; i < n; i++) {
    scores.C[6][i] = noncoding;
    for (int f = 0; f < 6; f++) atypical.C[f][i] = f == k && i >= good_from && i <= good_to ? 1.0f : -0.1f;
  }
  CodingScores threaded = scores;
  Mix_Atypical_Scores(seq, scores, atypical, 0, tga_is_sense);
  // The frames mixed on four threads come out the same.
  Mix_Atypical_Scores(seq, threaded, atypical, 0, tga_is_sense, 4);
  for (int f = 0; f < 6; f++)
    for (int i = 0; i < n; i++) EXPECT_EQ(threaded.C[f][i], scores.C[f][i]) << "frame " << f << " at " << i;
  // The other frames never gain anything.
  for (int f = 0; f < 6; f++) {
    if (f == k) continue;
    for (int i = 0; i < n; i++) EXPECT_EQ(scores.C[f][i], 0.0f) << "frame " << f << " at " << i;
  }
  return std::vector<float>(scores.C[k].begin(), scores.C[k].begin() + n);
}

}  // namespace

TEST(AtypicalScores, WholeOpenReadingFrameOfOneFrameOnEitherStrand)
{
  // Frame +1: a stop TAA at 9..11 ends the first stretch, TAG at 21..23 the
  // second; frame +2 reads a TGA at 13..15 that must not cut frame +1.
  const std::string forward = "atgaaaaaataactgaccccctagcccccc";
  const int n = (int)forward.size();
  std::vector<float> c = Mixed(forward, 0, 0, 5, 0.0f);
  for (int i = 0; i < n; i++) EXPECT_FLOAT_EQ(c[i], i <= 11 ? (i <= 5 ? 1.0f : -0.1f) : 0.0f) << i;
  // The same on the other strand: frame -1 of the reverse complement (codons
  // ending at n - 1 modulo 3), the stretch now beginning with its stop codon.
  c = Mixed(Reverse_Complement(forward), 3, n - 6, n - 1, 0.0f);
  for (int i = 0; i < n; i++) {
    const int m = n - 1 - i;  // the mirrored position on the forward sequence
    EXPECT_FLOAT_EQ(c[i], m <= 11 ? (m <= 5 ? 1.0f : -0.1f) : 0.0f) << i;
  }
  // A stretch the genome's models already explain better stays theirs: here
  // the second one, where the atypical models gain 3 x 1 but lose 6 x 0.1 ...
  c = Mixed(forward, 0, 12, 14, 0.0f);
  for (int i = 0; i < n; i++) EXPECT_FLOAT_EQ(c[i], i >= 12 && i <= 23 ? (i <= 14 ? 1.0f : -0.1f) : 0.0f) << i;
  // ... but not when non-coding DNA explains it better still.
  c = Mixed(forward, 0, 0, 5, 0.6f);
  for (int i = 0; i < n; i++) EXPECT_EQ(c[i], 0.0f) << i;
}

TEST(AtypicalScores, TgaIsNoStopUnderGeneticCodeFour)
{
  // Frame +1 holds TGA at 9..11 and TAA at 21..23.
  const std::string letters = "atgaaaaaatgaccccccccctaacccccc";
  std::vector<float> c = Mixed(letters, 0, 0, 5, 0.0f);
  for (int i = 0; i < 12; i++) EXPECT_FLOAT_EQ(c[i], i <= 5 ? 1.0f : -0.1f) << i;
  EXPECT_EQ(c[12], 0.0f);
  // With TGA read as tryptophan the first stretch runs on to the TAA, and
  // 6 x 1 against 18 x 0.1 still gains: it is taken whole.
  c = Mixed(letters, 0, 0, 5, 0.0f, true);
  for (int i = 0; i < 24; i++) EXPECT_FLOAT_EQ(c[i], i <= 5 ? 1.0f : -0.1f) << i;
  EXPECT_EQ(c[24], 0.0f);
}
