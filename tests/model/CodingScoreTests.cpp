// Per-position coding scores of the six frames and of non-coding DNA, their
// windowed sums and their normalisations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "model/CodingScores.h"
#include "model/NoncodingScores.h"
#include "tests/model/ModelFixtures.h"

namespace {

using fixtures::Entry_Count;
using fixtures::Literal;
using fixtures::Make_Model;
using fixtures::Random_Entries;

const double Inf = std::numeric_limits<double>::infinity();

struct Models {
  BString_Array m[3];
};

Models Random_Models(int A, unsigned seed)
{
  Models r;
  for (int k = 0; k < 3; k++) {
    r.m[k] = Make_Model(9, 4, Random_Entries(Entry_Count(4, 9), seed + k));
    if (A == 5) r.m[k].Add_N_Letter();
  }
  return r;
}

CodingScores Score(const DNASeq& s, const BString_Array models[3], double bias = 0)
{
  CodingScores c;
  c.Allocate(s.Length);
  Compute_Coding_Scores(s, models, c, bias);
  return c;
}

std::string Random_Letters(int n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::string s(n, 'a');
  for (auto& c : s) c = (rng() % 12 == 0) ? "nrykmswbdhv"[rng() % 11] : "acgt"[rng() % 4];
  return s;
}

// The scores straight from the word functions, one position at a time.
void Expect_Same_As_Word_Functions(const DNASeq& s, const BString_Array models[3], double bias)
{
  const int n = s.Length;
  CodingScores fast = Score(s, models, bias);
  for (int i = 0; i < n; i++) {
    float want[7];
    if (s.Is_Ambiguous(i)) {
      for (auto& w : want) w = (float)log(0.25);
    } else {
      int c = std::min(n - i, 9), e = std::min(i + 1, 9);
      int w1 = models[0].AntiString_To_Sub(&s, i, c);
      int w2 = models[0].String_To_Sub(&s, i - e + 1, e);
      const int model[6] = {2 - (i + 2) % 3,     2 - (i + 1) % 3, 2 - i % 3,
                            2 - (n - i + 1) % 3, 2 - (n - i) % 3, 2 - (n - i + 2) % 3};
      for (int k = 0; k < 6; k++) want[k] = (float)log(models[model[k]].Get_Entry(k < 3 ? w1 : w2) / 65535.0);
      want[6] = (float)std::max(log(s.Pair_Frequency(i)), -6.0);
    }
    want[6] = (float)(want[6] - bias);
    for (int k = 0; k < 7; k++)
      ASSERT_EQ(memcmp(&fast.C[k][i], &want[k], sizeof(float)), 0)
          << "n " << n << " position " << i << " array " << k << ": " << fast.C[k][i] << " vs " << want[k];
  }
}

TEST(CodingScores, RollingWordsMatchTheWordFunctions)
{
  for (int A : {5, 4}) {
    Models models = Random_Models(A, 20);
    for (int n : {1, 2, 3, 8, 9, 10, 11, 17, 18, 2999}) {
      SCOPED_TRACE("alphabet " + std::to_string(A) + ", length " + std::to_string(n));
      std::string letters = Random_Letters(n, n);
      if (n > 4) letters[0] = letters[n - 1] = letters[n / 2] = 'n';  // ambiguous at both ends
      DNASeq s = DNASeq::From_Letters(letters.c_str());
      Expect_Same_As_Word_Functions(s, models.m, 0.0726);
    }
  }
}

TEST(CodingScores, AnyStretchScoresAsTheWholeSequenceDoes)
{
  // Stretches that begin and end near the sequence ends, inside the first and
  // last words, across ambiguous letters, and the whole sequence, for both
  // alphabets and for a model shorter than the scoring words; scored afresh
  // and read from the model entries of the whole sequence.
  Models short_models;
  for (auto& m : short_models.m) m = Make_Model(5, 5, Random_Entries(Entry_Count(5, 5), 7));
  const int n = 700;
  std::string letters = Random_Letters(n, 3);
  for (int i : {0, 5, 9, 350, 351, 690, 699}) letters[i] = 'n';
  const struct {
    int From, To;
  } stretches[] = {{0, n}, {0, 1}, {0, 9}, {3, 17}, {8, 9}, {9, 10}, {100, 357}, {349, 352}, {690, n}, {699, n}, {600, 695}};
  for (int A : {5, 4, 0}) {
    Models models = A ? Random_Models(A, 50) : short_models;
    // The short model serves a sequence no longer than its words.
    DNASeq s = DNASeq::From_Letters(A ? letters.c_str() : "acgtn");
    const int len = s.Length;
    CodingScores whole = Score(s, models.m, 0.25);
    Coding_Scorer scorer;
    Prepare_Coding_Scorer(s, models.m, 0.25, scorer);
    Coding_Entries entries;
    Compute_Coding_Entries(s, models.m, 0.25, entries);
    for (const auto& st : stretches) {
      const int from = std::min(st.From, len - 1), to = std::min(st.To, len);
      SCOPED_TRACE("alphabet " + std::to_string(A) + ", positions " + std::to_string(from) + " .. " + std::to_string(to));
      std::vector<float> block(7 * (size_t)(to - from), NAN);
      float* out[7];
      for (int k = 0; k < 7; k++) out[k] = block.data() + (size_t)k * (to - from);
      Score_Coding_Range(scorer, from, to, out);
      for (int k = 0; k < 7; k++)
        for (int i = from; i < to; i++)
          ASSERT_EQ(memcmp(&out[k][i - from], &whole.C[k][i], sizeof(float)), 0) << "array " << k << " position " << i;
      // The same stretch from the scores held as model entries.
      std::fill(block.begin(), block.end(), NAN);
      Entry_Scores_Range(entries, from, to, out);
      for (int k = 0; k < 7; k++)
        for (int i = from; i < to; i++)
          ASSERT_EQ(memcmp(&out[k][i - from], &whole.C[k][i], sizeof(float)), 0)
              << "from entries: array " << k << " position " << i;
    }
  }
}

TEST(CodingScores, EachFrameScoresABaseWithTheModelOfItsPlaceInTheCodon)
{
  // Constant models tell which one scored: model 0 the first base of a codon,
  // model 2 the second, model 1 the third, in the frame's reading direction.
  Models models;
  const uint16_t value[3] = {1000, 2000, 3000};
  for (int k = 0; k < 3; k++) models.m[k] = Make_Model(9, 5, std::vector<uint16_t>(Entry_Count(5, 9), value[k]));
  const int model_of_place[3] = {0, 2, 1};
  for (int n : {30, 31, 32}) {
    DNASeq s = DNASeq::From_Letters(std::string(n, 'g').c_str());
    CodingScores c = Score(s, models.m);
    for (int i = 0; i < n; i++) {
      for (int f = 0; f < 3; f++) {
        int forward = model_of_place[((i - f) % 3 + 3) % 3];      // codons of +(f+1) begin where p mod 3 = f
        int reverse = model_of_place[((n - 1 - i - f) % 3 + 3) % 3];  // and of -(f+1) where (n-1-p) mod 3 = f
        EXPECT_EQ(c.C[f][i], (float)log(value[forward] / 65535.0)) << "frame +" << f + 1 << " n " << n << " i " << i;
        EXPECT_EQ(c.C[3 + f][i], (float)log(value[reverse] / 65535.0)) << "frame -" << f + 1 << " n " << n << " i " << i;
      }
    }
  }
}

TEST(CodingScores, WordsShrinkAtTheEnds)
{
  // Entries marked by word length: position i reads a reverse-strand word of
  // min(n - i, 9) letters and a given-strand word of min(i + 1, 9) letters.
  std::vector<uint16_t> e(Entry_Count(5, 9));
  for (int L = 0, first = 0; L <= 9; first += (int)pow(5, L), L++)
    for (int k = 0; k < (int)pow(5, L); k++) e[first + k] = (uint16_t)(1000 * (L + 1));
  Models models;
  for (auto& m : models.m) m = Make_Model(9, 5, e);
  const int n = 12;
  DNASeq s = DNASeq::From_Letters("acgtacgtacgt");
  CodingScores c = Score(s, models.m);
  for (int i = 0; i < n; i++) {
    int c_len = std::min(n - i, 9), e_len = std::min(i + 1, 9);
    EXPECT_EQ(c.C[0][i], (float)log(1000 * (c_len + 1) / 65535.0)) << i;
    EXPECT_EQ(c.C[3][i], (float)log(1000 * (e_len + 1) / 65535.0)) << i;
  }
}

TEST(CodingScores, ZeroEntryIsImpossible)
{
  Models models;
  for (auto& m : models.m) m = Make_Model(9, 5, std::vector<uint16_t>(Entry_Count(5, 9), 0));
  DNASeq s = DNASeq::From_Letters("acgtn");
  CodingScores c = Score(s, models.m);
  for (int k = 0; k < 6; k++) {
    EXPECT_EQ(c.C[k][0], -INFINITY);
    EXPECT_EQ(c.C[k][4], (float)log(0.25));
  }
}

TEST(CodingScores, NonCodingScoreAndBias)
{
  Models models = Random_Models(5, 30);
  const double bias = -log(0.93);
  const float quarter = (float)log(0.25);
  {
    // Balanced composition: ln 0.25 everywhere; the bias lowers every position.
    DNASeq s = DNASeq::From_Letters("acgtacgtnacgtacgt");
    CodingScores plain = Score(s, models.m), lowered = Score(s, models.m, bias);
    for (int i = 0; i < s.Length; i++) {
      EXPECT_EQ(plain.C[6][i], quarter) << i;
      EXPECT_NEAR(lowered.C[6][i], quarter - 0.07257069283483537, 1e-6) << i;
      for (int k = 0; k < 6; k++) EXPECT_EQ(lowered.C[k][i], plain.C[k][i]);
    }
    for (int k = 0; k < 6; k++) EXPECT_EQ(plain.C[k][8], quarter) << "ambiguous position, array " << k;
  }
  {
    // A lone g among a and t: its pair frequency is 1/2002, floored at -6.
    std::string letters(1000, 'a');
    letters.replace(500, 500, std::string(500, 't'));
    letters += 'g';
    DNASeq s = DNASeq::From_Letters(letters.c_str());
    CodingScores c = Score(s, models.m, 0.5);
    EXPECT_EQ(c.C[6][1000], (float)(-6.0 - 0.5));
    EXPECT_EQ(c.C[6][0], (float)((float)log(s.Pair_Frequency(0)) - 0.5));
  }
}

TEST(CodingScoresDeathTest, ModelShorterThanTheWordsStopsAtTheFirstPosition)
{
  // A model of word length 5 serves a sequence of five letters, not of six.
  Models models;
  for (auto& m : models.m) m = Make_Model(5, 5, std::vector<uint16_t>(Entry_Count(5, 5), 30000));
  DNASeq five = DNASeq::From_Letters("acgta");
  CodingScores c = Score(five, models.m);
  EXPECT_EQ(c.C[0][0], (float)log(30000 / 65535.0));
  DNASeq six = DNASeq::From_Letters("acgtac");
  EXPECT_EXIT(Score(six, models.m), testing::ExitedWithCode(1),
              Literal("int BString_Array::AntiString_To_Sub(DNASeq*, unsigned int, unsigned int): "
                      "Assertion `L <= Max_Str_Len' failed."));
}

TEST(CodingScoresDeathTest, ModelsOfDifferentAlphabetsAreRefused)
{
  Models models = Random_Models(5, 40);
  models.m[2] = Make_Model(9, 4, Random_Entries(Entry_Count(4, 9), 1));
  DNASeq s = DNASeq::From_Letters("acgtacgtacgt");
  EXPECT_EXIT(Score(s, models.m), testing::ExitedWithCode(1), "Alphabet_Size");
}

// Sums of a window of the given width around every position, added up directly.
void Expect_Window_Sums(const CodingScores& c, int n, int window)
{
  WindowSums w;
  Window_Sums_Start(w, c, n, window);
  const int h = window / 2;
  for (int s = 0; s < n; s++) {
    Window_Sums_Advance(w, c, s);
    for (int k = 0; k < 7; k++) {
      double want = 0;
      for (int p = std::max(0, s - h + 1); p <= std::min(n - 1, s + h); p++) want += c.C[k][p];
      ASSERT_EQ(w.Sum[k], want) << "window " << window << " position " << s << " array " << k;
    }
  }
}

TEST(WindowSums, CoverTheWindowClippedToTheSequence)
{
  const int n = 300;
  CodingScores c;
  c.Allocate(n);
  for (int k = 0; k < 7; k++)
    for (int p = 0; p < n; p++) c.C[k][p] = (float)((p * (k + 3)) % 17 - 8);  // small integers add up exactly
  for (int window : {1, 3, 97, 299, 301, 1001}) Expect_Window_Sums(c, n, window);

  // Window 97 at position 100 covers 53 .. 148: mark those positions in C0.
  for (int p = 0; p < n; p++) c.C[0][p] = (p >= 53 && p <= 148) ? 1.0f : 1000.0f;
  WindowSums w;
  Window_Sums_Start(w, c, n, 97);
  for (int s = 0; s <= 100; s++) Window_Sums_Advance(w, c, s);
  EXPECT_EQ(w.Sum[0], 96.0);
}

TEST(WindowSums, ImpossiblePositionLeavesTheWindowWithoutSpoilingLaterSums)
{
  const int n = 200;
  CodingScores c;
  c.Allocate(n);
  for (int k = 0; k < 7; k++)
    for (int p = 0; p < n; p++) c.C[k][p] = -1.0f;
  c.C[2][50] = -INFINITY;
  c.C[2][52] = -INFINITY;
  WindowSums w;
  Window_Sums_Start(w, c, n, 21);
  for (int s = 0; s < n; s++) {
    Window_Sums_Advance(w, c, s);
    bool covers = s - 10 + 1 <= 52 && s + 10 >= 50;
    if (covers) {
      EXPECT_EQ(w.Sum[2], -Inf) << s;
    } else {
      EXPECT_EQ(w.Sum[2], w.Sum[0]) << s;
    }
  }
}

TEST(NormalizeScores, FourModes)
{
  const double v[7] = {-10, -12, -11, -15, -14, -13, -12.5};
  double m0[7], m1[7], m2[7], m3[7];
  memcpy(m0, v, sizeof v), memcpy(m1, v, sizeof v), memcpy(m2, v, sizeof v), memcpy(m3, v, sizeof v);
  Normalize_Scores(m0, 0);
  Normalize_Scores(m1, 1);
  Normalize_Scores(m2, 2);
  Normalize_Scores(m3, 3);
  double sum = 0, e[7], frames = 0;
  for (int k = 0; k < 7; k++) sum += m1[k], e[k] = exp(v[k] + 15);
  for (int k = 0; k < 6; k++) frames += e[k];
  EXPECT_EQ(m0[3], 1.0);  // the smallest
  EXPECT_NEAR(sum, 1.0, 1e-15);
  for (int k = 0; k < 7; k++) {
    EXPECT_DOUBLE_EQ(m0[k], exp(-15 - v[k])) << k;
    EXPECT_DOUBLE_EQ(m1[k], exp(v[k] - v[0]) / (1 + exp(-2) + exp(-1) + exp(-5) + exp(-4) + exp(-3) + exp(-2.5))) << k;
    if (k < 6) {
      EXPECT_DOUBLE_EQ(m2[k], e[k] / (e[6] + e[k])) << k;
    }
    EXPECT_EQ(m3[k], v[k]);
  }
  EXPECT_DOUBLE_EQ(m2[6], e[6] / (e[6] + frames));
}

TEST(NormalizeScores, ImpossibleAndFarApartValuesGiveNumbersNotNaN)
{
  struct { const char* what; double v[7]; } cases[] = {
      {"impossible frame", {-Inf, -20, -30, -Inf, -25, -22, -21}},
      {"spread of 2000", {-3000, -1000, -1000.5, -2000, -2500, -1200, -1001}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    double m0[7], m1[7], m2[7];
    memcpy(m0, c.v, sizeof m0), memcpy(m1, c.v, sizeof m1), memcpy(m2, c.v, sizeof m2);
    Normalize_Scores(m0, 0);
    Normalize_Scores(m1, 1);
    Normalize_Scores(m2, 2);
    double sum = 0;
    for (int k = 0; k < 7; k++) {
      EXPECT_FALSE(std::isnan(m0[k]) || std::isnan(m1[k]) || std::isnan(m2[k])) << k;
      EXPECT_GE(m1[k], 0.0);
      sum += m1[k];
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_EQ(m0[0], 1.0);  // the smallest, impossible or not
  }
  // Impossible frames get no share and lose against non-coding; the others
  // share as their finite values say.
  double v[7] = {-Inf, -20, -30, -Inf, -25, -22, -21};
  Normalize_Scores(v, 1);
  EXPECT_EQ(v[0], 0.0);
  EXPECT_NEAR(v[1] / v[6], exp(1.0), 1e-12);
  double w[7] = {-Inf, -20, -30, -Inf, -25, -22, -21};
  Normalize_Scores(w, 2);
  EXPECT_EQ(w[0], 0.0);
  EXPECT_NEAR(w[1], 1 / (1 + exp(-1.0)), 1e-12);
  // Far apart: the largest takes almost all.
  double f[7] = {-3000, -1000, -1000.5, -2000, -2500, -1200, -1001};
  Normalize_Scores(f, 1);
  EXPECT_NEAR(f[1], 1 / (1 + exp(-0.5) + exp(-1.0)), 1e-12);
}

}  // namespace

TEST(NoncodingScores, MeanOfBothStrandsGivenTheirUpstreamLetters)
{
  std::vector<uint16_t> entries = Random_Entries(Entry_Count(4, 9), 41);
  for (uint16_t& e : entries) e = std::max<uint16_t>(e, 1);
  const BString_Array model = Make_Model(9, 4, entries);
  ASSERT_TRUE(Is_Noncoding_Model(model));
  const std::string letters = "acgtnacgttgcaaggcttacgatc";
  DNASeq s = DNASeq::From_Letters(letters.c_str());
  Models coding = Random_Models(5, 40);
  CodingScores plain = Score(s, coding.m, 0.5), trained = Score(s, coding.m, 0.5);
  Score_Noncoding_Words(s, model, 0.5, trained);

  auto digit = [](char c) { return (int)(strchr("acgt", c) - "acgt"); };
  auto log_entry = [&](const std::string& word) {
    int value = 0;
    for (char c : word) value = value * 4 + digit(c);
    return log(model.Entries[(((1 << (2 * word.size())) - 1) / 3) + value] / 65535.0);
  };
  auto complement = [](std::string w) {
    std::string r(w.rbegin(), w.rend());
    for (char& c : r) c = "tgca"[strchr("acgt", c) - "acgt"];
    return r;
  };
  const int n = (int)letters.size();
  for (int i = 0; i < n; i++) {
    if (letters[i] == 'n') {
      EXPECT_EQ(trained.C[6][i], plain.C[6][i]) << "ambiguous position keeps its score";
      continue;
    }
    // Up to 8 letters of context on each side, cut at the n and the ends.
    int from = i, to = i;
    while (from > 0 && i - from < 8 && letters[from - 1] != 'n') from--;
    while (to + 1 < n && to - i < 8 && letters[to + 1] != 'n') to++;
    const double forward = log_entry(letters.substr(from, i - from + 1));
    const double reverse = log_entry(complement(letters.substr(i, to - i + 1)));
    EXPECT_NEAR(trained.C[6][i], 0.5 * (forward + reverse) - 0.5, 1e-5) << i;
    for (int k = 0; k < 6; k++) EXPECT_EQ(trained.C[k][i], plain.C[k][i]);
  }
  // A five-letter model cannot serve, nor one with a letter of probability 0.
  BString_Array widened = model;
  widened.Add_N_Letter();
  EXPECT_FALSE(Is_Noncoding_Model(widened));
  EXPECT_FALSE(Is_Noncoding_Model(Make_Model(9, 4, Random_Entries(Entry_Count(4, 9), 41))));
}
