// Failures that must never pass for success: outputs that cannot be written,
// sequence sources that cannot be read, plot labels beyond the integer range.
// And the converse: a sequence reads the same from a pipe as from a file.
#include <gtest/gtest.h>

#include "E2EHarness.h"

namespace {

std::string Tail(const std::string& text, size_t size) { return text.size() < size ? text : text.substr(text.size() - size); }

TEST(Failures, OutputThatCannotBeWrittenEndsWithStatus1)
{
  // /dev/full accepts the open and refuses every write, as a full disk does.
  struct Case {
    const char* args;
    const char* output;
  } cases[] = {
      {"-t gene.fa", "gene.fa.tra"},
      {"-C gene.fa", "gene.fa.cor"},
      {"-g gene.fa", "gene.000.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Scratch s;
    s.Write("gene.fa", Fixture("gene.fa"));
    ASSERT_EQ(s.Command(std::string("ln -s /dev/full ") + c.output).status, 0);
    RunResult r = s.Zelkan(c.args);
    EXPECT_EQ(r.status, 1);
    std::string message = std::string("ERROR:  Could not write file ") + c.output + " \n";
    EXPECT_EQ(Tail(r.err, message.size()), message) << r.err;
  }
}

TEST(Failures, UnreadableSequenceIsNoEmptySequence)
{
  Scratch s;
  ASSERT_EQ(s.Command("mkdir genome.fa").status, 0);
  RunResult r = s.Zelkan("genome.fa");
  EXPECT_EQ(r.status, 1);
  const std::string directory = "Loading sequence...ERROR:  Could not read genome.fa: Is a directory\n";
  EXPECT_EQ(Tail(r.err, directory.size()), directory);

  // Standard input closed by the caller.
  r = s.Command(std::string("ZELKAN_DIR='") + DATA_DIR + "' sh -c 'exec " + ZELKAN_PROGRAM + " <&-'");
  EXPECT_EQ(r.status, 1);
  const std::string closed = "Loading sequence...ERROR:  Could not read standard input: Bad file descriptor\n";
  EXPECT_EQ(Tail(r.err, closed.size()), closed);
  EXPECT_EQ(r.out, "");
}

TEST(Failures, SequenceWithoutHeaderReadsTheSameFromAPipeAndAFile)
{
  Scratch s;
  std::string gene = Fixture("gene.fa");
  s.Write("bare.fa", gene.substr(gene.find('\n') + 1));
  RunResult from_file = s.Zelkan("bare.fa");
  RunResult redirected = s.Zelkan("", s.Read("bare.fa"));
  RunResult piped = s.Command(std::string("sh -c \"cat bare.fa | ZELKAN_DIR='") + DATA_DIR + "' " + ZELKAN_PROGRAM + "\"");
  EXPECT_EQ(from_file.status, 0);
  EXPECT_NE(from_file.err.find("1176 nuc. read"), std::string::npos) << from_file.err;
  for (const RunResult* r : {&redirected, &piped}) {
    EXPECT_EQ(r->status, 0);
    EXPECT_EQ(r->out, from_file.out);
    EXPECT_EQ(r->err.substr(0, r->err.find("Optimal")), from_file.err.substr(0, from_file.err.find("Optimal")));
  }
}

TEST(Failures, PlotPageLabelsBeyondTheIntegerRangeAreRefused)
{
  // Ten nucleotides on pages of 9 sharing 1: the second page ends at 17.
  Scratch s;
  s.Write("ten.fa", ">ten\nacgtacgtac\n");
  RunResult fits = s.Zelkan("-g -l 9 -o 2147483630 ten.fa");
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_TRUE(s.Exists("ten.001.png"));
  RunResult over = s.Zelkan("-gover -l 9 -o 2147483631 ten.fa");
  EXPECT_EQ(over.status, 1);
  const std::string message = "ERROR:  Offset 2147483631 too large for plot pages reaching position 17\n";
  EXPECT_EQ(Tail(over.err, message.size()), message);
  EXPECT_FALSE(s.Exists("over.000.png"));
}

}  // namespace
