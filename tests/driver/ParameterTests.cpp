// Command line, parameter file and the settings adjusted once n is known.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/DataFile.h"
#include "driver/Parameters.h"

namespace {

// Fixture that gives a test its own data directory holding a small parameter file, then points
// ZELKAN_DIR at it, so that the numbers the tests expect come from here and not from the bundled
// data. Read then runs the real command-line reader against that directory. A test that needs
// other contents calls Write_Par before Read, which replaces the file.
class ParameterTests : public testing::Test {
 protected:
  std::string dir;
  void SetUp() override
  {
    // mkdtemp overwrites the six X in place, so the template must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/zelkan-par-XXXXXX";
    dir = mkdtemp(tmpl);
    Write_Par("Zelkan 2.5 0.4 3.0 11.5 7.0\n");
    setenv("ZELKAN_DIR", dir.c_str(), 1);
  }
  void TearDown() override
  {
    std::string cmd = "rm -rf " + dir;
    (void)!system(cmd.c_str());
    // Unset so that a later test does not look for its data in the directory just removed.
    unsetenv("ZELKAN_DIR");
  }
  void Write_Par(const std::string& text, const std::string& name = "Zelkan.par")
  {
    FILE* f = fopen((dir + "/" + name).c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
  }
  // Runs the reader as main would, with a made-up program name in front. A test that expects an
  // exit message passes quiet = false, since EXPECT_EXIT matches what the child writes to stderr
  // and a capture would swallow it.
  RunParameters Read(std::vector<std::string> args, bool quiet = true)
  {
    args.insert(args.begin(), "zelkan");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so the program name has to be inserted before
    // this loop; a later insertion could move the strings and leave argv dangling.
    for (auto& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    RunParameters par;
    if (quiet) testing::internal::CaptureStderr();
    Read_Run_Parameters((int)args.size(), argv.data(), par);
    if (quiet) testing::internal::GetCapturedStderr();
    return par;
  }
};

TEST(ValueParsers, ScanfSemantics)
{
  int n = -7;
  double x = -7;
  // Reading stops at the first character that does not fit, and trailing letters are no error. A
  // count must be at least 1, whereas an amount may be 0.
  EXPECT_TRUE(Parse_Count("12abc", &n));
  EXPECT_EQ(n, 12);
  for (const char* bad : {"0", "-3", "abc", ""}) EXPECT_FALSE(Parse_Count(bad, &n)) << bad;
  EXPECT_TRUE(Parse_Amount("0", &x));
  EXPECT_TRUE(Parse_Amount("2.5e1x", &x));
  EXPECT_EQ(x, 25);
  for (const char* bad : {"-0.1", "x", "nan"}) EXPECT_FALSE(Parse_Amount(bad, &x)) << bad;
}

TEST_F(ParameterTests, ParameterFileFillsWhatTheCommandLineLeft)
{
  RunParameters par = Read({});
  EXPECT_EQ(par.FS_Penalty, 2.5);
  EXPECT_EQ(par.Start_Scale, 0.4);
  // The file's third number is an exponent: 3.0 gives a constant of about 20.09.
  EXPECT_DOUBLE_EQ(par.RBS_Constant, exp(3.0));
  EXPECT_EQ(par.Gene_Penalty, 11.5);
  EXPECT_EQ(par.Hit_Pseudo_Count, 7.0);

  par = Read({"-f", "3", "-G", "1.5", "-S", "0"});
  // The frameshift penalty is stored with its sign turned, so 3 becomes -3; the gene penalty is
  // kept as typed.
  EXPECT_EQ(par.FS_Penalty, -3);
  EXPECT_EQ(par.Gene_Penalty, 1.5);
  EXPECT_EQ(par.Hit_Pseudo_Count, 0);
  EXPECT_EQ(par.Start_Scale, 0.4);  // read after the skipped frameshift value

  // An argument of 1 turns into -1, the same value as the mark, and so the file's 2.5 is taken.
  EXPECT_EQ(Read({"-f", "1"}).FS_Penalty, 2.5);  // -1 is the not-given mark
  EXPECT_EQ(Read({"-f", "1000"}).FS_Penalty, -INFINITY);
  EXPECT_EQ(Read({"-f", "0"}).FS_Penalty, 0);
}

TEST_F(ParameterTests, ShortParameterFileLeavesTheRestUnset)
{
  // The first word is skipped whatever its length. Reading ends at 'oops', so the 4 and 5 behind
  // it are not taken and both last fields keep their -1.
  Write_Par("averyveryveryverylongwordthatneedsnobuffer -12 0.5 oops 4 5\n");
  RunParameters par = Read({});
  EXPECT_EQ(par.FS_Penalty, -12);
  EXPECT_EQ(par.Start_Scale, 0.5);
  EXPECT_EQ(par.RBS_Constant, 1);  // the exponent stays 0
  EXPECT_EQ(par.Gene_Penalty, -1);
  EXPECT_EQ(par.Hit_Pseudo_Count, -1);
}

using ParameterTestsDeathTest = ParameterTests;

TEST_F(ParameterTestsDeathTest, ValuesThatAreNoFiniteNumberAreRefused)
{
  const std::string refused =
      "Loading parameters file...ERROR:  Parameter file Zelkan.par holds a value that is not a finite number\n";
  struct Case {
    const char* text;
    std::vector<std::string> args;
    bool accepted;
  } cases[] = {
      {"Zelkan nan 0.4 3.0 11.5 7.0\n", {}, false},
      {"Zelkan -20 inf 3.0 11.5 7.0\n", {}, false},
      {"Zelkan -20 0.4 -infinity 11.5 7.0\n", {}, false},
      {"Zelkan -20 0.4 3.0 NAN 7.0\n", {}, false},
      {"Zelkan -20 0.4 3.0 11.5 INF\n", {}, false},
      // A value the command line overrides is skipped, not taken.
      {"Zelkan nan 0.4 3.0 inf 7.0\n", {"-f", "20", "-G", "5"}, true},
  };
  // In the accepted case nan and inf stand in the first and fourth places, the very ones that -f
  // and -G fill.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Write_Par(c.text);
    if (c.accepted) {
      RunParameters par = Read(c.args);
      EXPECT_EQ(par.FS_Penalty, -20);
      EXPECT_EQ(par.Gene_Penalty, 5);
    } else {
      EXPECT_EXIT(Read(c.args, false), testing::ExitedWithCode(1), "Zelkan rel. 1.0\n" + refused);
    }
  }
}

TEST_F(ParameterTests, OptionEffects)
{
  RunParameters par = Read({"-C", "-d", "-t", "-R", "-e", "-m", "x.mat", "-w", "100", "-n", "1", "-B", "hits",
                            "-p", "d", "-o", "1000", "-x", "400", "-y", "200", "-u", "5", "-v", "50", "-c", "3",
                            "-l", "60", "-s", "64", "-gplots", "-i", "seq.fa"});
  EXPECT_TRUE(par.Write_Corrected && par.TGA_Is_Sense && par.Write_Translations && par.Expectation_Wanted);
  EXPECT_FALSE(par.Extend_Frameshifted);
  EXPECT_EQ(par.Matrix_File, "x.mat");
  EXPECT_EQ(par.Window, 100);
  // The mode is stored one lower than the number typed.
  EXPECT_EQ(par.Norm_Mode, 0);
  EXPECT_EQ(par.Hit_File, "hits");
  EXPECT_TRUE(par.Hit_File_Tabular);
  EXPECT_EQ(par.Listing_Format, 'd');
  EXPECT_EQ(par.Offset, 1000);
  EXPECT_EQ(par.Plot_Width, 400);
  EXPECT_EQ(par.Plot_Height, 200);
  EXPECT_EQ(par.Range_From, 5);
  EXPECT_EQ(par.Range_To, 50);
  EXPECT_EQ(par.Plot_Overlap, 3);
  EXPECT_EQ(par.Plot_Length, 60);
  EXPECT_EQ(par.Plot_Mask, 64);
  EXPECT_TRUE(par.Plots_Wanted);
  EXPECT_EQ(par.Plot_Base, "plots");
  // A bare -i takes no argument: it sets this default, and 'seq.fa' after it is read as the
  // sequence file. A value has to be attached, as in -i0.5.
  EXPECT_NEAR(par.Noncoding_Bias, 0.07257069283483537, 1e-15);
  EXPECT_EQ(par.DNA_File, "seq.fa");
  EXPECT_EQ(Read({"-i0.5"}).Noncoding_Bias, 0.5);
  EXPECT_FALSE(Read({"-B", "h", "-b", "h"}).Hit_File_Tabular);

  // Later options override earlier ones, -E included.
  EXPECT_EQ(Read({"-E", "-O", "0.3"}).Overlap_Factor, 0.3);
  par = Read({"-O", "0.3", "-E"});
  EXPECT_EQ(par.Overlap_Factor, 0);
  EXPECT_TRUE(par.Simple_Starts);
  // The f suffix matters: 0.1f and the double 0.1 are different numbers, and EXPECT_EQ compares
  // exactly.
  EXPECT_EQ(par.Prior_Coding, 0.1f);
  EXPECT_EQ(par.Prior_Intergenic, 0.9f);
  EXPECT_EQ(par.Prior_Overlap, 0.0f);
  EXPECT_EQ(Read({"-r", "acgtacgtacg"}).Window, 97);  // 11 letters accepted
}

TEST_F(ParameterTests, UsageErrorsPrintTheUsageText)
{
  const std::vector<std::vector<std::string>> bad = {
      {"-h"},         {"-o", "0"},   {"-s", "0"},       {"-w", "-5"},           {"-p", "x"},
      {"-f", "abc"},  {"-S", "-1"},  {"-n", "0"},       {"-r", "acgtacgtacgt"}, {"-Z"},
      {"a.fa", "b.fa"}, {"-m"},      {"-iabc"},
  };
  for (const auto& args : bad) {
    std::string shown;
    for (auto& a : args) shown += a + " ";
    // The pattern is a regular expression, hence the escaped plus signs and brackets; the closing
    // $ demands that nothing follows the usage text.
    EXPECT_EXIT(Read(args, false), testing::ExitedWithCode(1),
                "usage: Zelkan\\+\\+ \\[-m matrix\\] .*\n.*\n.*\n.*\n.*\n                \\[fasta_file\\]\n$")
        << shown;
  }
}

TEST_F(ParameterTests, MissingParameterFileWinsOverUsage)
{
  // ZELKAN_DIR replaces the bundled data: nothing falls back to it.
  unlink((dir + "/Zelkan.par").c_str());
  // Although -h alone would bring up the usage text, the parameter file is opened first, so its
  // error is the one shown.
  EXPECT_EXIT(Read({"-h"}, false), testing::ExitedWithCode(1), "^Zelkan rel. 1.0\nERROR:  Could not open file Zelkan.par \n$");
  // Without it the parameter file bundled beside the program is read.
  unsetenv("ZELKAN_DIR");
  EXPECT_EXIT(Read({"-h"}, false), testing::ExitedWithCode(1),
              "^Zelkan rel. 1.0\nLoading parameters file...done\nusage: Zelkan");
  std::string long_name(5000, 'x');
  EXPECT_EXIT(Read({"-m", long_name}, false), testing::ExitedWithCode(1), "longer than 4095 characters");
}

TEST_F(ParameterTests, DataDirectoryIsZelkanDirElseTheBundledData)
{
  EXPECT_EQ(Data_Directory(), dir);
  FILE* f = Open_Data_File("Zelkan.par", "r");
  char word[16] = "", score[16] = "";
  // The width 15 leaves room for the terminating zero in the 16-byte arrays.
  EXPECT_EQ(fscanf(f, "%15s %15s", word, score), 2);
  EXPECT_STREQ(score, "2.5");  // the fixture's file, not the bundled one
  fclose(f);
  // Unset or empty: the build's data directory beside the test program.
  for (bool empty : {false, true}) {
    if (empty) setenv("ZELKAN_DIR", "", 1);
    else unsetenv("ZELKAN_DIR");
    std::string bundled = Data_Directory();
    // Checked first because size() - 5 is unsigned: for a shorter string it would wrap round and
    // substr would throw.
    ASSERT_GE(bundled.size(), 5u);
    EXPECT_EQ(bundled.substr(bundled.size() - 5), "/data");
    EXPECT_EQ(access((bundled + "/Zelkan.par").c_str(), R_OK), 0) << bundled;
    EXPECT_EQ(access((bundled + "/stack.dat").c_str(), R_OK), 0) << bundled;
  }
  // ZELKAN_DIR is still set to the empty string here, so the search runs in the bundled directory.
  EXPECT_EXIT(Open_Data_File("absent.txt", "r"), testing::ExitedWithCode(1), "^ERROR:  Could not open file absent.txt \n$");
}

TEST_F(ParameterTests, OpenDataFileLooksInTheDataDirectory)
{
  Write_Par("x", "only-here.txt");
  FILE* f = Open_Data_File(dir.c_str(), "only-here.txt", "r");
  EXPECT_NE(f, nullptr);
  fclose(f);
  EXPECT_EXIT(Open_Data_File(dir.c_str(), "absent.txt", "r"), testing::ExitedWithCode(1),
              "^ERROR:  Could not open file absent.txt \n$");
  std::string long_dir(5000, 'd');
  EXPECT_EXIT(Open_Data_File(long_dir.c_str(), "absent.txt", "r"), testing::ExitedWithCode(1),
              "Could not open file absent.txt");
}

TEST(AdjustForLengthDeathTest, OffsetThatWouldOverflowPositionsIsRefused)
{
  RunParameters par;
  par.Offset = 2147483000;
  // 2147483000 + 1000 passes the largest 32-bit int, 2147483647. The exit happens in a child
  // process, so the test goes on.
  EXPECT_EXIT(Adjust_For_Length(par, 1000), testing::ExitedWithCode(1),
              "^ERROR:  Offset 2147483000 too large for a sequence of 1000 nucleotides\n$");
  par.Offset = 2147483000;
  Adjust_For_Length(par, 600);  // the last position printed is 2147483603
  EXPECT_EQ(par.Offset, 2147483000);
}

TEST(AdjustForLength, WindowRangeBaseAndPlotLength)
{
  RunParameters par;
  par.Window = 100;
  // An even window is raised to the next odd number.
  Adjust_For_Length(par, 1000);
  EXPECT_EQ(par.Window, 101);
  // Adjust_For_Length changes its argument in place, so each case starts from fresh parameters; a
  // second call would shift a range already converted.
  par = RunParameters();
  Adjust_For_Length(par, 40);
  // For a short sequence the window is cut to 2n - 1, here 2 * 40 - 1.
  EXPECT_EQ(par.Window, 79);
  EXPECT_EQ(par.Range_From, 0);
  EXPECT_EQ(par.Range_To, 39);
  EXPECT_EQ(par.Plot_Length, 40);

  par = RunParameters();
  par.Plots_Wanted = true;
  par.DNA_File = "dir/seq.fa";
  par.Range_From = 100;
  par.Range_To = 2000;
  Adjust_For_Length(par, 10000);
  // The base name drops the extension, keeps the directory and gains the range as typed, counted
  // from 1. The stored range counts from 0 with both ends included, so the length is 1999 - 99 + 1
  // = 1901.
  EXPECT_EQ(par.Plot_Base, "dir/seq100-2000");
  EXPECT_EQ(par.Range_From, 99);
  EXPECT_EQ(par.Range_To, 1999);
  EXPECT_EQ(par.Plot_Length, 1901);

  par = RunParameters();
  par.Plots_Wanted = true;
  par.Plot_Base = "pics";
  par.DNA_File = "seq";
  par.Range_From = 500;  // equal to n: reset to the start
  par.Range_To = 300;
  Adjust_For_Length(par, 500);
  // The name keeps the 500 that was typed, even though the start itself is reset to 0.
  EXPECT_EQ(par.Plot_Base, "pics500-300");
  EXPECT_EQ(par.Range_From, 0);
  EXPECT_EQ(par.Range_To, 299);

  par = RunParameters();
  par.Range_From = 400;
  par.Range_To = 300;  // not beyond the start: reset to n
  Adjust_For_Length(par, 500);
  EXPECT_EQ(par.Range_From, 399);
  EXPECT_EQ(par.Range_To, 499);

  par = RunParameters();
  Adjust_For_Length(par, 20000);
  // Without a length given, the plot covers the whole range up to a limit of 6000.
  EXPECT_EQ(par.Plot_Length, 6000);
}

}  // namespace
