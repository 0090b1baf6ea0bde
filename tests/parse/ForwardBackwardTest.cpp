// Forward-backward posteriors against every walk of tiny sequences, their sum
// rules, and the expectation values and table built from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "expectation/ForwardBackward.h"
#include "ReferenceModel.h"
#include "tests/model/ModelFixtures.h"

using reference::Inputs;

namespace {

// Fills the whole forward and backward tables once, then reads them step by step. N letters give N
// + 1 steps, since step N still chooses a row after the last letter, so the result has N + 1
// entries.
std::vector<StepPosteriors> All_Posteriors(const Inputs& in)
{
  ForwardBackward fb;
  Fill_Forward_Backward(fb, in.Seq, in.Scores, in.BF.data(), in.BR.data(), in.Par);
  std::vector<StepPosteriors> all(in.N() + 1);
  for (int i = 0; i <= in.N(); i++) Compute_Step_Posteriors(fb, i, all[i]);
  return all;
}

// Posterior of every row at every step by summing the weight of every walk.
// Here every row, insertions included, reads its source in the same column.
struct Walk_Sums {
  // A reference, not a copy: the inputs must outlive the sums.
  const Inputs& in;
  struct Edge {
    int source, target, row;
    double weight;
  };
  // edges[i] holds the moves of step i whose weight is above 0, so Walk does not have to look at
  // impossible rows.
  std::vector<std::vector<Edge>> edges;
  std::vector<std::vector<double>> row_weight;
  // Rule chosen at each step of the walk being followed. Sibling branches overwrite it, so it
  // describes a complete walk only when the recursion reaches its end.
  std::vector<int> taken;
  double total = 0;

  // Lists the edges of every step before walking, because Walk reads edges, row_weight and taken.
  // When the constructor returns, row_weight[i][q] / total is the posterior of row q at step i.
  explicit Walk_Sums(const Inputs& inputs) : in(inputs)
  {
    const int n = in.N();
    edges.resize(n + 1);
    for (int i = 0; i <= n; i++) {
      reference::Step step = reference::Step_At(in, i);
      for (int t = 0; t < State_Count; t++)
        for (int row = 1; row <= reference::Row_Count(t); row++) {
          reference::Row c = reference::Candidate(step, t, row);
          // Emission is a log score and is 0 at step n, so the last step multiplies by 1. A score
          // of -infinity becomes weight 0 and its edge is dropped.
          double w = c.Weight * std::exp(reference::Emission(in, i, t));
          if (w > 0) edges[i].push_back({c.Source, t, reference::Row_Number(t, row), w});
        }
    }
    row_weight.assign(n + 1, std::vector<double>(Rule_Count, 0));
    taken.resize(n + 1);
    // The same weight is charged here and again when the walk ends. Each is half of a log prior,
    // so a walk that begins and ends in one state carries that state's full prior.
    for (int s = 0; s < State_Count; s++) Walk(0, s, std::exp(reference::End_Weight(in, s)));
  }

  // Extends a walk that stands in the given state before step i, one edge at a time. The number of
  // walks grows exponentially with the length, so this suits only a handful of letters.
  void Walk(int i, int state, double weight)
  {
    if (weight == 0) return;
    if (i == in.N() + 1) {
      weight *= std::exp(reference::End_Weight(in, state));
      total += weight;
      // A finished walk credits its weight to exactly one row at every step, so the rows of each
      // step add up to total.
      for (int j = 0; j <= in.N(); j++) row_weight[j][taken[j]] += weight;
      return;
    }
    for (const Edge& e : edges[i])
      if (e.source == state) {
        taken[i] = e.row;
        Walk(i + 1, e.target, weight * e.weight);
      }
  }
};

}  // namespace

TEST(ForwardBackward, PosteriorsOfEveryWalk)
{
  std::mt19937 rng(99);
  const char* fixed[] = {"", "tga", "tca", "atgtaa", "ttatag", "gtgat"};
  for (int n = 1; n <= 5; n++)
    for (int round = 0; round < 10; round++) {
      // Rounds 1 to 5 begin with fixed letters cut to n, which Random_Inputs pads: at n = 5, "tga"
      // gets two random letters. Round 0 and rounds 6 to 9 are random throughout.
      std::string letters = round < 6 ? std::string(fixed[round]).substr(0, n) : "";
      Inputs in = reference::Random_Inputs(rng, n, letters);
      // exp(-infinity) is 0, so in rounds 1, 4 and 7 no walk takes an insertion or a deletion.
      if (round % 3 == 1) in.Par.FS_Penalty = -INFINITY;
      if (round % 2 == 0) in.Par.Overlap_Factor = 0.5;
      // Rounds 2 and 6. This comes after the 0.5 above and replaces it, so 0.5 remains in rounds
      // 0, 4 and 8, while odd rounds keep the 0.3 of Random_Inputs.
      if (round % 4 == 2) {
        in.Par.Simple_Starts = true;
        in.Par.Overlap_Factor = 0;
        in.Par.Prior_Overlap = 0;
      }
      in.Par.TGA_Is_Sense = round % 5 == 3;
      Walk_Sums sums(in);
      std::vector<StepPosteriors> got = All_Posteriors(in);
      for (int i = 0; i <= n; i++)
        for (int q = 0; q < Rule_Count; q++)
          EXPECT_NEAR(got[i].Row[q], sums.row_weight[i][q] / sums.total, 2e-6)
              << "n " << n << " round " << round << " step " << i << " row " << q;
    }
}

// Posteriors and expectation values of a longer random sequence.
class ExpectationSums : public testing::TestWithParam<bool> {};

// Staying in an overlap state counts for both of its frames, so the thirteen values of a step
// exceed 1 by the posterior of those stays: with 0.3 on state 7, row 1, they add up to 1.3.
TEST_P(ExpectationSums, RowsSumToOneAndOverlapsCountTwice)
{
  const bool forbid = GetParam();
  std::mt19937 rng(5);
  Inputs in = reference::Random_Inputs(rng, 600);
  if (forbid) in.Par.FS_Penalty = -INFINITY;
  std::vector<StepPosteriors> all = All_Posteriors(in);
  for (int i = 0; i <= in.N(); i++) {
    const StepPosteriors& p = all[i];
    double sum = 0, overlap_stay = 0;
    for (int q = 0; q < Rule_Count; q++) {
      EXPECT_GE(p.Row[q], 0);
      EXPECT_LE(p.Row[q], 1 + 1e-12);
      sum += p.Row[q];
    }
    EXPECT_NEAR(sum, 1, 1e-9) << "step " << i;
    for (int s = 6; s < 12; s++) overlap_stay += p.Row[Rule_Index(s, 1)];
    ExpectationRecord record = Summarise_Step(p);
    double values = 0;
    for (double v : record.Value) values += v;
    EXPECT_NEAR(values, 1 + overlap_stay, 1e-9) << "step " << i;
    if (forbid) {
      // Rows 3 and 4 of states 0 to 11 are the insertion and the deletion. State 12 uses those row
      // numbers for other moves, so it is left out.
      for (int s = 0; s < 12; s++) {
        EXPECT_EQ(p.Row[Rule_Index(s, 3)], 0);
        EXPECT_EQ(p.Row[Rule_Index(s, 4)], 0);
      }
      EXPECT_EQ(record.Value[7], 0);
      EXPECT_EQ(record.Value[8], 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Frameshifts, ExpectationSums, testing::Values(false, true));

// A position that no state can explain empties every column after it: all
// posteriors stay 0, none is NaN.
TEST(ForwardBackward, ImpossiblePositionGivesZerosNotNaN)
{
  std::mt19937 rng(11);
  Inputs in = reference::Random_Inputs(rng, 50);
  // All seven score arrays are hit, the intergenic one too; a state with a finite score here could
  // still carry walks across. NaN compares unequal to 0, so the check below catches it as well.
  for (auto& c : in.Scores.C) c[20] = -INFINITY;
  for (const StepPosteriors& p : All_Posteriors(in))
    for (double v : p.Row) EXPECT_EQ(v, 0);
}

// Puts all probability on one row at a time, so each value must be exactly 0 or 1. Values 1 to 6
// count staying in a frame, 7 staying intergenic, 8 and 9 insertions and deletions, 10 and 11
// forward and reverse starts, 12 and 13 forward and reverse stops.
TEST(Expectation, EachRowCountsInItsColumns)
{
  // (state, row) lists of each of the 13 values
  const std::vector<std::vector<std::pair<int, int>>> columns = {
      {{0, 1}, {7, 1}, {8, 1}},
      {{1, 1}, {6, 1}, {8, 1}},
      {{2, 1}, {6, 1}, {7, 1}},
      {{3, 1}, {10, 1}, {11, 1}},
      {{4, 1}, {9, 1}, {11, 1}},
      {{5, 1}, {9, 1}, {10, 1}},
      {{12, 7}},
      {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}, {10, 3}, {11, 3}},
      {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}, {11, 4}},
      {{0, 2}, {1, 2}, {2, 2}, {6, 2}, {7, 2}, {8, 2}},
      {{3, 5}, {4, 5}, {5, 5}, {12, 4}, {12, 5}, {12, 6}},
      {{0, 5}, {1, 5}, {2, 5}, {12, 1}, {12, 2}, {12, 3}},
      {{3, 2}, {4, 2}, {5, 2}, {9, 2}, {10, 2}, {11, 2}},
  };
  for (int s = 0; s < State_Count; s++)
    for (int row = 1; row <= reference::Row_Count(s); row++) {
      StepPosteriors p = {};
      p.Row[reference::Row_Number(s, row)] = 1;
      ExpectationRecord record = Summarise_Step(p);
      for (int c = 0; c < 13; c++) {
        bool counts = std::find(columns[c].begin(), columns[c].end(), std::make_pair(s, row)) != columns[c].end();
        EXPECT_EQ(record.Value[c], counts ? 1 : 0) << "state " << s << " row " << row << " value " << c + 1;
      }
    }
}

TEST(Expectation, LineLayout)
{
  ExpectationRecord record = {{0.98, 0, 0.004, 0, 0, 0, 0.01, 0.005, 0, 0.0151, 0, 0, 1}};
  testing::internal::CaptureStdout();
  // Step 16 prints as position 17, and the flag leaves no trace in the label. Values round to two
  // decimals: 0.004 gives 0.00 and 0.0151 gives 0.02.
  Print_Expectation_Line(16, 0 | Insertion_Flag, record);
  // Position 123457 fills the six-character number column, so no padding is left in front of it.
  Print_Expectation_Line(123456, 11 | Deletion_Flag, record);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "    17  1  0  0.98 0.00 0.00 0.00 0.00 0.00 0.01 0.01 0.00 0.02 0.00 0.00 1.00\n"
            "123457 -1 -2  0.98 0.00 0.00 0.00 0.00 0.00 0.01 0.01 0.00 0.02 0.00 0.00 1.00\n");
}

TEST(Expectation, TableHasOneLinePerStepOnlyForTheDetailedListing)
{
  std::mt19937 rng(3);
  Inputs in = reference::Random_Inputs(rng, 40);
  // This offset must not show: the lines below are still numbered from 1.
  in.Par.Offset = 1000;
  std::vector<unsigned char> path(in.N() + 1);
  for (int i = 0; i <= in.N(); i++) path[i] = (i % 13) | (i == 7 ? Insertion_Flag : 0);

  for (char format : {'d', 's', 'h', '\0'}) {
    in.Par.Listing_Format = format;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Run_Forward_Backward(in.Seq, in.Scores, in.BF.data(), in.BR.data(), path.data(), in.Par);
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    // The progress message goes to stderr for every format, apart from the table on stdout.
    EXPECT_EQ(err, "Frameshift expectation...done\n");
    if (format != 'd') {
      EXPECT_EQ(out, "") << format;
      continue;
    }
    std::istringstream lines(out);
    std::string line;
    int i = 0;
    for (; std::getline(lines, line); i++) {
      // Six digits and a space, six label characters, then thirteen values of five characters: 78
      // in all. The fixed cuts below rely on this, so a wrong length ends the test.
      ASSERT_EQ(line.size(), 7u + 6 + 13 * 5) << line;
      EXPECT_EQ(std::stoi(line.substr(0, 6)), i + 1);
      EXPECT_EQ(line.substr(7, 6), State_Label(path[i]));
    }
    EXPECT_EQ(i, in.N() + 1);
  }
}

// The expectation stage keeps only every so many backward columns and works
// the others out again block by block; whatever the length (one block, a block
// and a bit, several), every printed value and every shift posterior is the
// one of the full forward and backward tables, to the bit.
TEST(ForwardBackward, BlockwiseSweepGivesTheValuesOfTheFullTables)
{
  std::mt19937 rng(1313);
  // n letters make n + 1 steps, so 255, 256 and 257 letters give 256, 257 and 258 steps.
  for (int n : {1, 7, 255, 256, 257, 600, 1300}) {
    Inputs in = reference::Random_Inputs(rng, n);
    in.Par.Listing_Format = 'd';
    in.Par.Quiet = true;
    std::vector<unsigned char> path(n + 1);
    // A made-up path, not a parse: it cycles through the 13 states, and both printings get the
    // same one for their labels.
    for (int i = 0; i <= n; i++) path[i] = i % 13;

    ForwardBackward fb;
    Fill_Forward_Backward(fb, in.Seq, in.Scores, in.BF.data(), in.BR.data(), in.Par);
    std::vector<float> want_insertion(n + 1), want_deletion(n + 1);
    testing::internal::CaptureStdout();
    for (int i = 0; i <= n; i++) {
      StepPosteriors p;
      Compute_Step_Posteriors(fb, i, p);
      ExpectationRecord record = Summarise_Step(p);
      Print_Expectation_Line(i, path[i], record);
      // Rounded to float because the run fills float arrays and the comparison below is bit by
      // bit.
      want_insertion[i] = (float)record.Value[7];
      want_deletion[i] = (float)record.Value[8];
    }
    // This capture has to end before the next one starts, as googletest allows only one stdout
    // capture at a time.
    const std::string want = testing::internal::GetCapturedStdout();

    // -1 cannot be a posterior, so an entry the run fails to write shows up in the comparison.
    std::vector<float> insertion(n + 1, -1), deletion(n + 1, -1);
    testing::internal::CaptureStdout();
    Run_Forward_Backward(in.Seq, in.Scores, in.BF.data(), in.BR.data(), path.data(), in.Par, insertion.data(),
                         deletion.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want) << "n " << n;
    EXPECT_EQ(0, memcmp(insertion.data(), want_insertion.data(), (n + 1) * sizeof(float))) << "n " << n;
    EXPECT_EQ(0, memcmp(deletion.data(), want_deletion.data(), (n + 1) * sizeof(float))) << "n " << n;
  }
}

// Coding scores held as model entries give the expectation stage the same
// emission factors as the score arrays they stand for: every printed value
// and every shift posterior is the same to the bit, for the overlap factors
// that take square roots (0.5), the lower factor (0) or an exponential (0.3),
// across ambiguous positions and entries of 0 (impossible letters).
TEST(ForwardBackward, EntriesGiveTheValuesOfTheScoreArrays)
{
  std::mt19937 rng(77);
  for (int A : {5, 4}) {
    BString_Array models[3];
    for (int k = 0; k < 3; k++) {
      models[k] = fixtures::Make_Model(9, 4, fixtures::Random_Entries(fixtures::Entry_Count(4, 9), 40 + k));
      if (A == 5) models[k].Add_N_Letter();
    }
    for (double overlap : {0.5, 0.0, 0.3}) {
      for (int n : {1, 9, 257, 700}) {
        SCOPED_TRACE("alphabet " + std::to_string(A) + ", O " + std::to_string(overlap) + ", n " + std::to_string(n));
        Inputs in = reference::Random_Inputs(rng, n);
        in.Par.Listing_Format = 'd';
        in.Par.Quiet = true;
        in.Par.Overlap_Factor = overlap;
        // Replaces the random coding scores but keeps the random start values and penalties. The
        // 0.1 must match the one given to Compute_Coding_Entries, or the two runs would not
        // describe the same scores.
        Compute_Coding_Scores(in.Seq, models, in.Scores, 0.1);
        // A log score of 0 is a factor of 1, so the step after the last letter adds no emission.
        for (auto& c : in.Scores.C) c[n] = 0;
        Coding_Entries entries;
        Compute_Coding_Entries(in.Seq, models, 0.1, entries);
        std::vector<unsigned char> path(n + 1);
        for (int i = 0; i <= n; i++) path[i] = i % 13;

        std::vector<float> want_insertion(n + 1), want_deletion(n + 1), insertion(n + 1), deletion(n + 1);
        testing::internal::CaptureStdout();
        Run_Forward_Backward(in.Seq, in.Scores, in.BF.data(), in.BR.data(), path.data(), in.Par,
                             want_insertion.data(), want_deletion.data());
        const std::string want = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        // Only the scores argument and the output arrays differ from the run above, so a mismatch
        // points to the handling of entries.
        Run_Forward_Backward(in.Seq, entries, in.BF.data(), in.BR.data(), path.data(), in.Par, insertion.data(),
                             deletion.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
        EXPECT_EQ(0, memcmp(insertion.data(), want_insertion.data(), (n + 1) * sizeof(float)));
        EXPECT_EQ(0, memcmp(deletion.data(), want_deletion.data(), (n + 1) * sizeof(float)));
      }
    }
  }
}
