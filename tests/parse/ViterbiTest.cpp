// The optimal parse: tie rules, impossible columns, hand-built cases with a
// known answer, and the best score against every walk of tiny sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "parse/ParseModel.h"
#include "ReferenceModel.h"

using reference::Inputs;

namespace {

std::vector<unsigned char> Parse(const Inputs& in, double* total, std::string* messages = nullptr)
{
  testing::internal::CaptureStderr();
  std::vector<unsigned char> path = Find_Optimal_Parse(in.Seq, in.Scores, in.BF.data(), in.BR.data(), in.Par, total);
  std::string err = testing::internal::GetCapturedStderr();
  if (messages) *messages = err;
  return path;
}

// Every score of a plain coding sequence with no stop codon in any frame.
Inputs Flat_Inputs(int n, float coding, float intergenic)
{
  Inputs in;
  in.Seq = DNASeq::From_Letters(std::string(n, 'c').c_str());
  in.Scores.Allocate(n);
  for (int k = 0; k < 6; k++)
    for (int i = 0; i < n; i++) in.Scores.C[k][i] = coding;
  for (int i = 0; i < n; i++) in.Scores.C[6][i] = intergenic;
  in.BF.assign(n + 1, 0);
  in.BR.assign(n + 1, 0);
  in.Par.Gene_Penalty = 10;
  in.Par.FS_Penalty = -6;
  return in;
}

struct Step_Fixture {
  std::vector<Step_Rules> sets = std::vector<Step_Rules>(Rule_Set_Count);
  double weight[Row_Weight_Count] = {0, -INFINITY, -INFINITY, -1, -INFINITY, -INFINITY, 0, -1};
  double emission[State_Count] = {};
  float column[State_Count], previous[State_Count], next[State_Count];
  unsigned char codes[State_Count];
  Step_Fixture()
  {
    Compile_Step_Rules(sets.data());
    for (int s = 0; s < State_Count; s++) column[s] = previous[s] = -INFINITY;
  }
  void Run(int phi, int rho, int sf, int sr)
  {
    Parse_Step(sets[Rule_Set_Index(phi, rho, sf, sr)], weight, emission, column, previous, next, codes);
  }
};

}  // namespace

TEST(ParseStep, EveryCandidateImpossibleKeepsTheFirstRowCode)
{
  Step_Fixture f;
  for (int sf = 0; sf < 3; sf++)
    for (int sr = 0; sr < 3; sr++) {
      f.Run(1, 2, sf, sr);
      for (int s = 0; s < 12; s++) {
        EXPECT_EQ(f.codes[s], s) << "state " << s;
        EXPECT_EQ(f.next[s], -INFINITY);
      }
      EXPECT_EQ(f.codes[12], 0);  // the intergenic list begins with "forward gene +1 stops"
      EXPECT_EQ(f.next[12], -INFINITY);
    }
}

TEST(ParseStep, TiesGoToTheRowListedFirst)
{
  Step_Fixture f;
  // Forward gene +1 at phi = 0: going on (-1) ties with starting from intergenic (-0.5 + ln BF).
  f.column[0] = -1;
  f.column[12] = -0.5f;
  f.weight[Weight_Forward_Start] = -0.5;
  f.Run(0, 0, 0, 0);
  EXPECT_EQ(f.codes[0], 0);
  f.column[12] = -0.49f;
  f.Run(0, 0, 0, 0);
  EXPECT_EQ(f.codes[0], 12);
  EXPECT_FLOAT_EQ(f.next[0], -0.99f);

  // Intergenic: a stop of gene +1 (-1 - G) ties with staying: the gene ends.
  Step_Fixture g;
  g.column[0] = 0;
  g.column[12] = -1;
  g.Run(0, 0, 1, 0);
  EXPECT_EQ(g.codes[12], 0);
  g.column[12] = -0.99f;
  g.Run(0, 0, 1, 0);
  EXPECT_EQ(g.codes[12], 12);
}

// The running maximum is held in single precision; later rows are compared in
// double precision against it.
TEST(ParseStep, LaterRowsBeatTheSinglePrecisionMaximum)
{
  struct Case {
    double stay;
    int code;
  } cases[] = {
      {-0.1000000005, 12},  // above (float)-0.1, though below -0.1 itself
      {-0.1000000020, 0},   // rounds to (float)-0.1 but is not above it
  };
  for (const Case& c : cases) {
    Step_Fixture f;
    f.column[0] = 0;
    f.column[12] = 0;
    f.weight[Weight_Gene_Penalty] = -0.1;  // first row: gene +1 stops, -0.1 in double
    f.weight[Weight_Stay_Intergenic] = c.stay;
    f.Run(0, 0, 1, 0);
    EXPECT_EQ(f.codes[12], c.code) << c.stay;
  }
}

TEST(ParseStep, InsertionReadsThePreviousColumn)
{
  Step_Fixture f;
  f.weight[Weight_Insertion] = -2;
  f.column[2] = -1;    // same column: not read by an insertion
  f.previous[2] = -5;  // column i - 1
  f.Run(1, 1, 0, 0);
  EXPECT_EQ(f.codes[0], 2 | Insertion_Flag);
  EXPECT_FLOAT_EQ(f.next[0], -7);
}

TEST(OptimalParse, OneGeneFromEndToEndWithoutStops)
{
  const int n = 30;
  Inputs in = Flat_Inputs(n, -1.0f, -2.0f);
  double total;
  std::string messages;
  std::vector<unsigned char> path = Parse(in, &total, &messages);
  ASSERT_EQ(path.size(), (size_t)n + 1);
  // Six frames score alike: the lowest-numbered state wins at the end.
  for (unsigned char s : path) EXPECT_EQ(s, 0);
  double expected = std::log(0.9 / 6) + n * -1.0;
  EXPECT_NEAR(total, expected, 1e-4);
  char line[200];
  snprintf(line, sizeof line, "Gene parsing...done\nOptimal path length = %#f (%.2f)\n", total,
           total / n - std::log(0.25));
  EXPECT_EQ(messages, line);
}

TEST(OptimalParse, OneNucleotide)
{
  Inputs in = Flat_Inputs(1, -1.0f, -0.1f);
  double total;
  std::vector<unsigned char> path = Parse(in, &total);
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0], 12);
  EXPECT_EQ(path[1], 12);
  EXPECT_NEAR(total, std::log(0.09) - 0.1, 1e-5);
}

// Frame +1 is best before k, another frame after it; frameshifts cost F.
struct Planted_Shift {
  int later_frame;
  int flag;
};

class PlantedFrameshift : public testing::TestWithParam<Planted_Shift> {};

TEST_P(PlantedFrameshift, OneFlagOnTheLastPositionBeforeTheChange)
{
  const int n = 60, k = 31;
  Inputs in = Flat_Inputs(n, -4.0f, -4.0f);
  int later = GetParam().later_frame;
  for (int i = 0; i < n; i++) {
    in.Scores.C[0][i] = i < k ? -0.5f : -2.5f;
    in.Scores.C[later][i] = i < k ? -2.5f : -0.5f;
  }
  double total;
  std::vector<unsigned char> path = Parse(in, &total);
  // An insertion (+1 to +2) leaves position k - 1 as the extra base; a
  // deletion (+1 to +3) marks k - 1 as the last base before the missing one.
  for (int q = 0; q <= n; q++) {
    int expected = q < k - 1 ? 0 : q == k - 1 ? GetParam().flag : later;
    EXPECT_EQ(path[q], expected) << "entry " << q;
  }
}

INSTANTIATE_TEST_SUITE_P(Shifts, PlantedFrameshift,
                         testing::Values(Planted_Shift{1, 0 | Insertion_Flag}, Planted_Shift{2, 0 | Deletion_Flag}));

TEST(OptimalParse, ForbiddenFrameshiftsLeaveNoFlags)
{
  std::mt19937 rng(7);
  Inputs in = reference::Random_Inputs(rng, 2000);
  in.Par.FS_Penalty = -INFINITY;
  double total;
  std::vector<unsigned char> path = Parse(in, &total);
  EXPECT_TRUE(std::isfinite(total));
  for (unsigned char s : path) EXPECT_EQ(s & 0xC0, 0);
}

// A start value of 1 (or more) at a certain start codon makes staying
// intergenic there impossible, never NaN; the gene that starts there remains.
TEST(OptimalParse, CertainStartValueBlocksIntergenicDNA)
{
  for (float value : {1.0f, 1.5f}) {
    const int n = 12;
    Inputs in = Flat_Inputs(n, -3.0f, -1.0f);
    in.Seq = DNASeq::From_Letters("cccatgcccccc");  // start codon at 3..5, first coding position 6
    in.BF[6] = value;
    in.Par.Gene_Penalty = 0;
    double total;
    std::string messages;
    std::vector<unsigned char> path = Parse(in, &total, &messages);
    EXPECT_TRUE(std::isfinite(total)) << value;
    EXPECT_EQ(messages.find("nan"), std::string::npos);
    EXPECT_EQ(path[5], 12);
    EXPECT_EQ(path[6], 0);  // phi(6) = 0: frame +1
  }
}

TEST(OptimalParse, NoPossibleWalkScoresMinusInfinity)
{
  const int n = 9;
  Inputs in = Flat_Inputs(n, -1.0f, -1.0f);
  in.Par.FS_Penalty = -INFINITY;
  for (auto& c : in.Scores.C) c[n - 1] = -INFINITY;
  double total;
  std::string messages;
  std::vector<unsigned char> path = Parse(in, &total, &messages);
  EXPECT_EQ(total, -INFINITY);
  EXPECT_NE(messages.find("Optimal path length = -inf (-inf)\n"), std::string::npos) << messages;
  EXPECT_EQ(path[n], 0);
  EXPECT_EQ(path[n - 1], 0);
}

// Best score over every walk, by listing all walks column by column. An
// insertion reads column i - 1 as stored, so it also gains what the column
// maximum grew by at step i.
static double Best_Walk(const Inputs& in, std::vector<int>* states)
{
  const int n = in.N();
  struct Walk {
    int state, column, parent;
    double score;
  };
  std::vector<Walk> walks;
  std::vector<std::vector<int>> level(n + 2);
  std::vector<double> total(n + 2);
  auto close_column = [&](int j) {
    double best = -INFINITY;
    for (int w : level[j]) best = std::max(best, walks[w].score);
    total[j] = std::isfinite(best) ? best : j ? total[j - 1] : 0;
  };
  for (int s = 0; s < State_Count; s++) {
    walks.push_back({s, 0, -1, reference::End_Weight(in, s)});
    level[0].push_back(s);
  }
  close_column(0);
  for (int i = 0; i <= n; i++) {
    reference::Step step = reference::Step_At(in, i);
    for (int t = 0; t < State_Count; t++) {
      double e = reference::Emission(in, i, t);
      for (int row = 1; row <= reference::Row_Count(t); row++) {
        reference::Row c = reference::Candidate(step, t, row);
        if (!c.Possible || (c.Previous_Column && i == 0)) continue;
        int from = c.Previous_Column ? i - 1 : i;
        double bonus = c.Previous_Column ? total[i] - total[i - 1] : 0;
        for (int w : level[from]) {
          if (walks[w].state != c.Source) continue;
          double score = walks[w].score + c.Log_Weight + bonus + e;
          if (score == -INFINITY) continue;
          walks.push_back({t, i + 1, w, score});
          level[i + 1].push_back((int)walks.size() - 1);
        }
      }
    }
    close_column(i + 1);
  }
  double best = -INFINITY;
  int best_walk = -1;
  for (int w : level[n + 1]) {
    double score = walks[w].score + reference::End_Weight(in, walks[w].state);
    if (score > best) best = score, best_walk = w;
  }
  states->assign(n + 2, -1);
  for (int w = best_walk; w >= 0; w = walks[w].parent) (*states)[walks[w].column] = walks[w].state;
  return best;
}

TEST(OptimalParse, BestScoreOfEveryWalk)
{
  std::mt19937 rng(2024);
  const char* fixed[] = {"", "taa", "tta", "atgtag", "ttatga", "ctaat"};
  for (int n = 1; n <= 5; n++)
    for (int round = 0; round < 12; round++) {
      std::string letters = round < 6 ? std::string(fixed[round]).substr(0, n) : "";
      Inputs in = reference::Random_Inputs(rng, n, letters);
      if (round % 3 == 1) in.Par.FS_Penalty = -INFINITY;
      if (round % 4 == 2) {
        in.Par.Simple_Starts = true;
        in.Par.Overlap_Factor = 0;
      }
      in.Par.TGA_Is_Sense = round % 5 == 3;
      std::vector<int> states;
      double expected = Best_Walk(in, &states);
      double total;
      std::vector<unsigned char> path = Parse(in, &total);
      SCOPED_TRACE(testing::Message() << "n " << n << " round " << round);
      EXPECT_NEAR(total, expected, 1e-4);
      if (in.Par.FS_Penalty == -INFINITY) {
        for (int q = 0; q <= n; q++) EXPECT_EQ(path[q], states[q + 1]) << "entry " << q;
      }
    }
}

// The unrolled step of every rule set against the table-driven one, on
// columns full of ties (values on a coarse grid) and impossible entries:
// the same scores to the bit and the same back-pointer codes.
TEST(ParseStep, UnrolledStepsMatchTheTableDrivenStep)
{
  std::mt19937 rng(13);
  auto value = [&](int impossible_in) {
    return rng() % impossible_in == 0 ? -INFINITY : -0.25 * (double)(rng() % 8);
  };
  Step_Fixture f;
  for (int trial = 0; trial < 200; trial++) {
    for (int k = 0; k < Row_Weight_Count; k++) f.weight[k] = value(6);
    for (int s = 0; s < State_Count; s++) {
      f.emission[s] = value(8);
      f.column[s] = (float)value(5);
      f.previous[s] = (float)value(5);
    }
    for (int set = 0; set < Rule_Set_Count; set++) {
      const int phi = set / 27, rho = set / 9 % 3, sf = set / 3 % 3, sr = set % 3;
      f.Run(phi, rho, sf, sr);
      float next[State_Count];
      unsigned char rows[State_Count];
      Fixed_Parse_Steps[set](f.weight, f.emission, f.column, f.previous, next, rows);
      for (int s = 0; s < State_Count; s++) {
        ASSERT_EQ(memcmp(&next[s], &f.next[s], sizeof(float)), 0) << "set " << set << " state " << s;
        ASSERT_EQ(Row_Code(s, rows[s], phi, rho), f.codes[s]) << "set " << set << " state " << s;
      }
    }
  }
}

namespace {

// Coding scores made by a scorer, start values copied from whole arrays.
struct Block_Inputs {
  const Coding_Scorer* Scorer;
  const float* BF;
  const float* BR;
};

void Fill_Blocks(const void* context, int from, int to, float* const coding[7], float* bf, float* br)
{
  const Block_Inputs& in = *static_cast<const Block_Inputs*>(context);
  Score_Coding_Range(*in.Scorer, from, std::min(to, in.Scorer->Seq->Length), coding);
  std::copy(in.BF + from, in.BF + to, bf);
  std::copy(in.BR + from, in.BR + to, br);
}

}  // namespace

TEST(OptimalParse, InputsMadeBlockByBlockGiveTheSamePath)
{
  // Random inputs whose coding scores come from random models: the parse that
  // has its inputs made a block at a time as it goes must keep every
  // back-pointer of the parse over whole arrays, across block edges, at the
  // last position and over ambiguous letters.
  std::mt19937 rng(31);
  BString_Array models[3];
  for (int k = 0; k < 3; k++) {
    std::vector<uint16_t> entries((size_t)(pow(5, 10) - 1) / 4);
    for (auto& e : entries) e = (uint16_t)(rng() % 60 == 0 ? 0 : 1 + rng() % 65535);
    models[k].Max_Str_Len = 9;
    models[k].Alphabet_Size = 5;
    models[k].Num_Entries = (int)entries.size();
    models[k].Entries = std::move(entries);
    for (int L = 0; L <= 9; L++) models[k].Length_Offset.push_back((int)(pow(5, L) - 1) / 4);
  }
  const int B = Parse_Input_Block;
  for (int n : {1, B - 1, B, B + 1, 2 * B + 5}) {
    SCOPED_TRACE("length " + std::to_string(n));
    Inputs in = reference::Random_Inputs(rng, n);
    in.Par.Quiet = true;
    Compute_Coding_Scores(in.Seq, models, in.Scores, 0.1);
    Coding_Scorer scorer;
    Prepare_Coding_Scorer(in.Seq, models, 0.1, scorer);
    Block_Inputs context = {&scorer, in.BF.data(), in.BR.data()};
    Parse_Input_Blocks source;
    source.Fill = Fill_Blocks;
    source.Context = &context;
    double whole_total = 0, block_total = 0;
    std::vector<unsigned char> whole = Find_Optimal_Parse(in.Seq, in.Scores, in.BF.data(), in.BR.data(), in.Par,
                                                          &whole_total);
    std::vector<unsigned char> blocks = Find_Optimal_Parse(in.Seq, source, in.Par, &block_total);
    EXPECT_EQ(whole, blocks);
    EXPECT_EQ(memcmp(&whole_total, &block_total, sizeof(double)), 0) << whole_total << " vs " << block_total;
  }
}
