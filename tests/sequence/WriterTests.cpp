// The corrected sequence and the protein translations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequence/SeqWriters.h"

namespace {

template <class F>
std::string Capture(F write)
{
  FILE* f = tmpfile();
  write(f);
  std::string out;
  rewind(f);
  // An int keeps EOF apart from a byte of value 255.
  int c;
  while ((c = fgetc(f)) != EOF) out += (char)c;
  fclose(f);
  return out;
}

// Only a bare pointer reaches the writer, so the path must be long enough by itself; the tests
// give it one entry more than the sequence has letters.
std::string Corrected(const DNASeq& s, const std::vector<unsigned char>& path)
{
  return Capture([&](FILE* f) { Write_Corrected_Sequence(f, s, path.data()); });
}

// A line feed follows each full line of 50 letters, so 100 letters end with one and the 101st
// stands on a line left open.
TEST(WriterTests, CorrectedSequenceLinesAndPlaceholders)
{
  std::string hundred(100, 'a');
  DNASeq s100 = DNASeq::From_Letters(hundred.c_str(), "x");
  std::string line(50, 'a');
  EXPECT_EQ(Corrected(s100, std::vector<unsigned char>(101, 12)),
            "> x [corrected by Zelkan]\n" + line + "\n" + line + "\n");
  DNASeq s101 = DNASeq::From_Letters((hundred + "R").c_str(), "x");
  EXPECT_EQ(Corrected(s101, std::vector<unsigned char>(102, 12)),
            "> x [corrected by Zelkan]\n" + line + "\n" + line + "\nr");

  DNASeq s = DNASeq::From_Letters("ACGT", "y");
  // Entry 0 carries 0x80 and two n appear before the a; entry 2 carries 0x40 and a single n
  // appears after the g. The entries without these bits add nothing.
  std::vector<unsigned char> path = {0x80, 0, 0x40 | 1, 1, 12};
  EXPECT_EQ(Corrected(s, path), "> y [corrected by Zelkan]\nnnacgnt");
}

std::string Translation(const DNASeq& s, int from, int to, int frame, int offset)
{
  return Capture([&](FILE* f) { s.Translate(f, from, to, frame, offset); });
}

// The offset is taken off the positions before letters are fetched, while the header keeps them as
// given: 1001 to 1009 with offset 1000 reads letters 1 to 9. In the cut gene, frame 2 skips the g,
// reads aaa and tga, and drops the last two letters.
TEST(WriterTests, TranslationOfBothStrands)
{
  DNASeq s = DNASeq::From_Letters("atgaaatga", "g1");
  EXPECT_EQ(Translation(s, 1, 9, 1, 0), "> [Translation of g1 (1-9), frame 1]\nMK*\n");
  EXPECT_EQ(Translation(s, 1001, 1009, 1, 1000), "> [Translation of g1 (1001-1009), frame 1]\nMK*\n");
  DNASeq amb = DNASeq::From_Letters("atgnaatga", "g2");
  EXPECT_EQ(Translation(amb, 1, 9, 1, 0), "> [Translation of g2 (1-9), frame 1]\nMX*\n");
  // Reverse complement of atgaaatga: the gene on the other strand.
  DNASeq rev = DNASeq::From_Letters("tcatttcat", "g3");
  EXPECT_EQ(Translation(rev, 1, 9, -1, 0), "> [Translation of g3 (1-9), frame -1]\nMK*\n");
  // A gene cut by the left end is aligned to its frame.
  DNASeq cut = DNASeq::From_Letters("gaaatgaaa", "g4");
  EXPECT_EQ(Translation(cut, 1, 9, 2, 0), "> [Translation of g4 (1-9), frame 2]\nK*\n");
}

// The 50th residue closes its line and the end of the translation adds another line feed, hence
// the blank line.
TEST(WriterTests, FiftyResiduesPerLine)
{
  std::string gene;
  for (int k = 0; k < 50; k++) gene += "aaa";
  DNASeq s = DNASeq::From_Letters(gene.c_str(), "z");
  EXPECT_EQ(Translation(s, 1, 150, 1, 0), "> [Translation of z (1-150), frame 1]\n" + std::string(50, 'K') + "\n\n");
}

}  // namespace
