// The model file of zelkan-annotate: six coding records as zelkan reads them,
// and an optional seventh, the non-coding model, used only when the file ends
// with it complete.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "annotate/Models.h"
#include "model/ModelMatrix.h"

namespace {

// A model record whose every context gives the four letters the shares of
// the given composition (A, C, G, T).
std::vector<float> Composition_Record(double a, double c, double g, double t)
{
  std::vector<float> p(Matrix_Entries, 0.0f);
  p[0] = 1.0f;
  const float share[4] = {(float)a, (float)c, (float)g, (float)t};
  for (int k = 1; k < Matrix_Entries; k++) p[k] = share[(k - 1) % 4];
  return p;
}

std::string Temp_Path(const char* name)
{
  return std::string(testing::TempDir()) + "/" + name;
}

void Write_Records(const std::string& path, const std::vector<std::vector<float>>& records, const char* tail = "")
{
  FILE* out = fopen(path.c_str(), "wb");
  ASSERT_TRUE(out);
  for (const auto& r : records) ASSERT_TRUE(Write_Model_Record(out, r.data()));
  fputs(tail, out);
  fclose(out);
}

}  // namespace

TEST(ModelFile, SeventhRecordIsTheNoncodingModelOnlyWhenItEndsTheFile)
{
  std::vector<std::vector<float>> six(6, Composition_Record(0.1, 0.2, 0.3, 0.4));
  std::vector<std::vector<float>> seven = six;
  seven.push_back(Composition_Record(0.4, 0.1, 0.1, 0.4));
  std::vector<std::vector<float>> eight = seven;
  eight.push_back(seven.back());
  std::vector<std::vector<float>> seven_with_a_zero = seven;
  seven_with_a_zero.back()[Matrix_Entries - 1] = 0.0f;

  struct Case {
    const char* name;
    std::vector<std::vector<float>> records;
    const char* tail;
    bool noncoding;
  } cases[] = {
      {"six.mat", six, "", false},
      {"seven.mat", seven, "", true},
      {"seven_and_a_byte.mat", seven, "x", false},
      {"eight.mat", eight, "", false},
      {"seven_with_a_zero.mat", seven_with_a_zero, "", false},
  };
  Coding_Model six_read;
  std::string error;
  Write_Records(Temp_Path("six.mat"), six);
  ASSERT_TRUE(Read_Coding_Model(Temp_Path("six.mat"), six_read, error)) << error;
  for (const Case& c : cases) {
    const std::string path = Temp_Path(c.name);
    Write_Records(path, c.records, c.tail);
    Coding_Model m;
    ASSERT_TRUE(Read_Coding_Model(path, m, error)) << c.name << ": " << error;
    EXPECT_EQ(m.Has_Noncoding, c.noncoding) << c.name;
    // The coding models never depend on what follows them.
    for (int k = 0; k < 3; k++) EXPECT_EQ(m.Models[k].Entries, six_read.Models[k].Entries) << c.name;
    if (c.noncoding) {
      EXPECT_EQ(m.Noncoding.Alphabet_Size, 4) << c.name;
      EXPECT_EQ(m.Noncoding.Entries[1], Encode_Probability(0.4f)) << c.name;
      EXPECT_EQ(m.Noncoding.Entries[Matrix_Entries - 2], Encode_Probability(0.1f)) << c.name;
    } else {
      EXPECT_TRUE(m.Noncoding.Entries.empty()) << c.name;
    }
  }

  // Freshly estimated probabilities give the models the file gives back.
  Coding_Model direct, read;
  Coding_Model_From_Probabilities(seven, direct);
  ASSERT_TRUE(Read_Coding_Model(Temp_Path("seven.mat"), read, error)) << error;
  ASSERT_TRUE(direct.Has_Noncoding);
  EXPECT_EQ(direct.Noncoding.Entries, read.Noncoding.Entries);
  Coding_Model_From_Probabilities(six, direct);
  EXPECT_FALSE(direct.Has_Noncoding);
}
