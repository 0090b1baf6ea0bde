// Similarity hits: both file layouts, their frames and coordinates, the
// spreading over positions, the folding into the frame scores, bad files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "plot/Plot.h"
#include "signals/Similarity.h"

// The hit marks are recorded here instead of being drawn.
struct Tick {
  int position, row;
  double v;
  int half, colour;
  // Comparing whole vectors of ticks needs this. The test on v is exact, so the expected value
  // must be the same double that was passed.
  bool operator==(const Tick& o) const
  {
    return position == o.position && row == o.row && v == o.v && half == o.half && colour == o.colour;
  }
};
// The list is shared by the whole program and grows with each call, so a test that looks at it has
// to clear it first.
static std::vector<Tick> Ticks;
void Plot_Tick(int position, int row, double v, int half, int colour) { Ticks.push_back({position, row, v, half, colour}); }

namespace {

const float Coding = -0.6931472f;  // every frame score before the hits: ln 0.5
const float Noncoding = -1.5f;
// It differs from both other fill values, so a write that runs one position too far shows up.
const float End_Value = 0.0f;      // entry n

// The process number and the counter keep names apart between parallel runs and between calls. The
// caller removes the file.
std::string Hit_File(const std::string& text)
{
  static int count = 0;
  std::string name = ::testing::TempDir() + "zk_hits_" + std::to_string(getpid()) + "_" + std::to_string(count++);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before its name is handed out.
  std::ofstream(name) << text;
  return name;
}

// Arrays 0 to 5 are the reading frames and array 6 is the noncoding score. Each gets n + 1
// entries, so Allocate(n) must leave room for entry n.
CodingScores Fresh_Scores(int n)
{
  CodingScores scores;
  scores.Allocate(n);
  for (int f = 0; f < 7; f++) {
    for (int p = 0; p < n; p++) scores.C[f][p] = f < 6 ? Coding : Noncoding;
    scores.C[f][n] = End_Value;
  }
  return scores;
}

struct Span {
  int frame, from, to;  // array 0..5 and 0-based positions, inclusive
  // This is the value at each position after spreading, not the score of the whole hit.
  float h;
};

// Frame scores expected after folding hits of the given per-position values.
void Expect_Scores(const CodingScores& scores, int n, double S, const std::vector<Span>& spans)
{
  // A later span overwrites an earlier one here, so overlapping hits must be listed as the
  // separate pieces that remain after the larger value has won.
  std::vector<std::vector<float>> h(6, std::vector<float>(n, 0));
  for (const auto& s : spans)
    for (int p = s.from; p <= s.to; p++) h[s.frame][p] = s.h;
  for (int f = 0; f < 6; f++) {
    for (int p = 0; p < n; p++) {
      // Uncovered positions must keep their exact value, so they don't go through exp and log,
      // which could change the last bit.
      float expected = Coding;
      // With S = 10 and h = 10 the probability 0.5 becomes (50 + 100) / (100 + 100) = 0.75. The
      // work is done in double and rounded to float once, as the exact comparison below requires.
      if (h[f][p] != 0)
        expected = (float)log((100 * exp((double)Coding) + S * h[f][p]) / (S * h[f][p] + 100));
      ASSERT_EQ(scores.C[f][p], expected) << "frame array " << f << " position " << p;
    }
    EXPECT_EQ(scores.C[f][n], End_Value);
  }
  for (int p = 0; p <= n; p++) ASSERT_EQ(scores.C[6][p], p < n ? Noncoding : End_Value);
}

// Twelve tabular columns with the query positions and the bit score given.
std::string Tabular(int start, int end, const char* bits)
{
  // The query positions are columns 7 and 8 and the bit score is column 12; the other columns are
  // filler.
  return "q1 sp|P1| 87.5 40 5 0 " + std::to_string(start) + " " + std::to_string(end) + " 1 40 1e-10 " + bits + "\n";
}

// A score is divided by last minus first, not by the number of positions: 80 over 4 to 12 gives 80
// / 8 = 10 on nine positions. A hit of one position keeps its whole score instead of dividing by
// zero.
TEST(SimilarityHits, LayoutsFramesAndSpreading)
{
  struct Case {
    const char* what;
    bool tabular;
    int n;
    std::string text;
    // Frames 1 to 3 are arrays 0 to 2 and frames -1 to -3 are arrays 3 to 5. For tabular reverse
    // hits, n minus the end position leaves remainder 2, 0 or 1 for frames -1, -2 and -3: 1000 -
    // 100 = 900 leaves 0, so frame -2 and array 4.
    std::vector<Span> spans;
  } cases[] = {
      {"simple, forward frame", false, 30, "4 12 80 hitA 1\n", {{0, 3, 11, 10.0f}}},
      {"simple, reverse frame listed high to low", false, 30, "12 4 80 hitA -2\n", {{4, 3, 11, 10.0f}}},
      {"simple, reverse frame listed low to high covers nothing", false, 30, "4 12 80 hitA -2\n", {}},
      {"simple, forward frame listed high to low covers nothing", false, 30, "12 4 80 hitA 1\n", {}},
      {"simple, the three forward and three reverse frames", false, 30,
       "1 3 2 a 1\n4 6 4 a 2\n7 9 6 a 3\n12 10 8 a -1\n15 13 10 a -2\n18 16 12 a -3\n",
       {{0, 0, 2, 1}, {1, 3, 5, 2}, {2, 6, 8, 3}, {3, 9, 11, 4}, {4, 12, 14, 5}, {5, 15, 17, 6}}},
      {"tabular, forward frames from the start position", true, 40,
       Tabular(10, 20, "55.5") + Tabular(11, 21, "20") + Tabular(12, 22, "30"),
       {{0, 9, 19, 5.55f}, {1, 10, 20, 2}, {2, 11, 21, 3}}},
      {"tabular, reverse: 300 down to 100 of 1000 is frame -2", true, 1000, Tabular(300, 100, "40"),
       {{4, 99, 299, 0.2f}}},
      {"tabular, reverse frames from the end position", true, 30,
       Tabular(20, 10, "10") + Tabular(21, 11, "20") + Tabular(22, 12, "30"),
       {{3, 9, 19, 1}, {5, 10, 20, 2}, {4, 11, 21, 3}}},
      {"overlapping hits keep the larger score, not the sum", false, 30, "1 11 50 a 1\n6 16 20 b 1\n",
       {{0, 0, 10, 5}, {0, 11, 15, 2}}},
      {"the same, weaker hit first", false, 30, "6 16 20 b 1\n1 11 50 a 1\n", {{0, 11, 15, 2}, {0, 0, 10, 5}}},
      {"a hit of one position carries its whole score", false, 30, "7 7 9 a 2\n", {{1, 6, 6, 9}}},
      {"hits of no reading frame are ignored", false, 30, "1 5 10 a 0\n2 6 10 a 4\n9 3 10 a -7\n4 10 12 a 3\n",
       {{2, 3, 9, 2}}},
      {"negative scores add nothing", false, 30, "4 12 -80 a 1\n", {}},
      {"a simple header line: no hits", false, 30, "first last score name frame\n4 12 80 a 1\n", {}},
      {"a tabular header line: no hits", true, 30,
       "query subject identity length mismatches gaps qstart qend sstart send evalue bits\n" + Tabular(1, 10, "9"),
       {}},
      {"a line of another form ends the reading", false, 30, "4 12 80 a 1\nend of hits\n1 30 100 b 2\n",
       {{0, 3, 11, 10}}},
      {"the last position may be n", false, 30, "21 30 90 a 1\n", {{0, 20, 29, 10}}},
      {"tabular comment lines and empty lines are skipped", true, 40,
       "# BLASTX 2.12.0+\n# Query: q1\n# Fields: query acc., subject acc., ...\n\n" + Tabular(10, 20, "55.5") +
           "  # 1 hits found\n" + Tabular(12, 22, "30"),
       {{0, 9, 19, 5.55f}, {2, 11, 21, 3}}},
      {"tabular columns after the twelfth are not read", true, 40,
       "q1 sp|P1| 87.5 40 5 0 10 20 1 40 1e-10 55.5 320 1\n" + Tabular(12, 22, "30"),
       {{0, 9, 19, 5.55f}, {2, 11, 21, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Folding changes the scores in place, so each case starts from a new set.
    CodingScores scores = Fresh_Scores(c.n);
    std::string file = Hit_File(c.text);
    Apply_Similarity_Hits(file.c_str(), c.tabular, c.n, scores, 10.0, false);
    Expect_Scores(scores, c.n, 10.0, c.spans);
    remove(file.c_str());
  }
}

TEST(SimilarityHits, WeightOfTheEvidence)
{
  std::string file = Hit_File("4 12 80 a 1\n");
  // No weight, and the not-given mark -1, leave the scores as they were.
  for (double S : {0.0, -1.0}) {
    // Taken as a real weight, -1 would turn 0.5 into (50 - 10) / (100 - 10) = 0.44, far outside
    // the tolerance. The tolerance itself leaves room for a round trip through exp and log.
    CodingScores scores = Fresh_Scores(30);
    Apply_Similarity_Hits(file.c_str(), false, 30, scores, S, false);
    for (int p = 0; p < 30; p++) EXPECT_NEAR(scores.C[0][p], Coding, 1e-6) << "S = " << S;
  }
  // A huge weight gives certainty, ln 1 = 0, never a NaN.
  for (double S : {1e30, 1e300}) {
    // As S * h grows, the added 50 and 100 stop mattering and the quotient tends to 1. The weight
    // 1e300 lies beyond the range of float, where infinity over infinity would give a NaN.
    CodingScores scores = Fresh_Scores(30);
    Apply_Similarity_Hits(file.c_str(), false, 30, scores, S, false);
    for (int p = 3; p <= 11; p++) EXPECT_NEAR(scores.C[0][p], 0.0f, 1e-6) << "S = " << S;
  }
  remove(file.c_str());
  // So does an unbounded bit score; a score that is not a number adds nothing.
  file = Hit_File(Tabular(1, 10, "inf") + Tabular(11, 20, "1e300") + Tabular(21, 30, "nan"));
  CodingScores scores = Fresh_Scores(30);
  Apply_Similarity_Hits(file.c_str(), true, 30, scores, 10.0, false);
  for (int p = 0; p < 10; p++) EXPECT_EQ(scores.C[0][p], 0.0f) << p;
  for (int p = 10; p < 20; p++) EXPECT_EQ(scores.C[1][p], 0.0f) << p;
  for (int p = 20; p < 30; p++) EXPECT_EQ(scores.C[2][p], Coding) << p;
  remove(file.c_str());
}

TEST(SimilarityHits, MarksEveryCoveredPositionInTheRowOfItsFrame)
{
  std::string file = Hit_File("2 3 10 a 2\n9 8 10 b -3\n");
  CodingScores scores = Fresh_Scores(12);
  // Other tests add to the same list, so it is emptied before the call that must draw nothing.
  Ticks.clear();
  Apply_Similarity_Hits(file.c_str(), false, 12, scores, 10.0, false);
  EXPECT_TRUE(Ticks.empty());
  // The hits are folded into the same scores a second time, which is harmless here because only
  // the ticks are compared.
  Apply_Similarity_Hits(file.c_str(), false, 12, scores, 10.0, true);
  // Positions are 0-based and rise even for the reverse hit listed as 9 8, which gives 7 and then
  // 8. The row is the signed frame number.
  std::vector<Tick> expected = {{1, 2, 0.7, 2, 4}, {2, 2, 0.7, 2, 4}, {7, -3, 0.7, 2, 4}, {8, -3, 0.7, 2, 4}};
  EXPECT_EQ(Ticks, expected);
  remove(file.c_str());
}

TEST(SimilarityHits, ProgressMessages)
{
  std::string file = Hit_File("4 12 80 a 1\n");
  CodingScores scores = Fresh_Scores(30);
  ::testing::internal::CaptureStderr();
  Apply_Similarity_Hits(file.c_str(), false, 30, scores, 10.0, false);
  // The comparison covers all of the captured text, so an extra message on standard error would
  // fail the test.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Loading Blast hits...done\n");
  remove(file.c_str());
}

// Sequences are 30 long here, so 31 is the first position out of range. One bad hit ends the run
// even after good ones.
TEST(SimilarityHitsDeathTest, BadFilesEndTheRunWithStatus255)
{
  struct Case {
    const char* what;
    bool tabular;
    std::string text;
  } cases[] = {
      {"first position 0", false, "0 10 5 a 1\n"},
      {"last position beyond n", false, "5 31 5 a 1\n"},
      {"reverse hit reaching beyond n", false, "31 5 5 a -1\n"},
      {"negative first position", false, "-3 10 5 a 1\n"},
      {"negative last position", false, "5 -10 5 a 1\n"},
      {"a bad hit after good ones", false, "1 5 5 a 1\n2 6 5 a 2\n0 6 5 a 2\n"},
      {"tabular end beyond n", true, Tabular(10, 31, "5")},
      {"tabular start 0", true, Tabular(0, 10, "5")},
      {"tabular negative start", true, Tabular(-5, 10, "5")},
      {"tabular negative end", true, Tabular(5, -10, "5")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = Hit_File(c.text);
    CodingScores scores = Fresh_Scores(30);
    // The call runs in a child process, so its exit leaves this loop and the file clean-up below
    // intact. The message is a regular expression; new texts with brackets or plus signs need
    // escaping.
    EXPECT_EXIT(Apply_Similarity_Hits(file.c_str(), c.tabular, 30, scores, 10.0, false),
                ::testing::ExitedWithCode(255), "Loading Blast hits...ERROR:  Invalid blast file \"" + file + "\"\n");
    remove(file.c_str());
  }
  // Refusals that name the line.
  struct Line_Case {
    const char* what;
    bool tabular;
    std::string text;
    const char* message;
  } line_cases[] = {
      {"a tabular line of eleven fields", true, Tabular(1, 10, "9") + "q1 sp|P1| 87.5 40 5 0 10 20 1 40 1e-10\n",
       "line 2 has fewer than 12 fields"},
      {"tabular lines of six fields are not read across the line end", true,
       "# two halves\nq1 sp|P1| 87.5 40 5 0\n10 20 1 40 1e-10 55.5\n", "line 2 has fewer than 12 fields"},
      {"a simple forward hit starting past the end", false, "1 5 5 a 1\n\n2 6 5 a 2\n35 20 5 a 1\n",
       "line 4 holds a hit past the end of the sequence"},
      {"a simple reverse hit starting past the end", false, "1 5 5 a 1\n20 35\n 5 a -2\n",
       "line 2 holds a hit past the end of the sequence"},
  };
  // A forward hit listed high to low normally covers nothing, yet 35 20 is refused because its
  // start lies past position 30.
  for (const auto& c : line_cases) {
    SCOPED_TRACE(c.what);
    std::string file = Hit_File(c.text);
    CodingScores scores = Fresh_Scores(30);
    EXPECT_EXIT(Apply_Similarity_Hits(file.c_str(), c.tabular, 30, scores, 10.0, false),
                ::testing::ExitedWithCode(255),
                "Loading Blast hits...ERROR:  Invalid blast file \"" + file + "\": " + c.message + "\n");
    remove(file.c_str());
  }
  CodingScores scores = Fresh_Scores(30);
  EXPECT_EXIT(Apply_Similarity_Hits("no/such/hits.txt", false, 30, scores, 10.0, false),
              ::testing::ExitedWithCode(255), "ERROR:  Could not open blast file \"no/such/hits.txt\"\n");
}

}  // namespace
