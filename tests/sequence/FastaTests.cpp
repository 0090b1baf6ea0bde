// The FASTA reader: first record only, header names, streams without a header,
// growth of the store, and refused headers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "sequence/DNASeq.h"

namespace {

// The text goes through a temporary file, so the reader gets a stream it can seek in; Read_Pipe
// feeds the same bytes through one it can't.
DNASeq Read_Text(const std::string& text)
{
  FILE* f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  // The write leaves the position at the end, so without this the reader would meet end of file at
  // once. C also asks for a repositioning between writing and reading one stream.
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

// The cases show that letters are lowered and white space inside a sequence is dropped. A name
// ends at a tab or the line end but keeps its spaces, even a leading one.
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
  // The messages come out while the sequence is being read, so the capture has to start before
  // Read_Text.
  testing::internal::CaptureStderr();
  DNASeq s = Read_Text("acgt\nAC-1\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.Name, "");
  EXPECT_EQ(Letters(s), "acgtacnn");
  EXPECT_EQ(err,
            "Not a DNA character `-' in string \nReplaced by `N'.\n"
            "Not a DNA character `1' in string \nReplaced by `N'.\n");
}

// The same bytes through a pipe, which cannot be rewound.
DNASeq Read_Pipe(const std::string& text)
{
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // The write needs its own thread: a pipe holds a limited amount, and a text of 150000 bytes can
  // block the writer until the reader drains it.
  std::thread writer([&] {
    EXPECT_EQ(write(fds[1], text.data(), text.size()), (ssize_t)text.size());
    // The reader sees end of file only once the write end is closed.
    close(fds[1]);
  });
  FILE* f = fdopen(fds[0], "r");
  DNASeq s(f);
  // The join comes before fclose, since a write to a pipe with no reader raises SIGPIPE. It also
  // keeps text and fds alive for as long as the thread uses them.
  writer.join();
  fclose(f);
  return s;
}

TEST(FastaTests, PipeAndFileGiveTheSameRecord)
{
  std::string long_body;
  // This makes 30000 lines of four letters. With no header in front, the reader must go through
  // all of it and still return every letter, though a pipe offers no second pass.
  for (int i = 0; i < 150000; i++) long_body += "acgt\n"[i % 5];
  for (const std::string& text : {std::string("acgtacgt\n"), std::string("acgt\nAC-1\n"), long_body,
                                  std::string("junk\n>x\nggcc\n>y\nt\n"), std::string(">z\n") + long_body}) {
    SCOPED_TRACE(text.substr(0, 20));
    testing::internal::CaptureStderr();
    DNASeq file = Read_Text(text);
    std::string file_err = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    DNASeq piped = Read_Pipe(text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), file_err);
    // Two empty results would also agree, so at least one letter is required.
    EXPECT_GT(piped.Length, 0);
    EXPECT_EQ(piped.Name, file.Name);
    EXPECT_EQ(Letters(piped), Letters(file));
    for (int k = 0; k < 4; k++) EXPECT_EQ(piped.Composition[k], file.Composition[k]);
  }
}

TEST(FastaTests, UnreadableStreamIsAnErrorNamingIt)
{
  // A directory opens for reading but yields no byte; a closed descriptor
  // (standard input closed by the caller) neither.
  char dir[] = "/tmp/zk-fasta-dir-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  FILE* f = fopen(dir, "r");
  ASSERT_NE(f, nullptr);
  DNASeq s;
  std::string error;
  EXPECT_FALSE(DNASeq::Read_First_Record(f, "genome.fa", s, error));
  EXPECT_EQ(error, "ERROR:  Could not read genome.fa: Is a directory");
  // The constructor turns the same failure into exit status 1, where Read_First_Record returns
  // false and fills the error text.
  EXPECT_EXIT(DNASeq(f, "genome.fa"), testing::ExitedWithCode(1), "^ERROR:  Could not read genome.fa: Is a directory\n$");
  fclose(f);
  rmdir(dir);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  f = fdopen(fds[0], "r");
  // Closing the descriptor underneath the open stream makes the next read fail with a bad
  // descriptor.
  close(fds[0]);
  close(fds[1]);
  EXPECT_FALSE(DNASeq::Read_First_Record(f, "standard input", s, error));
  EXPECT_EQ(error, "ERROR:  Could not read standard input: Bad file descriptor");
  fclose(f);

  // An empty stream is an empty sequence, not an error.
  f = tmpfile();
  EXPECT_TRUE(DNASeq::Read_First_Record(f, "empty.fa", s, error));
  EXPECT_EQ(s.Length, 0);
  fclose(f);
}

TEST(FastaTests, StoreGrowsInBlocks)
{
  std::string text = ">long\n";
  for (int i = 0; i < 25003; i++) text += "acgt"[i % 4];
  DNASeq s = Read_Text(text);
  EXPECT_EQ(s.Length, 25003);
  EXPECT_EQ(s.Capacity, 30000);
  EXPECT_EQ(s.Letter(25002), 'g');
  // Letters 0 to 24999 hold 6250 whole acgt groups and the last three are a, c and g, so t occurs
  // 6250 times. Composition is thus a share of the length.
  EXPECT_DOUBLE_EQ(s.Composition[Base_T], 6250.0 / 25003);
}

TEST(FastaTestsDeathTest, OverlongOrUnterminatedHeaderIsRefused)
{
  // The longest header line accepted is 300 characters: the > sign, 298 of name and the line feed.
  // One more x is refused.
  std::string longest(298, 'x');
  DNASeq ok = Read_Text(">" + longest + "\nac\n");
  EXPECT_EQ(ok.Name.size(), 298u);
  EXPECT_EXIT(Read_Text(">" + longest + "x\nac\n"), testing::ExitedWithCode(1), "ERROR:  FASTA header line");
  EXPECT_EXIT(Read_Text(">no line feed"), testing::ExitedWithCode(1), "ERROR:  FASTA header line");
}

}  // namespace
