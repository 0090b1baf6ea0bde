// The FASTA reader: first record only, header names, streams without a header,
// growth of the store, and refused headers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "sequence/DNASeq.h"

namespace {

DNASeq Read_Text(const std::string& text)
{
  FILE* f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  DNASeq s(f);
  fclose(f);
  return s;
}

std::string Letters(const DNASeq& s)
{
  std::string out;
  for (int i = 0; i < s.Length; i++) out += s.Letter(i);
  return out;
}

TEST(FastaTests, RecordsHeadersAndLineEnds)
{
  struct Case {
    const char* text;
    const char* name;
    const char* letters;
  } cases[] = {
      {">one\nACGT\nac\n>two\nGGGG\n", "one", "acgtac"},
      {"a comment line\n>seq1 desc\nacgt\n", "seq1 desc", "acgt"},
      {"> contig12 strain A\nAC\n", " contig12 strain A", "ac"},
      {">name\twith tab\nAC\n", "name", "ac"},
      {">crlf\r\nAcGt\r\naCgT\r\n", "crlf", "acgtacgt"},
      {">sp\n a c\tg\fT\v\n", "sp", "acgt"},
      {">empty\n", "empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DNASeq s = Read_Text(c.text);
    EXPECT_EQ(s.Name, c.name);
    EXPECT_EQ(Letters(s), c.letters);
  }
}

TEST(FastaTests, StreamWithoutHeaderIsReadWhole)
{
  testing::internal::CaptureStderr();
  DNASeq s = Read_Text("acgt\nAC-1\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.Name, "");
  EXPECT_EQ(Letters(s), "acgtacnn");
  EXPECT_EQ(err,
            "Not a DNA character `-' in string \nReplaced by `N'.\n"
            "Not a DNA character `1' in string \nReplaced by `N'.\n");
}

TEST(FastaTests, PipeWithoutHeaderComesOutEmpty)
{
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "acgtacgt\n", 9), 9);
  close(fds[1]);
  FILE* f = fdopen(fds[0], "r");
  DNASeq s(f);
  fclose(f);
  EXPECT_EQ(s.Length, 0);
}

TEST(FastaTests, StoreGrowsInBlocks)
{
  std::string text = ">long\n";
  for (int i = 0; i < 25003; i++) text += "acgt"[i % 4];
  DNASeq s = Read_Text(text);
  EXPECT_EQ(s.Length, 25003);
  EXPECT_EQ(s.Capacity, 30000);
  EXPECT_EQ(s.Letter(25002), 'g');
  EXPECT_DOUBLE_EQ(s.Composition[Base_T], 6250.0 / 25003);
}

TEST(FastaTestsDeathTest, OverlongOrUnterminatedHeaderIsRefused)
{
  std::string longest(298, 'x');
  DNASeq ok = Read_Text(">" + longest + "\nac\n");
  EXPECT_EQ(ok.Name.size(), 298u);
  EXPECT_EXIT(Read_Text(">" + longest + "x\nac\n"), testing::ExitedWithCode(1), "ERROR:  FASTA header line");
  EXPECT_EXIT(Read_Text(">no line feed"), testing::ExitedWithCode(1), "ERROR:  FASTA header line");
}

}  // namespace
