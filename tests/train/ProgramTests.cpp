// The train-matrix program as a user runs it: its two outputs agree with
// build-matrix byte for byte, and bad input ends with status 1 and a message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempFiles.h"
#include "training/SelfTraining.h"

namespace {

std::string Read_File(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A genome of 30 genes of 200 codons, alternately on both strands, with
// pseudo-random codons (no stop inside) and spacers; its gene table.
void Make_Training_Set(const std::string& fasta, const std::string& table)
{
  const char* letters = "ACGT";
  unsigned state = 12345;
  auto next = [&state]() { return (state = state * 1103515245u + 12345u) >> 16; };
  auto complement = [](std::string s) {
    std::string r(s.rbegin(), s.rend());
    for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
    return r;
  };
  std::string seq, rows = "#start\tend\tstrand\tflag\tid\tdetail\n";
  for (int g = 0; g < 30; g++) {
    for (int k = 0; k < 50; k++) seq += letters[next() % 4];
    std::string gene = "ATG";
    while (gene.size() < 600) {
      std::string codon = {letters[next() % 4], letters[next() % 4], letters[next() % 4]};
      if (codon != "TAA" && codon != "TAG" && codon != "TGA") gene += codon;
    }
    gene += "TAA";
    bool reverse = g % 2 == 1;
    rows += std::to_string(seq.size() + 1) + "\t" + std::to_string(seq.size() + gene.size()) + "\t" +
            (reverse ? "-" : "+") + "\tok\tg" + std::to_string(g) + "\t-\n";
    seq += reverse ? complement(gene) : gene;
  }
  std::ofstream(fasta) << ">synthetic\n" << seq << "\n";
  std::ofstream(table) << rows;
}

int Run_Train_Matrix(const std::vector<std::string>& args, std::string* err_text = nullptr,
                     const std::vector<std::string>& env = {})
{
  std::string error, out = Temp("run.out"), err = Temp("run.err");
  int status = Run_Program(TRAIN_MATRIX_PROGRAM, args, out.c_str(), err.c_str(), env, error);
  if (err_text) *err_text = Read_File(err);
  return status;
}

TEST(TrainMatrixProgram, MatrixEqualsBuildMatrixOfTheTextModels)
{
  std::string fasta = Temp("synthetic.fa"), table = Temp("synthetic.tsv");
  Make_Training_Set(fasta, table);
  std::string matrix = Temp("synthetic.mat"), text = Temp("synthetic.txt");
  std::string err;
  ASSERT_EQ(Run_Train_Matrix({"-k", "5", "-s", "2.5", "-t", table, "-o", matrix, "-x", text, fasta}, &err), 0) << err;
  EXPECT_NE(err.find("30 genes annotated, 30 used"), std::string::npos) << err;

  std::string error;
  ASSERT_EQ(Run_Program(BUILD_MATRIX_PROGRAM, {text}, Temp("bm.out").c_str(), Temp("bm.err").c_str(), {}, error), 0);
  std::string direct = Read_File(matrix), converted = Read_File(text + ".mat");
  EXPECT_EQ(direct.size(), 4194372u);
  EXPECT_TRUE(direct == converted) << "train-matrix -o and build-matrix of -x differ";

  // --noncoding adds the non-coding model as a seventh record and changes
  // neither the six before it nor the text models.
  const size_t record = 12 + 2 * 349525;
  std::string with = Temp("noncoding.mat"), with_text = Temp("noncoding.txt");
  ASSERT_EQ(Run_Train_Matrix({"--noncoding", "-k", "5", "-s", "2.5", "-t", table, "-o", with, "-x", with_text, fasta},
                             &err), 0) << err;
  std::string seven = Read_File(with);
  ASSERT_EQ(seven.size(), 7 * record);
  EXPECT_TRUE(seven.compare(0, direct.size(), direct) == 0);
  EXPECT_TRUE(Read_File(with_text) == Read_File(text));
  // --atypical on genes of one composition: too few depart from it for a
  // model, and the file is the same seven records.
  ASSERT_EQ(Run_Train_Matrix({"--atypical", "-k", "5", "-s", "2.5", "-t", table, "-o", with, fasta}, &err), 0) << err;
  EXPECT_NE(err.find("too few for a model"), std::string::npos) << err;
  EXPECT_TRUE(Read_File(with) == seven);
}

TEST(TrainMatrixProgram, GeneticCodeFourKeepsGenesThatReadThroughTga)
{
  // One gene with an in-frame TGA: a stop in the standard code, tryptophan in code 4.
  std::string fasta = Temp("code4.fa"), table = Temp("code4.tsv");
  std::ofstream(fasta) << ">c\nccc" << "atgaaatgggcatgacccaaataa" << "ccc\n";
  std::ofstream(table) << "#start\tend\tstrand\tflag\tid\tdetail\n4\t27\t+\tok\tg1\t-\n";
  std::string err;
  EXPECT_EQ(Run_Train_Matrix({"-t", table, "-o", Temp("code11.mat"), fasta}, &err), 1);
  EXPECT_NE(err.find("1 genes annotated, 0 used"), std::string::npos) << err;
  EXPECT_EQ(Run_Train_Matrix({"-c", "4", "-t", table, "-o", Temp("code4.mat"), fasta}, &err), 0) << err;
  EXPECT_NE(err.find("1 genes annotated, 1 used"), std::string::npos) << err;
  EXPECT_EQ(Run_Train_Matrix({"-c", "2", "-t", table, "-o", Temp("code2.mat"), fasta}, &err), 1);
}

TEST(TrainMatrixProgram, BadInputEndsWithStatusOneAndAMessage)
{
  std::string fasta = Temp("synthetic.fa"), table = Temp("synthetic.tsv");
  Make_Training_Set(fasta, table);
  std::string bad_table = Temp("bad.tsv");
  std::ofstream(bad_table) << "#h\n10\t5\t+\tok\tg\t-\n";
  struct Case {
    std::vector<std::string> Args;
    const char* Message;
  };
  const std::vector<Case> cases = {
      {{}, "usage:"},
      {{"-t", table, fasta}, "usage:"},                                      // no output named
      {{"-k", "9", "-o", Temp("x.mat"), "-t", table, fasta}, "usage:"},     // context cap above 8
      {{"-s", "0", "-o", Temp("x.mat"), "-t", table, fasta}, "usage:"},     // smoothing must be positive
      {{"-g", table, "-t", table, "-o", Temp("x.mat"), fasta}, "usage:"},   // two annotations
      {{"-t", table, "-o", Temp("x.mat"), Temp("missing.fa")}, "ERROR:  cannot open genome file"},
      {{"-t", bad_table, "-o", Temp("x.mat"), fasta}, "line 2"},
      {{"-t", table, "-o", "/nonexistent/dir/x.mat", fasta}, "ERROR:  cannot write"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(Run_Train_Matrix(c.Args, &err), 1) << err;
    EXPECT_NE(err.find(c.Message), std::string::npos) << err;
  }
}

TEST(TrainMatrixProgram, SelfTrainingRunsThePredictorAndReportsItsFailure)
{
  std::string model = Temp("self.mat"), err;
  ASSERT_EQ(Run_Train_Matrix({"-L", "100", "-r", "2", "-z", ZELKAN_PROGRAM, "-d", DATA_DIRECTORY, "-o", model,
                              EXAMPLE_SEQUENCE},
                             &err),
            0)
      << err;
  EXPECT_NE(err.find("Round 1: "), std::string::npos) << err;
  EXPECT_EQ(Read_File(model).size(), 4194372u);

  // A predictor that fails ends the training with status 1, not with a
  // model, and leaves no scratch files behind.
  std::string failing = Temp("failing-predictor.sh");
  std::ofstream(failing) << "#!/bin/sh\necho 'ERROR:  Could not open file Zelkan.par ' >&2\nexit 1\n";
  chmod(failing.c_str(), 0755);
  std::string kept = Temp("never-written.mat"), scratch = Temp("scratch");
  unlink(kept.c_str());
  mkdir(scratch.c_str(), 0700);
  EXPECT_EQ(Run_Train_Matrix({"-L", "100", "-z", failing, "-o", kept, EXAMPLE_SEQUENCE}, &err, {"TMPDIR=" + scratch}), 1);
  EXPECT_NE(err.find("Could not open file Zelkan.par"), std::string::npos) << err;
  EXPECT_NE(access(kept.c_str(), F_OK), 0);
  EXPECT_EQ(rmdir(scratch.c_str()), 0) << "scratch files left in " << scratch;
}

}  // namespace
