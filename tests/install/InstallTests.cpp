// --help and --version of every program, and a tree installed with
// `cmake --install` whose programs find their data without ZELKAN_DIR.
#include <gtest/gtest.h>

#include <string>

#include "E2EHarness.h"
#include "common/Version.h"

namespace {

const std::string Version = Zelkan_Version;
// Built from Version, so it must stay below it: namespace-scope strings of one source file are
// initialised in the order they are defined.
const std::string Zelkan_Version_Line = "zelkan " + Version + "\n";

// `env -u` drops the variable for this one command only, so a value set in the shell that runs the
// tests cannot help the program find its data. The single quotes keep a path with spaces in one
// piece; callers append the arguments after them.
std::string Without_Zelkan_Dir(const std::string& program) { return "env -u ZELKAN_DIR '" + program + "'"; }

// A text shorter than head gives false, since compare clamps the count to what is there; an empty
// head matches every text.
bool Starts_With(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

TEST(HelpAndVersion, EveryProgramAnswersOnStandardOutput)
{
  Scratch s;
  // The expected output uses the bare name, so a program that printed the path it was called by
  // would fail here.
  struct Case {
    const char* program;
    std::string name;
  } cases[] = {
      {ZELKAN_PROGRAM, "zelkan"},
      {BUILD_MATRIX_PROGRAM, "build-matrix"},
      {TRAIN_MATRIX_PROGRAM, "train-matrix"},
      {ANNOTATE_PROGRAM, "zelkan-annotate"},
  };
  for (const auto& c : cases) {
    // No data is needed: the answer comes before anything is read.
    RunResult v = s.Command(Without_Zelkan_Dir(c.program) + " --version");
    EXPECT_EQ(v.status, 0) << c.name;
    EXPECT_EQ(v.out, c.name + " " + Version + "\n");
    EXPECT_EQ(v.err, "") << c.name;
    RunResult h = s.Command(Without_Zelkan_Dir(c.program) + " --help");
    EXPECT_EQ(h.status, 0) << c.name;
    EXPECT_TRUE(Starts_With(h.out, "usage: " + c.name + " ")) << h.out;
    EXPECT_EQ(h.err, "") << c.name;
    // Help that cannot be written is a failure, not a silent success.
    RunResult full = s.Command(std::string("sh -c \"'") + c.program + "' --help > /dev/full\"");
    // Writes to /dev/full fail with ENOSPC, and buffered output may meet that error only when it
    // is flushed, so the program has to check its output stream before it exits to return 1.
    EXPECT_EQ(full.status, 1) << c.name;
  }
}

// --help and --version count only where getopt would read an option; as the
// value of an option, inside a cluster or after "--" they keep today's meaning.
TEST(HelpAndVersion, OnlyWhereAnOptionStands)
{
  Scratch s;
  s.Write("seq.fa", ">x\nacgt\n");
  // out_head is how standard output must begin and err_tail how standard error must end. In
  // "-ea--help" the a takes the rest of the cluster, "--help", as its file name; in "-m --version
  // -h" the m takes "--version", which leaves -h to bring up the usage with status 1.
  struct Case {
    std::string args;
    int status;
    std::string out_head, err_tail;
  } cases[] = {
      {"-e seq.fa --version", 0, Zelkan_Version_Line, ""},
      {"-gplots --help", 0, "usage: zelkan ", ""},
      {"-h --help", 0, "usage: zelkan ", ""},
      {"-a --help seq.fa", 1, "", "ERROR:  Could not open file --help \n"},
      {"-ea--help seq.fa", 1, "", "ERROR:  Could not open file --help \n"},
      {"-- --help", 1, "", "ERROR:  Could not open file --help \n"},
      {"-m --version -h", 1, "", "                [fasta_file]\n"},
      {"--helpx seq.fa", 1, "", "                [fasta_file]\n"},
  };
  for (const auto& c : cases) {
    RunResult r = s.Zelkan(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_TRUE(Starts_With(r.out, c.out_head)) << c.args << "\n" << r.out;
    // Starts_With accepts anything for an empty head, so the cases that expect no output need this
    // exact check.
    if (c.out_head.empty()) {
      EXPECT_EQ(r.out, "") << c.args;
    }
    // Must stop the test here: with a shorter err the unsigned subtraction below would wrap and
    // substr would throw.
    ASSERT_GE(r.err.size(), c.err_tail.size()) << c.args;
    EXPECT_EQ(r.err.substr(r.err.size() - c.err_tail.size()), c.err_tail) << c.args;
  }
  // -o takes "--version" as the name of its output file, so the trainer has no sequence file left
  // and answers with its usage.
  RunResult t = s.Command(std::string(TRAIN_MATRIX_PROGRAM) + " -o --version");
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(t.out, "");
  EXPECT_TRUE(Starts_With(t.err, "usage: ")) << t.err;
}

TEST(DataLookup, BuildTreeProgramFindsItsDataWithoutZelkanDir)
{
  Scratch s;
  ASSERT_EQ(s.Command("cp '" EXAMPLE_SEQUENCE "' example.fa").status, 0);
  RunResult with = s.Zelkan("-e example.fa");
  RunResult without = s.Zelkan("-e example.fa", "", nullptr);
  EXPECT_EQ(with.status, 0);
  // Without this, two runs that both print nothing would pass the comparisons below.
  EXPECT_NE(with.out, "");
  EXPECT_EQ(without.status, with.status);
  EXPECT_EQ(without.out, with.out);
  EXPECT_EQ(without.err, with.err);
}

TEST(InstalledTree, RunsWithoutZelkanDir)
{
  Scratch s;
  // `cmake --install` copies what is already built and builds nothing itself, so the programs must
  // be up to date in BUILD_DIR beforehand.
  RunResult install = s.Command(std::string(CMAKE_PROGRAM) + " --install '" BUILD_DIR "' --prefix prefix");
  ASSERT_EQ(install.status, 0) << install.err;
  const std::string prefix = s.Path("prefix");
  for (const char* file :
       {"bin/zelkan", "bin/build-matrix", "bin/train-matrix", "bin/zelkan-annotate", "share/zelkan/default.mat",
        "share/zelkan/Zelkan.par", "share/zelkan/stack.dat", "share/zelkan/loop.dat",
        "share/zelkan/models/saureus_502a.mat.gz", "share/man/man1/zelkan.1", "share/man/man1/build-matrix.1",
        "share/man/man1/train-matrix.1", "share/man/man1/zelkan-annotate.1"})
    EXPECT_TRUE(s.Exists(std::string("prefix/") + file)) << file;
  EXPECT_EQ(s.Command("cmp prefix/share/zelkan/default.mat '" DATA_DIR "/default.mat'").status, 0);

  const std::string zelkan = prefix + "/bin/zelkan";
  RunResult version = s.Command(Without_Zelkan_Dir(zelkan) + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, Zelkan_Version_Line);

  // The installed programs behave as the build tree's with ZELKAN_DIR set.
  ASSERT_EQ(s.Command("cp '" EXAMPLE_SEQUENCE "' example.fa").status, 0);
  // One run that ends at the usage and one real prediction, which needs the data files.
  for (const char* args : {"-h", "example.fa"}) {
    RunResult built = s.Zelkan(args);
    RunResult installed = s.Command(Without_Zelkan_Dir(zelkan) + " " + args);
    EXPECT_EQ(installed.status, built.status) << args;
    EXPECT_EQ(installed.out, built.out) << args;
    EXPECT_EQ(installed.err, built.err) << args;
  }
  // The comparisons above also hold for two empty outputs; the last run, on example.fa, must have
  // printed something.
  EXPECT_NE(s.Read(".stdout"), "");

  // Self-training runs the installed predictor on the installed data.
  RunResult built = s.Command(std::string("ZELKAN_DIR='" DATA_DIR "' ") + TRAIN_MATRIX_PROGRAM +
                              " -L 100 -o built.mat example.fa");
  RunResult installed = s.Command(Without_Zelkan_Dir(prefix + "/bin/train-matrix") + " -L 100 -o installed.mat example.fa");
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(installed.status, 0) << installed.err;
  // Equal byte for byte, so training has to be repeatable and the matrix must not depend on where
  // the programs or their data lie.
  EXPECT_EQ(s.Read("installed.mat"), s.Read("built.mat"));

  // The manual pages format without a warning.
  if (*GROFF_PROGRAM)
    for (const char* page : {"zelkan.1", "build-matrix.1", "train-matrix.1", "zelkan-annotate.1"}) {
      // -z suppresses the formatted page and -ww turns on every warning. A warning alone need not
      // change the exit status, so standard error is checked as well.
      RunResult r = s.Command(std::string(GROFF_PROGRAM) + " -man -Tutf8 -ww -z prefix/share/man/man1/" + page);
      EXPECT_EQ(r.status, 0) << page;
      EXPECT_EQ(r.err, "") << page;
    }
}

}  // namespace
