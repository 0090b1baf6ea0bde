// The matrix builder, run as a program: its command line, its messages, and
// the model matrix it writes from complete, partial and empty text models.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/BStrArray.h"

namespace {

const int N4 = 349525;
const long Matrix_Bytes = 6 * (12 + 2L * N4);

struct Outcome {
  int status;
  std::string messages;  // standard error and output together
};

// Runs build-matrix with the given argument text inside a fresh directory.
Outcome Run_Builder(const std::string& dir, const std::string& arguments)
{
  std::string command = "cd '" + dir + "' && '" BUILD_MATRIX_PROGRAM "' " + arguments + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  Outcome r{-1, ""};
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, p)) > 0) r.messages.append(buffer, got);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A fresh directory of the test's own, removed with all it holds at the end.
struct Fresh_Dir {
  std::string Path;
  explicit Fresh_Dir(const char* name)
      : Path(testing::TempDir() + "build_matrix_" + name + "_" + std::to_string(getpid()))
  {
    mkdir(Path.c_str(), 0755);
  }
  ~Fresh_Dir() { std::filesystem::remove_all(Path); }
};

void Write_Text(const std::string& path, const std::string& text)
{
  std::ofstream(path) << text;
}

long File_Size(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

// The six records of a matrix, read the way the predictor reads them.
std::vector<BString_Array> Read_Matrix(const std::string& path)
{
  FILE* f = fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  std::vector<BString_Array> records;
  if (!f) return records;
  for (int k = 0; k < 6; k++) records.emplace_back(f);
  EXPECT_EQ(fgetc(f), EOF);
  fclose(f);
  return records;
}

TEST(BuildMatrix, WrongArgumentCountShowsUsage)
{
  Fresh_Dir scratch("usage");
  const std::string& dir = scratch.Path;
  for (const char* arguments : {"", "a.txt b.txt"}) {
    SCOPED_TRACE(arguments);
    Outcome r = Run_Builder(dir, arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.messages, std::string("usage: ") + BUILD_MATRIX_PROGRAM + " delta.context_file \n");
  }
}

TEST(BuildMatrix, UnopenableInputIsReported)
{
  Fresh_Dir scratch("missing");
  const std::string& dir = scratch.Path;
  Outcome r = Run_Builder(dir, "no_such_models.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.messages, "ERROR:  Could not open file  no_such_models.txt \n");
}

TEST(BuildMatrix, UnwritableOutputIsReported)
{
  Fresh_Dir scratch("unwritable");
  const std::string& dir = scratch.Path;
  Write_Text(dir + "/models.txt", "");
  mkdir((dir + "/models.txt.mat").c_str(), 0755);  // a directory where the matrix should go
  Outcome r = Run_Builder(dir, "models.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.messages, "ERROR:  Could not open file  models.txt.mat \n");
}

TEST(BuildMatrix, NameTooLongForItsBufferIsRefused)
{
  Fresh_Dir scratch("long");
  const std::string& dir = scratch.Path;
  // 4091 characters plus ".mat" just fit 4096 bytes with the terminating zero;
  // such a name gets as far as opening the input.
  Outcome fits = Run_Builder(dir, std::string(4091, 'x'));
  EXPECT_EQ(fits.status, 1);
  EXPECT_NE(fits.messages.find("Could not open file"), std::string::npos) << fits.messages;
  Outcome too_long = Run_Builder(dir, std::string(4092, 'x'));
  EXPECT_EQ(too_long.status, 1);
  EXPECT_NE(too_long.messages.find("File name too long"), std::string::npos) << too_long.messages;
}

TEST(BuildMatrix, MissingValuesStayZeroAndTheEmptyWordIsCertain)
{
  // One warning line tells how many of the 6 x 349525 values were there.
  const struct { const char* what; const char* text; const char* values_read; } cases[] = {
      {"empty input", "", "0"},
      {"not numbers", "nine four many\nabc\n", "0"},
      {"first model cut short", "9 4 349525\n0.3\n0.5\n1\n0\n2.5e-1\n", "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh_Dir scratch("partial");
    const std::string& dir = scratch.Path;
    Write_Text(dir + "/coding.txt", c.text);
    Outcome r = Run_Builder(dir, "coding.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.messages, std::string("WARNING:  coding.txt holds ") + c.values_read +
                              " of the 2097150 values of 6 models; the others are 0\n");
    ASSERT_EQ(File_Size(dir + "/coding.txt.mat"), Matrix_Bytes);
    std::vector<BString_Array> records = Read_Matrix(dir + "/coding.txt.mat");
    ASSERT_EQ(records.size(), 6u);
    bool cut_short = strncmp(c.text, "9 4", 3) == 0;
    for (int k = 0; k < 6; k++) {
      const BString_Array& m = records[k];
      EXPECT_EQ(m.Max_Str_Len, 9u);
      EXPECT_EQ(m.Alphabet_Size, 4);
      ASSERT_EQ(m.Num_Entries, N4);
      EXPECT_EQ(m.Entries[0], 65535) << "record " << k;
      int first_zero = 1;
      if (k == 0 && cut_short) {
        EXPECT_EQ(m.Entries[1], 32768);  // 0.5
        EXPECT_EQ(m.Entries[2], 65535);  // 1
        EXPECT_EQ(m.Entries[3], 0);
        EXPECT_EQ(m.Entries[4], 16384);  // 0.25, in exponent notation
        first_zero = 5;
      }
      for (int e = first_zero; e < N4; e++) ASSERT_EQ(m.Entries[e], 0) << "record " << k << " entry " << e;
    }
  }
}

TEST(BuildMatrix, SixCompleteModelsInTheirOrder)
{
  // Model k gives entry e the value ((e + 7k) mod 100) / 100; what stands for
  // entry 0 is replaced by 1.
  Fresh_Dir scratch("six");
  const std::string& dir = scratch.Path;
  {
    std::ofstream text(dir + "/six.txt");
    for (int k = 0; k < 6; k++) {
      text << "9 4 349525\n";
      for (int e = 0; e < N4; e++) text << ((e + 7 * k) % 100) / 100.0 << (e % 8 == 7 ? '\n' : ' ');
      text << '\n';
    }
  }
  std::string sub = dir + "/out";
  mkdir(sub.c_str(), 0755);
  Outcome r = Run_Builder(sub, "../six.txt");  // output next to the input, by its name as typed
  EXPECT_EQ(r.status, 0) << r.messages;
  EXPECT_EQ(r.messages, "");
  ASSERT_EQ(File_Size(dir + "/six.txt.mat"), Matrix_Bytes);
  std::vector<BString_Array> records = Read_Matrix(dir + "/six.txt.mat");
  ASSERT_EQ(records.size(), 6u);
  for (int k = 0; k < 6; k++) {
    EXPECT_EQ(records[k].Entries[0], 65535);
    for (int e = 1; e < N4; e++) {
      float p = ((e + 7 * k) % 100) / 100.0f;
      ASSERT_EQ(records[k].Entries[e], (uint16_t)floor(p / 1.5259021896696422e-05 + 0.5))
          << "record " << k << " entry " << e;
    }
  }
}

}  // namespace
