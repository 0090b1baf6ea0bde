// Word counting over genes and the smoothed estimates built from the counts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "training/Genome.h"
#include "training/WordCounts.h"

namespace {

std::vector<uint8_t> Digits(const std::string& letters)
{
  std::vector<uint8_t> d;
  for (char c : letters) d.push_back(Letter_Digit(c));
  return d;
}

int Word_Index(const std::string& word)
{
  int value = 0;
  for (char c : word) value = value * 4 + Letter_Digit(c);
  return Word_Offset[word.size()] + value;
}

struct Count_Case {
  int Record;
  const char* Word;
  uint32_t Expected;
};

TEST(CountGeneWords, HandCheckedCountsOnBothStrands)
{
  // ATG AAA TAA: codon position 1 at A(0) A(3) T(6), position 2 at T(1) A(4)
  // A(7), position 3 at G(2) A(5) A(8). On the opposite strand (reverse
  // complement TTATTTCAT) the word of a base ends with its complement and its
  // context is the complement of the bases after it; on the coding strand the
  // word ends with the base and its context is the bases before it.
  std::vector<uint8_t> gene = Digits("ATGAAATAA");
  Word_Counts counts;
  Count_Gene_Words(gene.data(), (int)gene.size(), counts);
  const Count_Case cases[] = {
      // record 0: opposite strand, codon position 1
      {0, "T", 2}, {0, "A", 1}, {0, "AT", 1}, {0, "TT", 1}, {0, "TA", 1}, {0, "TTATTTCAT", 1},
      // record 1: opposite strand, codon position 3 (G, A, A -> C, T, T)
      {1, "C", 1}, {1, "T", 2}, {1, "TTATTTC", 1},
      // record 2: opposite strand, codon position 2 (T, A, A -> A, T, T)
      {2, "A", 1}, {2, "T", 2}, {2, "CA", 1},
      // record 3: coding strand, codon position 1
      {3, "A", 2}, {3, "T", 1}, {3, "GA", 1}, {3, "AT", 1}, {3, "ATGAAAT", 1},
      // record 4: coding strand, codon position 3; record 5: position 2
      {4, "ATG", 1}, {4, "ATGAAATAA", 1}, {5, "T", 1}, {5, "AT", 1},
  };
  for (const Count_Case& c : cases)
    EXPECT_EQ(counts.Counts[c.Record][Word_Index(c.Word)], c.Expected) << "record " << c.Record << " word " << c.Word;
  // Only words wholly inside the gene count: one nine-letter word per strand.
  uint32_t nine_letter_words = 0;
  for (int m = 0; m < Model_Count; m++)
    for (int k = Word_Offset[9]; k < Matrix_Entries; k++) nine_letter_words += counts.Counts[m][k];
  EXPECT_EQ(nine_letter_words, 2u);
}

TEST(CountGeneWords, WordsAcrossAnAmbiguousBaseAreSkipped)
{
  std::vector<uint8_t> gene = Digits("ATGNAATAA");
  Word_Counts counts;
  Count_Gene_Words(gene.data(), (int)gene.size(), counts);
  // Coding strand, codon position 1: A(0) and T(6) count; N(3) does not.
  EXPECT_EQ(counts.Counts[3][Word_Index("A")], 1u);
  EXPECT_EQ(counts.Counts[3][Word_Index("T")], 1u);
  // T(6) has only "AAT" of upstream context before the N.
  EXPECT_EQ(counts.Counts[3][Word_Index("AAT")], 1u);
  uint32_t longer = 0;
  for (int k = Word_Offset[4]; k < Word_Offset[5]; k++) longer += counts.Counts[3][k];
  EXPECT_EQ(longer, 0u);
}

// Probabilities of one model: every context's letters sum to 1 at every
// length (up to the floor that keeps a letter from being stored as 0), and no
// letter is 0.
void Expect_Proper_Model(const std::vector<float>& p)
{
  EXPECT_EQ(p[0], 1.0f);
  for (int L = 1; L <= Matrix_Word_Len; L++)
    for (int g = Word_Offset[L]; g < (L < Matrix_Word_Len ? Word_Offset[L + 1] : Matrix_Entries); g += 4) {
      double sum = p[g] + p[g + 1] + p[g + 2] + p[g + 3];
      ASSERT_NEAR(sum, 1.0, 1e-6 + 3 * Min_Stored_Probability) << "length " << L << " group " << g;
      for (int a = 0; a < 4; a++) ASSERT_GT(p[g + a], 0.0f);
    }
}

TEST(EstimateModel, ContextsSumToOneAndUnseenLettersKeepAShare)
{
  std::vector<uint8_t> gene = Digits("ATGAAAGCAGCATTTAAACTGCTGGCGTAA");
  Word_Counts counts;
  Count_Gene_Words(gene.data(), (int)gene.size(), counts);
  std::vector<float> p(Matrix_Entries);
  for (double strength : {0.5, 4.0, 100.0}) {
    Estimate_Model(counts.Counts[0].data(), Longest_Context, strength, p.data());
    Expect_Proper_Model(p);
  }
  // Hand check of the one-letter level, strength 4: codon position 1 bases
  // A A G G T A C C G T, complements on the opposite strand T T C C A T G G C A:
  // A 2, C 3, G 2, T 3 of 10.
  Estimate_Model(counts.Counts[0].data(), Longest_Context, 4.0, p.data());
  EXPECT_NEAR(p[Word_Index("A")], (2 + 1.0) / 14, 1e-6);
  EXPECT_NEAR(p[Word_Index("C")], (3 + 1.0) / 14, 1e-6);
  // A context never seen takes the estimate of its longest seen suffix
  // (GG never occurs on that strand, G does).
  EXPECT_EQ(p[Word_Index("GGGGA")], p[Word_Index("GA")]);
  EXPECT_NE(p[Word_Index("GA")], p[Word_Index("A")]);
}

TEST(EstimateModel, ContextCapCarriesTheCappedEstimate)
{
  std::vector<uint8_t> gene = Digits("ATGGCTGCTAAAGCTGCAGCTTTAGCATAA");
  Word_Counts counts;
  Count_Gene_Words(gene.data(), (int)gene.size(), counts);
  std::vector<float> full(Matrix_Entries), capped(Matrix_Entries);
  Estimate_Model(counts.Counts[3].data(), Longest_Context, 1.0, full.data());
  Estimate_Model(counts.Counts[3].data(), 2, 1.0, capped.data());
  Expect_Proper_Model(capped);
  for (const char* word : {"GCTGCA", "ATGGCTGCT", "AAAAAAGCA", "TTA"}) {
    std::string w(word);
    std::string tail = w.substr(w.size() - 3);  // two letters of context
    EXPECT_EQ(capped[Word_Index(w)], full[Word_Index(tail)]) << word;
  }
  // Up to the cap the estimates are the same.
  EXPECT_EQ(capped[Word_Index("GCA")], full[Word_Index("GCA")]);
  // Context cap 0: every word carries the letter frequencies.
  Estimate_Model(counts.Counts[3].data(), 0, 1.0, capped.data());
  EXPECT_EQ(capped[Word_Index("ATGGCTGCA")], full[Word_Index("A")]);
}

TEST(CountGeneWords, WordsFoldedLaterCountTheSameAsWordsCountedAtOnce)
{
  // Genes shorter and longer than a whole word, with ambiguous letters that
  // cut the runs, on both strands and every codon position.
  std::vector<std::string> genes = {"ATGAAATAA", "ATG", "ATGCNNGTACGTTAGCATGCATTTAA", "ACGTNACGTACGTAC"};
  uint32_t seed = 12345;
  for (int g = 0; g < 20; g++) {
    std::string gene;
    int len = 30 + g * 17;
    for (int k = 0; k < len; k++) {
      seed = seed * 1103515245u + 12345u;
      gene += (seed >> 16) % 97 == 0 ? 'N' : "ACGT"[(seed >> 16) & 3];
    }
    genes.push_back(gene);
  }
  for (bool predictor_only : {false, true}) {
    Word_Counts at_once, folded;
    for (int round = 0; round < 2; round++) {  // the second round after Clear
      at_once.Clear();
      folded.Clear();
      for (const std::string& gene : genes) {
        std::vector<uint8_t> d = Digits(gene);
        Count_Gene_Words(d.data(), (int)d.size(), at_once, predictor_only);
        Count_Gene_Words(d.data(), (int)d.size(), folded, predictor_only, true);
      }
      Fold_Full_Words(folded);
      for (int m = 0; m < Model_Count; m++)
        EXPECT_TRUE(at_once.Counts[m] == folded.Counts[m]) << "model " << m << " round " << round;
    }
  }
}

TEST(EstimateModel, WellSampledContextsApproachTheirFrequencies)
{
  Word_Counts counts;
  std::vector<uint32_t>& c = counts.Counts[0];
  c[Word_Index("A")] = 1000000;  // letters: A only
  c[Word_Index("AA")] = 900000;
  c[Word_Index("AC")] = 100000;
  std::vector<float> p(Matrix_Entries);
  Estimate_Model(c.data(), Longest_Context, 4.0, p.data());
  EXPECT_NEAR(p[Word_Index("AA")], 0.9, 1e-5);
  EXPECT_NEAR(p[Word_Index("AC")], 0.1, 1e-5);
  // Letters never seen after a frequent context fall to the floor, never to 0.
  EXPECT_EQ(p[Word_Index("AG")], Min_Stored_Probability);
  EXPECT_EQ(Encode_Probability(p[Word_Index("AG")]), 1);
}

}  // namespace

TEST(CountStretchWords, BothStrandsInOneModelAndNoWordAcrossAnAmbiguousBase)
{
  // ACGNTT: words of A, AC, ACG, C, CG, G, T, TT, T on the given strand;
  // on the reverse complement AANCGT: A, AA, A, C, CG, CGT, G, GT, T.
  std::vector<uint8_t> stretch = Digits("ACGNTT");
  std::vector<uint32_t> counts(Matrix_Entries, 0);
  Count_Stretch_Words(stretch.data(), (int)stretch.size(), counts.data());
  const Count_Case cases[] = {
      {0, "A", 3}, {0, "C", 2}, {0, "G", 2}, {0, "T", 3}, {0, "AC", 1}, {0, "ACG", 1}, {0, "CG", 2},
      {0, "TT", 1}, {0, "AA", 1}, {0, "CGT", 1}, {0, "GT", 1},
  };
  for (const Count_Case& c : cases) EXPECT_EQ(counts[Word_Index(c.Word)], c.Expected) << c.Word;
  uint32_t total = 0;
  for (uint32_t x : counts) total += x;
  EXPECT_EQ(total, 18u);
}
