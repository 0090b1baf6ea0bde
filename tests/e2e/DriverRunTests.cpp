// Whole runs of zelkan: progress lines, the empty-sequence rule, missing
// files and bad model matrices, with their messages and exit statuses.
#include <gtest/gtest.h>

#include <regex>

#include "E2EHarness.h"

namespace {

// Opening of standard error in runs that get as far as the sequence; the tests below append what
// they expect after it.
const char* const Banner_And_Models =
    "Zelkan rel. 1.0\n"
    "Loading parameters file...done\n"
    "Loading Markov model...(O8) (O8) (O8) done\n";

TEST(DriverRun, ProgressLinesComeInTheirOrder)
{
  Scratch s;
  // Two lines of mixed case make one sequence: 10 bases, of which 8 are G or C in either case,
  // hence the 80.0% below.
  s.Write("seq.fa", ">gc test\nACGTGG\nccgg\n");
  RunResult r = s.Zelkan("seq.fa");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string head = std::string(Banner_And_Models) +
                           "Loading sequence...10 nuc. read\n"
                           "GC Proportion = 80.0%\n"
                           "Locating possible RBS...done\n"
                           "Computing coding probabilities...done\n"
                           "Gene parsing...done\n";
  // Must stop the test on a mismatch: the substr below throws if the text is shorter than head.
  ASSERT_EQ(r.err.substr(0, head.size()), head);
  // The path length depends on the models, so only its format is fixed. regex_match has to consume
  // the whole remainder, so nothing may follow this line.
  EXPECT_TRUE(std::regex_match(r.err.substr(head.size()), std::regex("Optimal path length = -?[0-9]+\\.[0-9]+ \\(-?[0-9]+\\.[0-9][0-9]\\)\n")))
      << r.err.substr(head.size());
  // The first 23 characters are exactly the table header; genes listed after it are not compared.
  EXPECT_EQ(r.out.substr(0, 23), "\n   Start    End  Ph.\n\n");
}

TEST(DriverRun, EmptySequenceEndsCleanly)
{
  Scratch s;
  // No bytes at all, a header without bases, and blank lines only. With no file name in the
  // arguments, each reaches the program through standard input.
  for (const char* input : {"", ">only a header\n", "\n\n"}) {
    RunResult r = s.Zelkan("-C -t", input);
    EXPECT_EQ(r.status, 0);
    // Even with -C and -t, which can print to standard output for piped input, nothing may appear
    // there, not even the table header.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(Banner_And_Models) + "Loading sequence...0 nuc. read\nEmpty sequence...\n");
  }
}

TEST(DriverRun, MissingFilesNameTheBareFile)
{
  Scratch s;
  s.Write("seq.fa", ">x\nacgt\n");
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {"-m nosuch.mat seq.fa", "ERROR:  Could not open file nosuch.mat \n"},
      {"-a nosuch.par seq.fa", "ERROR:  Could not open file nosuch.par \n"},
      {"nosuch.fa", "ERROR:  Could not open file nosuch.fa \n"},
  };
  // The runs fail at different stages, so the progress lines before the error differ and only the
  // end of standard error is compared.
  for (const auto& c : cases) {
    RunResult r = s.Zelkan(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    // Keeps the unsigned subtraction below from wrapping round when the output is shorter than the
    // message.
    ASSERT_GE(r.err.size(), c.message.size());
    EXPECT_EQ(r.err.substr(r.err.size() - c.message.size()), c.message) << c.args;
  }
  // Even -h needs a reachable parameter file, and ZELKAN_DIR, when set, is
  // where it must be: the data bundled with the program is not looked at.
  RunResult r = s.Zelkan("-h", "", s.Dir().c_str());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Zelkan rel. 1.0\nERROR:  Could not open file Zelkan.par \n");
}

TEST(DriverRun, UsageTextAfterTheParameterFile)
{
  Scratch s;
  RunResult r = s.Zelkan("-h");
  // Asking for help still ends with status 1, and the text goes to standard error.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Zelkan rel. 1.0\n"
            "Loading parameters file...done\n"
            "usage: Zelkan++ [-m matrix] [-n norm] [-w window] [-o offset] [-f FS penalty]\n"
            "                [-d] [-e] [-ggr. file]  [-x resx] [-y resy] [-u from] [-v to]\n"
            "                [-c overlap] [-l length] [-r RBS pat] [-R] [-i] [-G Gene pen]\n"
            "                [-B tabul. NCBI BlastX file]  [-b simil file] [-t]  [-E] [-C]\n"
            "                [-p{sdh}]  [-h]  [-S BlastX pseudo-count] [-O overlap factor]\n"
            "                [fasta_file]\n");
}

TEST(DriverRun, BadModelMatricesAreRefused)
{
  Scratch s;
  s.Write("seq.fa", ">x\nacgt\n");
  // A header whose entry count does not fit its word length and alphabet.
  const int bad_header[3] = {9, 4, 1000};
  // Written as raw native ints. For word length 9 and alphabet 4 the formula gives (4^10 - 1) / 3
  // = 349525 entries, not 1000.
  s.Write("bad.mat", std::string((const char*)bad_header, sizeof bad_header));
  RunResult r = s.Zelkan("-m bad.mat seq.fa");
  // Any failure will do here: a run killed by a signal comes back from the harness as 128 plus the
  // signal number.
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("N == int (pow (A, M + 1) - 1) / (A - 1)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("BStrArray"), std::string::npos);

  // A matrix that ends inside its second record.
  std::string whole = s.Command(std::string("cat '") + DATA_DIR + "/default.mat'").out;
  // Six records of 699062 bytes each; the cuts below land where they should only while this size
  // holds.
  ASSERT_EQ(whole.size(), 4194372u);
  // The first record whole, then 5000 bytes of the second.
  s.Write("short.mat", whole.substr(0, 699062 + 5000));
  r = s.Zelkan("-m short.mat seq.fa");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Incorrect Markov Model, exiting !\n"), std::string::npos) << r.err;

  // Three records are all the predictor reads.
  s.Write("three.mat", whole.substr(0, 3 * 699062));
  RunResult three = s.Zelkan("-m three.mat seq.fa");
  RunResult six = s.Zelkan("seq.fa");
  EXPECT_EQ(three.status, 0);
  // Dropping the last three of the six records must not change the prediction.
  EXPECT_EQ(three.out, six.out);
}

TEST(DriverRun, StandardInputSendsCorrectedSequenceToStandardOutput)
{
  Scratch s;
  RunResult r = s.Zelkan("-C", ">piped\nacgtacgtac\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // 30 characters of title line, with a space put after '>', then the 10 bases; what follows is
  // not compared.
  EXPECT_EQ(r.out.substr(0, 40), "> piped [corrected by Zelkan]\nacgtacgtac");
}

}  // namespace
