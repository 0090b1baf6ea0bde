// The model file of zelkan-annotate: six coding records as zelkan reads them,
// an optional seventh, the non-coding model, used only when the file ends
// with it complete, and after it optionally three atypical coding models that
// end the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "annotate/Models.h"
#include "model/CodingScores.h"
#include "model/ModelMatrix.h"
#include "sequence/DNASeq.h"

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

TEST(ModelFile, ExtraRecordsCountOnlyWhenTheyEndTheFileComplete)
{
  std::vector<std::vector<float>> six(6, Composition_Record(0.1, 0.2, 0.3, 0.4));
  std::vector<std::vector<float>> seven = six;
  seven.push_back(Composition_Record(0.4, 0.1, 0.1, 0.4));
  std::vector<std::vector<float>> eight = seven;
  eight.push_back(seven.back());
  std::vector<std::vector<float>> seven_with_a_zero = seven;
  seven_with_a_zero.back()[Matrix_Entries - 1] = 0.0f;
  std::vector<std::vector<float>> ten = seven;
  for (int k = 0; k < 3; k++) ten.push_back(Composition_Record(0.1 * (k + 1), 0.1, 0.1, 0.7 - 0.1 * k));
  std::vector<std::vector<float>> nine(ten.begin(), ten.end() - 1);
  std::vector<std::vector<float>> ten_with_a_zero = ten;
  ten_with_a_zero.back()[Matrix_Entries - 1] = 0.0f;
  std::vector<std::vector<float>> eleven = ten;
  eleven.push_back(ten.back());

  struct Case {
    const char* name;
    std::vector<std::vector<float>> records;
    const char* tail;
    bool noncoding, atypical;
  } cases[] = {
      {"six.mat", six, "", false, false},
      {"seven.mat", seven, "", true, false},
      {"seven_and_a_byte.mat", seven, "x", false, false},
      {"eight.mat", eight, "", false, false},
      {"seven_with_a_zero.mat", seven_with_a_zero, "", false, false},
      {"nine.mat", nine, "", false, false},
      {"ten.mat", ten, "", true, true},
      {"ten_and_a_byte.mat", ten, "x", false, false},
      {"ten_with_a_zero.mat", ten_with_a_zero, "", false, false},
      {"eleven.mat", eleven, "", false, false},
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
    EXPECT_EQ(m.Has_Atypical, c.atypical) << c.name;
    for (int k = 0; k < 3; k++) {
      if (!c.atypical) {
        EXPECT_TRUE(m.Atypical[k].Entries.empty()) << c.name;
        continue;
      }
      // Widened to five letters as the coding models are.
      EXPECT_EQ(m.Atypical[k].Alphabet_Size, 5) << c.name;
      EXPECT_EQ(m.Atypical[k].Entries[1], Encode_Probability(0.1f * (k + 1))) << c.name;
    }
  }

  // Freshly estimated probabilities give the models the file gives back.
  Coding_Model direct, read;
  Coding_Model_From_Probabilities(seven, direct);
  ASSERT_TRUE(Read_Coding_Model(Temp_Path("seven.mat"), read, error)) << error;
  ASSERT_TRUE(direct.Has_Noncoding);
  EXPECT_EQ(direct.Noncoding.Entries, read.Noncoding.Entries);
  EXPECT_FALSE(direct.Has_Atypical);
  Coding_Model_From_Probabilities(six, direct);
  EXPECT_FALSE(direct.Has_Noncoding);
  Coding_Model_From_Probabilities(ten, direct, 3);
  ASSERT_TRUE(Read_Coding_Model(Temp_Path("ten.mat"), read, error)) << error;
  ASSERT_TRUE(direct.Has_Atypical);
  EXPECT_EQ(direct.Noncoding.Entries, read.Noncoding.Entries);
  for (int k = 0; k < 3; k++) EXPECT_EQ(direct.Atypical[k].Entries, read.Atypical[k].Entries) << k;
}

// Trained tables left at four letters (no record holds another letter) score
// every word of A, C, G and T as the five-letter tables do, bit for bit, and
// keep the shape the scorer expects of all three.
TEST(ModelFile, FourLetterTablesScoreBasesAsWidenedOnes)
{
  std::vector<std::vector<float>> ten;
  unsigned state = 7;
  auto next = [&] { return (state = state * 1103515245u + 12345u) >> 8 & 0xFFFF; };
  for (int r = 0; r < 10; r++) {
    std::vector<float> p(Matrix_Entries);
    p[0] = 1.0f;
    // Each context's four letters share 1 unevenly, so that every word reads differently.
    for (int k = 1; k < Matrix_Entries; k += 4) {
      double w[4], sum = 0;
      for (double& x : w) sum += x = 1000 + next() % 3000;
      for (int b = 0; b < 4; b++) p[k + b] = (float)(w[b] / sum);
    }
    ten.push_back(std::move(p));
  }
  Coding_Model wide, narrow;
  Coding_Model_From_Probabilities(ten, wide, 2, true);
  Coding_Model_From_Probabilities(ten, narrow, 2, false);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(wide.Models[k].Alphabet_Size, 5);
    EXPECT_EQ(narrow.Models[k].Alphabet_Size, 4);
    EXPECT_EQ(narrow.Atypical[k].Alphabet_Size, 4);
  }
  ASSERT_TRUE(narrow.Has_Atypical && narrow.Has_Noncoding);

  std::string letters;
  for (int i = 0; i < 3000; i++) letters += "ACGT"[next() % 4];
  const DNASeq seq = DNASeq::From_Letters(letters.c_str(), "bases");
  for (const BString_Array* (*pick)(const Coding_Model&) :
       {+[](const Coding_Model& m) -> const BString_Array* { return m.Models; },
        +[](const Coding_Model& m) -> const BString_Array* { return m.Atypical; }}) {
    CodingScores a, b;
    a.Allocate_Unset(seq.Length);
    b.Allocate_Unset(seq.Length);
    Compute_Coding_Scores(seq, pick(wide), a, 0.1);
    Compute_Coding_Scores(seq, pick(narrow), b, 0.1);
    for (int k = 0; k < 7; k++)
      for (int i = 0; i < seq.Length; i++) ASSERT_EQ(a.C[k][i], b.C[k][i]) << "array " << k << ", base " << i;
  }
}
