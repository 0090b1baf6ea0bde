// A record predicted in overlapping pieces: the layout of the pieces, where
// two parses may be joined, and a real parse of the E. coli fixture read in
// pieces against the same parse of the whole record.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "annotate/Assembly.h"
#include "annotate/Pieces.h"
#include "common/RunSettings.h"
#include "parse/Parse.h"
#include "pipeline/Predict.h"
#include "signals/Energy.h"
#include "signals/StartScores.h"

TEST(Pieces, CoresTileTheRecordAndPiecesKeepItsFrames)
{
  struct Case {
    int N, Max_Core, Margin;
    size_t Count;
  };
  // Count is N / Max_Core rounded up: 500000 bases still fit one core, 500001 need two, and 100003
  // in cores of 20000 need six. That last case also has a margin wider than a core, so a piece
  // reaches past its neighbour's whole core.
  const Case cases[] = {
      {1000, 500000, 12000, 1}, {500000, 500000, 12000, 1}, {500001, 500000, 12000, 2},
      {1664970, 500000, 12000, 4}, {4641652, 500000, 12000, 10}, {100003, 20000, 30000, 6},
  };
  for (const Case& c : cases) {
    std::vector<Record_Piece> pieces = Overlapping_Pieces(c.N, c.Max_Core, c.Margin);
    ASSERT_EQ(pieces.size(), c.Count) << c.N;
    int next_core = 0;
    for (const Record_Piece& p : pieces) {
      // Each core must begin where the one before ended; with the check after the loop that the
      // last ends at N, every base lies in exactly one core.
      EXPECT_EQ(p.Core_Left, next_core) << c.N;
      EXPECT_LE(p.Core_Right - p.Core_Left, c.Max_Core) << c.N;
      next_core = p.Core_Right;
      // Forward frames count from the first base and reverse frames from the last, so both the
      // bases before a piece and those after it must be a multiple of 3 for its frame numbers to
      // hold in the record.
      EXPECT_EQ(p.Start % 3, 0) << c.N;
      EXPECT_EQ((c.N - p.Start - p.Length) % 3, 0) << c.N;
      // An inequality, because moving an end to keep the frames may widen the margin but must not
      // narrow it; the record's own ends cut it short.
      EXPECT_LE(p.Start, std::max(0, p.Core_Left - c.Margin)) << c.N;
      EXPECT_GE(p.Start + p.Length, std::min(c.N, p.Core_Right + c.Margin)) << c.N;
      EXPECT_LE(p.Start + p.Length, c.N) << c.N;
    }
    EXPECT_EQ(next_core, c.N);
    EXPECT_EQ(pieces.front().Start, 0);
    EXPECT_EQ(pieces.back().Start + pieces.back().Length, c.N);
  }
}

TEST(Pieces, JoinLiesNearestTheBoundaryWhereBothParsesAgreeOnIntergenicBases)
{
  // Two pieces of a record of 3000 bases meeting at 1500; the parse of the
  // whole record has a gene over 1400 .. 1600 (state 0).
  const Record_Piece left{0, 2100, 0, 1500}, right{900, 2100, 1500, 3000};
  // A path has one entry more than the stretch has bases, here 3001 for 3000; piece_path copies
  // Length + 1 entries for the same reason.
  std::vector<unsigned char> whole(3001, State_Intergenic);
  std::fill(whole.begin() + 1400, whole.begin() + 1601, 0);
  auto piece_path = [&](const Record_Piece& p) {
    return std::vector<unsigned char>(whole.begin() + p.Start, whole.begin() + p.Start + p.Length + 1);
  };
  struct Case {
    const char* What;
    int Left_Differs_From, Right_Differs_To;  // the parses differ from the whole one beyond these
    int Join;
  };
  // The last case leaves the parses agreeing only over 1351 .. 1649. Both candidates, 1399 and
  // 1601, then have a disagreement within 50 positions, too near for the 100 asked of Join_Point,
  // and -1 reports that no join exists.
  const Case cases[] = {
      {"agree throughout", INT_MAX, INT_MIN, 1399},  // 1399 and 1601 are equally near: the first wins
      {"the left parse strays after 1700", 1700, INT_MIN, 1399},
      {"the right parse strays before 1350", INT_MAX, 1350, 1601},
      {"agreement too short on both sides", 1650, 1350, -1},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> a = piece_path(left), b = piece_path(right);
    // Limits are positions of the record, so the piece's Start is taken off to index its path.
    // INT_MAX and INT_MIN leave a parse as it was, and the two parses stray to different states, 3
    // and 4, which cannot pass for agreement.
    for (int p = std::max(left.Start, c.Left_Differs_From); p <= left.Start + left.Length; p++)
      if (c.Left_Differs_From != INT_MAX) a[p - left.Start] = 3;
    for (int p = right.Start; p <= std::min(right.Start + right.Length, c.Right_Differs_To); p++)
      if (c.Right_Differs_To != INT_MIN) b[p - right.Start] = 4;
    EXPECT_EQ(Join_Point(left, a.data(), right, b.data(), 400, 100), c.Join) << c.What;
  }
}

TEST(Pieces, APieceTakesItsShareOfTheRecordsShiftScoresInItsOwnFrames)
{
  // Frame indices as protein evidence gives them: a forward codon whose first
  // base is b lies in frame b % 3, a reverse one in 3 + (length - 1 - b) % 3.
  struct Case {
    int Record_Length, Start, Length;
  };
  // Some of these stretches break the frames on purpose. With 1001, 301, 500 the piece starts at
  // 301 % 3 = 1 and leaves 200 bases after it, 200 % 3 = 2, so forward and reverse indices both
  // have to be worked out anew.
  const Case cases[] = {{1000, 0, 1000}, {1000, 300, 400}, {1001, 301, 500}, {1000, 2, 997}, {999, 100, 899}};
  for (const Case& c : cases) {
    Shift_Arrays whole;
    // Every value tells its own index, so a slice taken one place off shows at once, and the sign
    // tells the two score arrays apart.
    for (int i = 0; i <= c.Record_Length; i++) {
      whole.Insertion.push_back((float)i);
      whole.Deletion.push_back((float)-i);
      whole.End_Block.push_back((uint8_t)(i % 3));
    }
    std::vector<int> firsts;
    // As 37 % 3 is 1, successive codons pass through all three frames: 0, 37 and 74 lie in frames
    // 0, 1 and 2.
    for (int b = 0; b + 3 <= c.Record_Length; b += 37) {
      firsts.push_back(b);
      whole.Bonuses.push_back(Frame_Bonus{b, b + 2, b % 3, 0.3f});
      whole.Bonuses.push_back(Frame_Bonus{b, b + 2, 3 + (c.Record_Length - 1 - b) % 3, 0.3f});
    }
    Shift_Arrays piece;
    Slice_Shift_Arrays(whole, c.Record_Length, c.Start, c.Length, piece);
    ASSERT_EQ(piece.Insertion.size(), (size_t)c.Length + 1);
    EXPECT_EQ(piece.Insertion.front(), (float)c.Start);
    EXPECT_EQ(piece.Deletion.back(), (float)-(c.Start + c.Length));
    EXPECT_EQ(piece.End_Block[1], (uint8_t)((c.Start + 1) % 3));
    size_t k = 0;
    for (int b : firsts) {
      // Only codons wholly outside the piece are dropped. One cut by its left edge stays with a
      // negative Left: for Start 2, the codon at 0 gives p = -2, and since % keeps the sign in
      // C++, 3 is added to reach frame 1.
      if (b + 2 < c.Start || b >= c.Start + c.Length) continue;
      ASSERT_LT(k + 1, piece.Bonuses.size()) << c.Start;
      const int p = b - c.Start;
      EXPECT_EQ(piece.Bonuses[k].Left, p);
      EXPECT_EQ(piece.Bonuses[k].Frame_Index, ((p % 3) + 3) % 3) << c.Start << " " << b;
      EXPECT_EQ(piece.Bonuses[k + 1].Frame_Index, 3 + ((c.Length - 1 - p) % 3 + 3) % 3) << c.Start << " " << b;
      k += 2;
    }
    // Bonuses come in pairs, forward then reverse, in the record's order; anything left over would
    // be a codon that should have been dropped.
    EXPECT_EQ(k, piece.Bonuses.size()) << c.Start;
  }
}

namespace {

// The genes of the parse of bases start .. start + length - 1 of a record,
// scored with its model and composition and the start probabilities of the
// whole record.
void Parse_Stretch(const Assembly_Record& record, const DNASeq& whole, const BString_Array models[3],
                   const RunParameters& par, const std::vector<float>& bf, const std::vector<float>& br,
                   const Record_Piece& piece, std::vector<unsigned char>& path, std::vector<Gene_Call>& genes)
{
  Assembly_Record part;
  part.Name = record.Name;
  part.Letters = record.Letters.substr(piece.Start, piece.Length);
  DNASeq seq = Record_Sequence(part);
  // Composition counted on the piece alone would differ from the record's and could change the
  // parse, so the whole record's replaces it before the prediction.
  std::copy(whole.Composition, whole.Composition + 4, seq.Composition);
  Prediction pred;
  pred.BF.assign(bf.begin() + piece.Start, bf.begin() + piece.Start + piece.Length + 1);
  pred.BR.assign(br.begin() + piece.Start, br.begin() + piece.Start + piece.Length + 1);
  Predict_Request request;
  // The caller has loaded the energy tables and scored the starts over the whole record; these
  // flags make the prediction use the slices put in pred above.
  request.Energy_Tables_Ready = true;
  request.Starts_Given = true;
  Predict_Sequence(seq, models, par, pred, request);
  path = pred.Path;
  Piece_Gene_Calls(path.data(), piece, genes);
}

}  // namespace

TEST(Pieces, JoinedPiecesGiveTheGenesOfTheWholeRecord)
{
  setenv("ZELKAN_DIR", DATA_DIR, 1);
  std::vector<Assembly_Record> records;
  std::string error;
  ASSERT_TRUE(Read_Assembly(FIXTURE_DIR "/ecoli_150kb.fa.gz", records, error)) << error;
  // A length that is no multiple of 3, so that pieces must be placed to keep the frames.
  Assembly_Record record = records[0];
  // Without this check, resize would fill up a shorter record with zero bytes.
  ASSERT_GE(record.Letters.size(), 149998u);
  record.Letters.resize(149998);
  RunParameters par;
  Read_Parameter_File(par, false);
  par.Quiet = true;
  BString_Array models[3];
  Load_Model_Matrix("default.mat", models, false);
  Load_Energy_Tables();
  Prepare_Start_Scoring();
  DNASeq whole = Record_Sequence(record);
  const int n = whole.Length;
  // Adjusted once, for the full length, and then shared by all the parses, so that a piece is not
  // read with settings for a short sequence.
  Adjust_For_Length(par, n);
  std::vector<float> bf((size_t)n + 1, 0.0f), br((size_t)n + 1, 0.0f);
  Score_Starts(whole, bf.data(), br.data(), par.Start_Scale, par.RBS_Constant);

  std::vector<unsigned char> path;
  std::vector<Gene_Call> expected;
  // The reference parse takes the same route as the pieces, as one piece whose core is the whole
  // record, so any difference found below comes from the cutting.
  Parse_Stretch(record, whole, models, par, bf, br, Record_Piece{0, n, 0, n}, path, expected);
  ASSERT_GT(expected.size(), 100u);

  // Cores of 35 kb: the joins fall well inside genes' reach of each other.
  const std::vector<Record_Piece> pieces = Overlapping_Pieces(n, 35000);
  ASSERT_EQ(pieces.size(), 5u);
  std::vector<std::vector<unsigned char>> paths(pieces.size());
  std::vector<std::vector<Gene_Call>> genes(pieces.size());
  for (size_t j = 0; j < pieces.size(); j++)
    Parse_Stretch(record, whole, models, par, bf, br, pieces[j], paths[j], genes[j]);
  std::vector<Gene_Call> joined;
  // Piece j gives the genes whose Left lies in low .. high - 1. The join is intergenic in both
  // parses, so no gene crosses it, and passing high on as the next low takes each gene from one
  // piece only. The outermost limits are left open.
  int low = INT_MIN;
  for (size_t j = 0; j < pieces.size(); j++) {
    int high = INT_MAX;
    if (j + 1 < pieces.size()) {
      high = Join_Point(pieces[j], paths[j].data(), pieces[j + 1], paths[j + 1].data());
      ASSERT_GE(high, 0) << j;
      EXPECT_LE(std::abs(high - pieces[j].Core_Right), Join_Reach);
      // This path covers the whole record from base 0, so the join indexes it directly.
      EXPECT_EQ(path[high], State_Intergenic);
    }
    for (const Gene_Call& g : genes[j])
      if (g.Left >= low && g.Left < high) joined.push_back(g);
    low = high;
  }
  ASSERT_EQ(joined.size(), expected.size());
  for (size_t k = 0; k < joined.size(); k++) {
    const Gene_Call &a = joined[k], &b = expected[k];
    EXPECT_TRUE(a.Left == b.Left && a.Right == b.Right && a.Reverse == b.Reverse) << k;
    ASSERT_EQ(a.Fragments.size(), b.Fragments.size()) << k;
    for (size_t f = 0; f < a.Fragments.size(); f++)
      EXPECT_TRUE(a.Fragments[f].Left == b.Fragments[f].Left && a.Fragments[f].Right == b.Fragments[f].Right &&
                  a.Fragments[f].Frame == b.Fragments[f].Frame)
          << k;
    // A gene cut by a piece's edge would be open there; equal flags show that the joins picked the
    // complete copy from the neighbouring piece.
    EXPECT_EQ(a.Open_Left, b.Open_Left) << k;
    EXPECT_EQ(a.Open_Right, b.Open_Right) << k;
  }
}
