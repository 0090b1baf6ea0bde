// Gene annotations (gene table, GFF3), the checks that keep clean genes, and
// the gene sets of self-training (long open reading frames, predicted lists).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "TempFiles.h"
#include "training/GeneSources.h"
#include "training/SelfTraining.h"

namespace {

std::string Write_Fixture(const char* name, const std::string& text)
{
  std::string path = Temp(name);
  FILE* out = fopen(path.c_str(), "w");
  fputs(text.c_str(), out);
  fclose(out);
  return path;
}

std::string Letters(const std::vector<uint8_t>& digits)
{
  std::string s;
  for (uint8_t d : digits) s += "ACGTN"[d];
  return s;
}

// chr1, 1-based:  1-9 ATGAAATAA (+, clean)   12-23 TTACCCGGGCAT (-, clean:
// ATGCCCGGGTAA)   26-37 ATGTAAGGGTAA (+, in-frame stop)   40-50 ATGAAAAATAA
// (+, 11 bases). chr2: 3-11 ATGCCCTAG (+, clean).
const char* Genome_Text =
    ">chr1 test chromosome\n"
    "ATGAAATAACCTTACCCGGGCATCCATGTAAGGGTAAGG\n"
    "ATGAAAAATAACCCCCCCCCC\n"
    ">chr2 second record\n"
    "GGATGCCCTAGGG\n";

class GeneSources : public ::testing::Test {
 protected:
  void SetUp() override
  {
    std::string error;
    ASSERT_TRUE(Read_Genome(Write_Fixture("genome.fa", Genome_Text).c_str(), records, error)) << error;
  }
  std::vector<Genome_Record> records;
};

TEST_F(GeneSources, GenomeRecordsKeepTheirIdsAndLetters)
{
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Id, "chr1");
  EXPECT_EQ(records[0].Header, "chr1 test chromosome");
  EXPECT_EQ(records[0].Digits.size(), 60u);
  EXPECT_EQ(Letters(records[1].Digits), "GGATGCCCTAGGG");
}

TEST_F(GeneSources, GeneTableKeepsCleanGenesOfBothStrands)
{
  std::string table = Write_Fixture("genes.tsv",
                                    "#start\tend\tstrand\tflag\tid\tdetail\n"
                                    "1\t9\t+\tok\tg1\t-\n"
                                    "12\t23\t-\tok\tg2\t-\n"
                                    "26\t37\t+\tok\tg3\t-\n"
                                    "40\t50\t+\tok\tg4\t-\n"
                                    "1\t23\t+\tpseudo\tg5\tpseudo\n"
                                    "3\t11\t+\tframeshifted-or-joined\tg6\tjoin\n"
                                    "55\t66\t+\tok\tg7\t-\n");
  std::vector<Gene> genes;
  Gene_Tally tally;
  std::string error;
  ASSERT_TRUE(Read_Gene_Table(table.c_str(), records, genes, tally, error)) << error;
  Keep_Clean_Genes(records, genes, tally);
  EXPECT_EQ(tally.Read, 7);
  EXPECT_EQ(tally.Flagged, 2);
  EXPECT_EQ(tally.Bad_Frame, 2);
  EXPECT_EQ(tally.Outside, 1);
  EXPECT_EQ(tally.Used, 2);
  ASSERT_EQ(genes.size(), 2u);
  std::vector<uint8_t> sense;
  Gene_Sense_Digits(records[0], genes[0], sense);
  EXPECT_EQ(Letters(sense), "ATGAAATAA");
  EXPECT_TRUE(genes[1].Reverse);
  EXPECT_EQ(genes[1].Left, 11);
  EXPECT_EQ(genes[1].Right, 22);
  Gene_Sense_Digits(records[0], genes[1], sense);
  EXPECT_EQ(Letters(sense), "ATGCCCGGGTAA");
}

TEST_F(GeneSources, Gff3MatchesRecordsAndLeavesOutFlaggedAndJoinedGenes)
{
  std::string gff = Write_Fixture("genes.gff3",
                                  "##gff-version 3\n"
                                  "chr1\tsrc\tgene\t1\t9\t.\t+\t.\tID=gene-g1\n"
                                  "chr1\tsrc\tCDS\t1\t9\t.\t+\t0\tID=cds-g1;Parent=gene-g1\n"
                                  "chr1\tsrc\tCDS\t12\t23\t.\t-\t0\tID=cds-g2;product=x\n"
                                  "chr1\tsrc\tCDS\t26\t37\t.\t+\t0\tID=cds-g3\n"
                                  "chr1\tsrc\tCDS\t1\t6\t.\t+\t0\tID=cds-join\n"
                                  "chr1\tsrc\tCDS\t10\t12\t.\t+\t0\tID=cds-join\n"
                                  "chr1\tsrc\tCDS\t40\t48\t.\t+\t0\tID=cds-p;partial=true;start_range=.,40\n"
                                  "chr1\tsrc\tCDS\t12\t20\t.\t+\t0\tID=cds-ps;pseudo=true\n"
                                  "chr2\tsrc\tCDS\t3\t11\t.\t+\t0\tID=cds-c2\n"
                                  "plasmid9\tsrc\tCDS\t1\t9\t.\t+\t0\tID=cds-x\n"
                                  "##FASTA\n>chr1\nACGT\n");
  std::vector<Gene> genes;
  Gene_Tally tally;
  std::string error;
  ASSERT_TRUE(Read_Gff3(gff.c_str(), records, genes, tally, error)) << error;
  Keep_Clean_Genes(records, genes, tally);
  EXPECT_EQ(tally.Read, 8);
  EXPECT_EQ(tally.Flagged, 3);
  EXPECT_EQ(tally.Unknown_Record, 1);
  EXPECT_EQ(tally.Bad_Frame, 1);
  ASSERT_EQ(tally.Used, 3);
  std::vector<uint8_t> sense;
  std::vector<std::string> kept;
  for (const Gene& g : genes) {
    Gene_Sense_Digits(records[g.Record], g, sense);
    kept.push_back(std::to_string(g.Record) + ":" + Letters(sense));
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"0:ATGAAATAA", "0:ATGCCCGGGTAA", "1:ATGCCCTAG"}));
}

TEST_F(GeneSources, MalformedAnnotationsAreRefusedWithTheLine)
{
  struct Bad_Case {
    const char* Text;
    bool Gff;
  };
  const Bad_Case cases[] = {
      {"#h\n1\t9\t+\tok\tg1\t-\n9\t1\t+\tok\tg2\t-\n", false},  // start after end
      {"#h\n1\t9\tx\tok\tg1\t-\n", false},                      // no strand
      {"#h\n0\t9\t+\tok\tg1\t-\n", false},                      // positions are 1-based
      {"chr1\tsrc\tCDS\t1\t9\t.\t+\n", true},                   // too few columns
      {"chr1\tsrc\tCDS\t1\tnine\t.\t+\t0\tID=a\n", true},       // end not a number
  };
  for (const Bad_Case& c : cases) {
    std::string path = Write_Fixture("bad.txt", c.Text);
    std::vector<Gene> genes;
    Gene_Tally tally;
    std::string error;
    bool ok = c.Gff ? Read_Gff3(path.c_str(), records, genes, tally, error)
                    : Read_Gene_Table(path.c_str(), records, genes, tally, error);
    EXPECT_FALSE(ok) << c.Text;
    EXPECT_NE(error.find("line"), std::string::npos) << error;
  }
  std::vector<Gene> genes;
  Gene_Tally tally;
  std::string error;
  EXPECT_FALSE(Read_Gene_Table("/nonexistent/genes.tsv", records, genes, tally, error));
  EXPECT_FALSE(Read_Genome("/nonexistent/genome.fa", records, error));
}

TEST(SelfTrainingGenes, LongestOrfPerStopOnBothStrands)
{
  // Forward ORF ATG AAA ATG CCC GGG TAA at 3..20 (from the first ATG);
  // reverse ORF GTG AAA CCC AAA TTT TAG at 23..40 read on the other strand.
  Genome_Record record;
  for (char c : std::string("CCCATGAAAATGCCCGGGTAACCCTAAAATTTGGGTTTCACCCC")) record.Digits.push_back(Letter_Digit(c));
  std::vector<Gene> genes;
  Find_Long_Orfs(record, 0, 5, genes);
  ASSERT_EQ(genes.size(), 2u);
  EXPECT_EQ(genes[0].Left, 3);
  EXPECT_EQ(genes[0].Right, 20);
  EXPECT_FALSE(genes[0].Reverse);
  EXPECT_EQ(genes[1].Left, 23);
  EXPECT_EQ(genes[1].Right, 40);
  EXPECT_TRUE(genes[1].Reverse);
  genes.clear();
  Find_Long_Orfs(record, 0, 6, genes);
  EXPECT_TRUE(genes.empty());
}

TEST(SelfTrainingGenes, PredictedListKeepsOnlyUnbrokenGenes)
{
  std::string list = Write_Fixture("list.txt",
                                   "\n   Start    End  Ph.\n\n"
                                   ">      1    250 -2\n"
                                   "     300   1200  1\n"
                                   "    1300   1800 -3\n"
                                   "    2000   2500  2   |\n"
                                   "|   2501   3000  3\n"
                                   "    5000   5400  1   >\n"
                                   "   10000 1234567 -1\n");
  std::vector<Gene> genes;
  std::string error;
  ASSERT_TRUE(Read_Gene_List(list.c_str(), 0, genes, error)) << error;
  ASSERT_EQ(genes.size(), 3u);
  EXPECT_EQ(genes[0].Left, 299);
  EXPECT_EQ(genes[0].Right, 1199);
  EXPECT_FALSE(genes[0].Reverse);
  EXPECT_TRUE(genes[1].Reverse);
  EXPECT_EQ(genes[2].Right, 1234566);
}

TEST(SelfTrainingGenes, AtypicalGenesArePoorInGcAtThirdPositionsOfTheirOwnStrand)
{
  // Third codon positions: eight genes all G or C (1.0), one forward gene
  // G, A, C, A (0.5), and one reverse gene G, A, T, A (0.25): mean 0.875,
  // deviation 0.256. Read on the forward strand the reverse gene would give
  // 0.75 and leave the forward one the poorest.
  const std::string typical = "ATGGCCGCGGCCTAA", half = "ATGGCAGCCGCATAA", reverse = "TTATGCAGCTGCCAT";
  Genome_Record record;
  std::vector<Gene> genes;
  std::string letters;
  for (int g = 0; g < 10; g++) {
    letters += "CC";
    genes.push_back(Gene{0, (int)letters.size(), (int)letters.size() + 14, g == 6});
    letters += g == 6 ? reverse : g == 3 ? half : typical;
  }
  for (char c : letters) record.Digits.push_back(Letter_Digit(c));
  const std::vector<Genome_Record> records{record};
  struct {
    double spread;
    std::vector<int> selected;  // indices into genes
  } cases[] = {{1.0, {3, 6}}, {2.0, {6}}, {3.5, {}}, {-1.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}};
  for (const auto& c : cases) {
    std::vector<Gene> atypical;
    Select_Atypical_Genes(records, genes, c.spread, atypical);
    ASSERT_EQ(atypical.size(), c.selected.size()) << c.spread;
    for (size_t k = 0; k < atypical.size(); k++) {
      EXPECT_EQ(atypical[k].Left, genes[c.selected[k]].Left) << c.spread;
      EXPECT_EQ(atypical[k].Reverse, genes[c.selected[k]].Reverse) << c.spread;
    }
  }
}

}  // namespace

TEST(SelfTrainingGenes, DroppedGenesAreThoseWhoseStopNoLaterGeneEndsAt)
{
  // The stop is the right end of a forward gene and the left end of a
  // reverse one; a later gene with another start but the same stop keeps
  // the gene, one on the other strand or record does not.
  const std::vector<Gene> last = {
      Gene{0, 1000, 1299, false},  // same stop as first[0], start moved
      Gene{0, 2000, 2299, true},   // stop 2000 on the reverse strand
      Gene{1, 500, 799, false},
  };
  const std::vector<Gene> first = {
      Gene{0, 900, 1299, false},   // 0: its stop is still called
      Gene{0, 2000, 2500, true},   // 1: its stop is still called
      Gene{0, 1700, 2000, false},  // 2: ends where a reverse gene stops, on the other strand
      Gene{0, 500, 799, false},    // 3: the stop of a gene of record 1, in record 0
      Gene{0, 3000, 3299, true},   // 4: 300 bases
      Gene{0, 4000, 4298, false},  // 5: 299 bases
  };
  struct {
    int min_length;
    std::vector<int> dropped;  // indices into first
  } cases[] = {{300, {2, 3, 4}}, {299, {2, 3, 4, 5}}, {301, {2}}, {1, {2, 3, 4, 5}}};
  for (const auto& c : cases) {
    std::vector<Gene> dropped;
    Dropped_Genes(first, last, c.min_length, dropped);
    ASSERT_EQ(dropped.size(), c.dropped.size()) << c.min_length;
    for (size_t k = 0; k < dropped.size(); k++) {
      EXPECT_EQ(dropped[k].Left, first[c.dropped[k]].Left) << c.min_length;
      EXPECT_EQ(dropped[k].Reverse, first[c.dropped[k]].Reverse) << c.min_length;
    }
  }
}

TEST(SelfTrainingGenes, ChanceOrfLengthGrowsWhereStopCodonsAreRare)
{
  // Half G and C: each base 1/4, stops 3/64 (2/64 when TGA is sense); at
  // chance 1 %, ceil(ln 0.01 / ln(61/64)) = 96 sense codons (ln(62/64): 146),
  // so 291 bases (441) with the stop. Poor in G and C (A and T each 0.4),
  // stops are commoner and the length shorter; rich in G and C, longer.
  auto record_of = [](const std::string& letters) {
    Genome_Record r;
    for (int k = 0; k < 100; k++)
      for (char c : letters) r.Digits.push_back(Letter_Digit(c));
    return std::vector<Genome_Record>{r};
  };
  const auto even = record_of("ACGT"), poor = record_of("AAAATTTTCG"), rich = record_of("GGGGCCCCAT");
  EXPECT_EQ(Chance_Orf_Length(even, 0.01, false), 291);
  EXPECT_EQ(Chance_Orf_Length(even, 0.01, true), 441);
  const int poor_length = Chance_Orf_Length(poor, 0.01, false), rich_length = Chance_Orf_Length(rich, 0.01, false);
  EXPECT_LT(poor_length, 291);
  EXPECT_GT(rich_length, 291);
  EXPECT_EQ(poor_length % 3, 0);
  // No letter to count, or no chance asked for: no length qualifies.
  EXPECT_EQ(Chance_Orf_Length(record_of("NNNN"), 0.01, false), INT_MAX);
  EXPECT_EQ(Chance_Orf_Length(even, 0, false), INT_MAX);
}
