// States, frames, overlap scores and the compiled candidate lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "parse/ParseModel.h"
#include "ReferenceModel.h"

TEST(ParseStates, LabelsAreSixCharactersAndIgnoreFlags)
{
  // Each frame number takes two characters and a space. Codes 13 to 15 are not states and print
  // nothing.
  const char* expected[16] = {" 1  0 ", " 2  0 ", " 3  0 ", "-1  0 ", "-2  0 ", "-3  0 ", " 2  3 ", " 1  3 ",
                              " 1  2 ", "-2 -3 ", "-1 -3 ", "-1 -2 ", " 0  0 ", "",       "",       ""};
  for (int s = 0; s < 16; s++) {
    // The state sits in the low four bits and the flags above them, so a flagged code must print
    // like the bare state.
    for (int flags : {0x00, 0x40, 0x80}) {
      testing::internal::CaptureStdout();
      Print_State_Label(s | flags);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), expected[s]) << "state " << s << " flags " << flags;
    }
  }
}

TEST(ParseStates, FramesOfEachState)
{
  // frames read by states 0 .. 12 (0 means intergenic)
  const std::vector<std::vector<int>> frames = {{1}, {2}, {3}, {-1}, {-2}, {-3}, {2, 3}, {1, 3}, {1, 2},
                                                {-2, -3}, {-1, -3}, {-1, -2}, {0}};
  // Codes 13 to 15 must match no frame, nor may frames beyond 3 match a state. The test s < 13
  // comes first so that frames is not read past its end.
  for (int s = 0; s < 16; s++) {
    for (int frame = -5; frame <= 5; frame++) {
      bool in = s < 13 && std::find(frames[s].begin(), frames[s].end(), frame) != frames[s].end();
      EXPECT_EQ(Is_In_Frame(s, frame), in) << "state " << s << " frame " << frame;
      EXPECT_EQ(Is_In_Frame(s | 0x80, frame), in);
      EXPECT_EQ(Is_In_Frame(s | 0x40, frame), in);
    }
  }
}

TEST(ParseStates, FrameIndices)
{
  const int index_of[7] = {5, 4, 3, 6, 0, 1, 2};  // frames -3 .. +3
  for (int frame = -3; frame <= 3; frame++) EXPECT_EQ(Frame_To_Index(frame), index_of[frame + 3]);
  // The two functions are not inverses: Frame_To_Index(+1) is 0, but Index_To_Frame(0) is -3.
  for (int index = 0; index <= 6; index++) EXPECT_EQ(Index_To_Frame(index), index - 3);
}

TEST(ParseStates, OverlapMix)
{
  // For finite scores the result is (1 - o) * min + o * max: -1, -3 and 0.25 give 0.75 * -3 + 0.25
  // * -1 = -2.5. With -infinity the bare formula would give NaN at o = 1 and +infinity at o = 2,
  // so these cases pin the answers wanted instead.
  struct Case {
    double a, b, o, expected;
  } cases[] = {
      {-1, -3, 0.5, -2},          {-3, -1, 0.5, -2},      {-1, -3, 0, -3},
      {-1, -3, 1, -1},            {-1, -3, 0.25, -2.5},   {-INFINITY, -1, 0.5, -INFINITY},
      {-INFINITY, -1, 1, -1},     {-INFINITY, -INFINITY, 1, -INFINITY},
      {-INFINITY, -1, 2, -INFINITY},
  };
  for (const Case& c : cases) EXPECT_EQ(Overlap_Mix(c.a, c.b, c.o), c.expected) << c.a << " " << c.b << " " << c.o;
}

TEST(ParseStates, BeginAndEndWeights)
{
  RunParameters par;
  double w[State_Count];
  Begin_End_Weights(par, w);
  // The default coding prior of 0.9 is shared by six states, 0.15 each. The factor 0.5 halves the
  // log because the weight applies at both ends of a parse.
  EXPECT_NEAR(w[0], 0.5 * std::log(0.15), 1e-7);
  EXPECT_NEAR(w[7], 0.5 * std::log(0.01 / 6), 1e-7);
  EXPECT_NEAR(w[12], 0.5 * std::log(0.09), 1e-7);
  par.Simple_Starts = true;
  par.Prior_Overlap = 0.01f;  // even with a positive prior, overlaps cannot begin or end a parse
  Begin_End_Weights(par, w);
  for (int s = 6; s < 12; s++) EXPECT_EQ(w[s], -INFINITY);
  EXPECT_TRUE(std::isfinite(w[5]) && std::isfinite(w[12]));
}

// Every compiled rule set holds exactly the possible rows of the candidate
// lists, in listed order, with the right sources, columns and codes.
TEST(ParseRules, CompiledSetsFollowTheCandidateLists)
{
  std::vector<Step_Rules> sets(Rule_Set_Count);
  Compile_Step_Rules(sets.data());
  // Stop classes 0, 1 and 2 as probabilities. The candidate lists only ask whether a stop is 0 or
  // 1, so 0.5 serves for everything between.
  const double stop_value[3] = {0, 0.5, 1};
  // State held in each slot of a compiled set; forward overlaps come directly after the forward
  // genes.
  const int pass_order[State_Count] = {0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 10, 11, 12};
  for (int phi = 0; phi < 3; phi++)
    for (int rho = 0; rho < 3; rho++)
      for (int sf = 0; sf < 3; sf++)
        for (int sr = 0; sr < 3; sr++) {
          const Step_Rules& set = sets[Rule_Set_Index(phi, rho, sf, sr)];
          reference::Step step{phi, rho, stop_value[sf], stop_value[sr], 0, 0, 0.5, 0.5, 1, -1};
          for (int k = 0; k < State_Count; k++) {
            const Compiled_State& st = set.State[k];
            int s = pass_order[k];
            SCOPED_TRACE(testing::Message() << "phi " << phi << " rho " << rho << " SF " << sf << " SR " << sr
                                            << " state " << s);
            ASSERT_EQ(st.Target, s);
            // Row 1 is checked even when impossible, since its code must be right in that case
            // too.
            reference::Row first = reference::Candidate(step, s, 1);
            EXPECT_EQ(st.First_Code, first.Code);
            EXPECT_EQ((bool)st.First_Live, first.Possible);
            // Moves on only for possible rows, so a missing, extra or reordered row shows up here
            // or at the final comparison with End.
            int r = st.Begin;
            for (int row = 1; row <= reference::Row_Count(s); row++) {
              reference::Row c = reference::Candidate(step, s, row);
              if (!c.Possible) continue;
              ASSERT_LT(r, st.End) << "row " << row << " missing";
              const Compiled_Row& got = set.Row[r++];
              EXPECT_EQ(got.Rule, reference::Row_Number(s, row));
              EXPECT_EQ(got.Source, c.Source) << "row " << row;
              // Sources in the previous column are numbered after the 13 of the current one: an
              // insertion from state 2 has 15.
              EXPECT_EQ(got.Parse_Source, c.Source + (c.Previous_Column ? State_Count : 0)) << "row " << row;
              EXPECT_EQ(got.Code, c.Code) << "row " << row;
            }
            EXPECT_EQ(r, st.End);
          }
        }
}
