// Plot content: what each layer draws where, and which layers the mask lets through.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "PlotTestUtil.h"

namespace {

// Pages of 30 pixels per nucleotide: one page holding positions 0 .. n - 1.
const int W = 900, H = 300;

class PlotContent : public PlotFiles {
 protected:
  int N = 0;
  void Pages_For(int n)
  {
    N = n;
    Setup_Plot_Pages(W, H, 0, 0, n - 1, -1, n, Path("c").c_str());
    ASSERT_EQ(Plot_Pages().size(), 1u);
  }
  gdImagePtr Page() const { return Plot_Pages()[0].Image.get(); }
  int X(int p) const { return X_Pixel(W, N, 0, p); }
  Rgb At(int p, int row, double v) const { return Pixel(Page(), X(p), Y_Pixel(H, row, v)); }
};

ExpectationRecord Record(std::vector<double> values)
{
  ExpectationRecord e{};
  for (size_t k = 0; k < values.size(); k++) e.Value[k] = values[k];
  return e;
}

TEST_F(PlotContent, StopBarsAreRedWhenCertainGreyWhenAmbiguous)
{
  //                                             taa@3  tan@9  tga@15 tta@21..23 (reverse taa, first base 23)
  DNASeq seq = DNASeq::From_Letters("ccctaaccctanccctgacccttacccccc");
  std::vector<float> BF(seq.Length + 1, 0), BR(seq.Length + 1, 0);
  for (bool tga_is_sense : {false, true}) {
    SCOPED_TRACE(tga_is_sense);
    Pages_For(seq.Length);
    Plot_Signals(seq, BF.data(), BR.data(), 1.0, 4, tga_is_sense);
    int top, bottom;
    ASSERT_TRUE(Column_Span(Page(), X(3), Red, &top, &bottom));
    EXPECT_EQ(top, Y_Pixel(H, 1, 0.2));
    EXPECT_EQ(bottom, Y_Pixel(H, 1, 0.0));
    ASSERT_TRUE(Column_Span(Page(), X(9), Grey_Stop, &top, &bottom));
    EXPECT_EQ(top, Y_Pixel(H, 1, 0.2));
    EXPECT_EQ(bottom, Y_Pixel(H, 1, 0.0));
    EXPECT_FALSE(Column_Span(Page(), X(9), Red, &top, &bottom));
    EXPECT_EQ(Column_Span(Page(), X(15), Red, &top, &bottom), !tga_is_sense);
    // Reverse stop: (30 - 23 - 1) mod 3 = 0, row -1.
    ASSERT_TRUE(Column_Span(Page(), X(23), Red, &top, &bottom));
    EXPECT_EQ(top, Y_Pixel(H, -1, 0.2));
    EXPECT_EQ(bottom, Y_Pixel(H, -1, 0.0));
  }
}

TEST_F(PlotContent, StartBarsGrowWithProbabilityAndFillTheBandWithoutScale)
{
  DNASeq seq = DNASeq::From_Letters("cccccccccccccccccccccccccccccc");
  std::vector<float> BF(seq.Length + 1, 0), BR(seq.Length + 1, 0);
  BF[12] = 0.016f;  // forward row 12 mod 3 + 1 = +1
  BR[21] = 0.3f;    // drawn at 20, row -((30 - 20 - 1) mod 3 + 1) = -1
  const double scale = 0.5;
  struct Case {
    double scale;
    double forward_height, reverse_height;
  };
  for (const Case& c : {Case{scale, std::pow(0.016f / scale, 0.2), std::pow(0.3f / scale, 0.2)},
                        Case{0.0, 1.0, 1.0}}) {
    SCOPED_TRACE(c.scale);
    Pages_For(seq.Length);
    Plot_Signals(seq, BF.data(), BR.data(), c.scale, 8, false);
    int top, bottom;
    ASSERT_TRUE(Column_Span(Page(), X(12), Blue, &top, &bottom));
    EXPECT_EQ(top, Y_Pixel(H, 1, 0.5 + c.forward_height / 2));
    EXPECT_EQ(bottom, Y_Pixel(H, 1, 0.5 - c.forward_height / 2));
    ASSERT_TRUE(Column_Span(Page(), X(20), Blue, &top, &bottom));
    EXPECT_EQ(top, Y_Pixel(H, -1, 0.5 + c.reverse_height / 2));
    EXPECT_EQ(bottom, Y_Pixel(H, -1, 0.5 - c.reverse_height / 2));
    // Nothing blue anywhere else.
    EXPECT_EQ(Count_Colour(Page(), Blue, 0, 0, W + 39, H + 39),
              Count_Colour(Page(), Blue, X(12), 0, X(12), H + 39) + Count_Colour(Page(), Blue, X(20), 0, X(20), H + 39));
  }
}

TEST_F(PlotContent, ParseTicksItsRowsAndJoinsAFrameshift)
{
  // Intergenic 0..9, frame +1 from 10, a shift into +2 at 20, an overlap of +1 and +2 at 25..29.
  std::vector<unsigned char> path(31, 12);
  for (int i = 10; i < 20; i++) path[i] = 0;
  path[12] = 0x80 | 0;  // an insertion flag does not change the rows
  for (int i = 20; i < 25; i++) path[i] = 1;
  for (int i = 25; i < 30; i++) path[i] = 8;
  Pages_For(30);
  Plot_Parse(path.data(), 30);

  int top, bottom;
  const struct {
    int position, row;
  } ticks[] = {{5, 0}, {12, 1}, {15, 1}, {22, 2}, {27, 1}, {27, 2}};
  for (auto t : ticks) {
    SCOPED_TRACE(t.position);
    for (int d = -2; d <= 2; d++)
      EXPECT_EQ(Pixel(Page(), X(t.position), Y_Pixel(H, t.row, 0.5) + d), Red);
  }
  // The gene start at 10 is no frameshift: only the tick of row +1.
  ASSERT_TRUE(Column_Span(Page(), X(10), Red, &top, &bottom));
  EXPECT_EQ(bottom - top, 4);
  // The shift at 20 draws a line from the middle of row +1 up to row +2.
  ASSERT_TRUE(Column_Span(Page(), X(20), Red, &top, &bottom));
  EXPECT_EQ(top, Y_Pixel(H, 2, 0.5) - 2);
  EXPECT_EQ(bottom, Y_Pixel(H, 1, 0.48));
  EXPECT_EQ(Count_Colour(Page(), Red, X(20), top, X(20), bottom), bottom - top + 1);
  // Entering the overlap at 25 adds a row without leaving one: no connector.
  ASSERT_TRUE(Column_Span(Page(), X(25), Red, &top, &bottom));
  EXPECT_EQ(Count_Colour(Page(), Red, X(25), top, X(25), bottom), 10);
}

TEST_F(PlotContent, PosteriorCurvesJoinConsecutiveStepsAndStartEmptyEachRun)
{
  Pages_For(30);
  Plot_Posteriors(5, Record({1, 0, 0, 0, 0, 0, 0.5, 0.1, 0.1}), 48);
  // The first step is a single point.
  EXPECT_EQ(Count_Colour(Page(), Grey_Posterior, X(5) - 5, Y_Pixel(H, 1, 1) - 5, X(5) + 5, Y_Pixel(H, 1, 0) + 5), 1);
  EXPECT_EQ(At(5, 1, 1), Grey_Posterior);
  // Expectations of 0.1 reach the edges of the intergenic band.
  EXPECT_EQ(At(5, 0, 1.0), Magenta);
  EXPECT_EQ(At(5, 0, 0.0), Magenta);
  Plot_Posteriors(6, Record({0, 0, 0, 0, 0, 0, 1, 0, 0}), 48);
  // Frame +1 falls from the top to the bottom of its band, the intergenic curve rises.
  EXPECT_EQ(At(6, 1, 0), Grey_Posterior);
  EXPECT_EQ(At(6, 0, 1), Grey_Posterior);
  EXPECT_GT(Count_Colour(Page(), Grey_Posterior, (X(5) + X(6)) / 2, Y_Pixel(H, 1, 0.9),
                         (X(5) + X(6)) / 2, Y_Pixel(H, 1, 0.1)), 0);
  EXPECT_EQ(At(6, 0, 0.5), Magenta);

  // A new run starts with an empty store: no line back to the old values.
  Pages_For(30);
  Plot_Posteriors(10, Record({0, 0, 0, 0, 0, 0, 1, 0, 0}), 32);
  EXPECT_EQ(Count_Colour(Page(), Grey_Posterior, X(9), 0, X(10) - 1, H + 39), 0);
  EXPECT_EQ(At(10, 1, 0), Grey_Posterior);
}

TEST_F(PlotContent, GcCurvesFollowTheWindow)
{
  // Overall GC: g-rich half at 2 * 1 - 0.5 = 1.5, a-rich half at -0.5 in the intergenic row.
  DNASeq halves = DNASeq::From_Letters((std::string(30, 'g') + std::string(30, 'a')).c_str());
  Pages_For(halves.Length);
  Plot_GC(halves, 9, 64);
  EXPECT_EQ(At(10, 0, 1.5), Pale_Green);
  EXPECT_EQ(At(50, 0, -0.5), Pale_Green);

  // Third codon positions: g at every p with p mod 3 = 2, i.e. the third bases of frame +1;
  // a window of 7 holds two of each class, so the share is exactly 1 or 0.
  std::string aag;
  for (int k = 0; k < 10; k++) aag += "aag";
  DNASeq codons = DNASeq::From_Letters(aag.c_str());
  Pages_For(codons.Length);
  Plot_GC(codons, 7, 128);
  // n = 30: row -1 takes class 0, row -2 class 2, row -3 class 1.
  const struct {
    int row;
    double v;
  } expected[] = {{1, 1}, {2, 0}, {3, 0}, {-1, 0}, {-2, 1}, {-3, 0}};
  for (auto e : expected) EXPECT_EQ(At(15, e.row, e.v), Pale_Green) << e.row;
  EXPECT_EQ(Count_Colour(Page(), Pale_Green, 20, Y_Pixel(H, 0, 1), W + 19, Y_Pixel(H, 0, 0)), 0);

  // A one-nucleotide sequence has an empty first window: nothing is drawn from it, nothing breaks.
  DNASeq one = DNASeq::From_Letters("g");
  Pages_For(1);
  Plot_GC(one, 1, 192);
}

TEST_F(PlotContent, CodingCurveOfTheLikelyFrameRunsAlongTheTopOfItsBand)
{
  CodingScores scores;
  scores.Allocate(30);
  for (int k = 1; k < 7; k++)
    for (int i = 0; i < 30; i++) scores.C[k][i] = -2;  // frame +1 stays at 0
  Pages_For(30);
  Plot_Coding_Curves(scores, 30, 7, 1);
  int top = 0, bottom = 0;
  ASSERT_TRUE(Column_Span(Page(), X(15), Black, &top, &bottom));
  EXPECT_EQ(bottom, Y_Pixel(H, -3, 0.0));
  EXPECT_EQ(Pixel(Page(), X(15), Y_Pixel(H, 1, 1.0)), Black);
  for (int r : {2, 3, 0, -1, -2}) {
    const int y = Y_Pixel(H, r, 0.0);
    EXPECT_GT(Count_Colour(Page(), Black, X(15), y - 1, X(15), y + 1), 0) << r;
  }
  EXPECT_EQ(Count_Colour(Page(), Black, X(15), Y_Pixel(H, 1, 0.9), X(15), Y_Pixel(H, 1, 0.1)), 0);
}

// Every layer of a small run, drawn as the run draws them; the mask decides what shows.
struct MaskCase {
  int mask;
  std::set<int> colours;  // colour indices expected in the drawing area
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << "mask " << c.mask; }

class PlotMask : public PlotContent, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(PlotMask, OnlySelectedLayersAreDrawn)
{
  const MaskCase& c = GetParam();
  DNASeq seq = DNASeq::From_Letters("ccctaaccctanccatggcgccgcagcatgccgttaccgcggccagcgccttaccgcctggc");
  const int n = seq.Length;
  std::vector<float> BF(n + 1, 0), BR(n + 1, 0);
  BF[17] = 0.2f;
  BR[30] = 0.2f;
  std::vector<unsigned char> path(n + 1, 12);
  for (int i = 14; i < 40; i++) path[i] = 2;
  for (int i = 40; i < 50; i++) path[i] = 0;
  CodingScores scores;
  scores.Allocate(n);
  for (int i = 0; i < n; i++) scores.C[i % 7][i] = -1;

  Pages_For(n);
  if (c.mask & (64 | 128)) Plot_GC(seq, 9, c.mask);
  for (int i = 0; i <= n; i++)
    Plot_Posteriors(i, Record({0.2, 0.1, 0.4, 0.05, 0.05, 0.1, 0.1, 0.02, 0.03}), c.mask);
  if (c.mask & 1) Plot_Parse(path.data(), n);
  if (c.mask & 2) Plot_Coding_Curves(scores, n, 9, 1);
  Plot_Signals(seq, BF.data(), BR.data(), 0.5, c.mask, false);

  const Rgb table[9] = {White, Red, Blue, Black, Magenta, Pale_Green, Grey_Posterior, Grey_Stop, Grey_Spare};
  std::set<int> seen;
  for (int colour = 1; colour < 9; colour++)
    if (Count_Colour(Page(), table[colour], 20, 21, W + 19, H + 19) > 0) seen.insert(colour);
  EXPECT_EQ(seen, c.colours);
  if (c.mask == 64) {  // the overall GC curve keeps to the intergenic row and its neighbourhood
    EXPECT_EQ(Count_Colour(Page(), Pale_Green, 20, 21, W + 19, Y_Pixel(H, 2, 0)), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layers, PlotMask,
    ::testing::Values(MaskCase{1, {Colour_Red}}, MaskCase{2, {Colour_Black}},
                      MaskCase{4, {Colour_Red, Colour_Grey_Stop}}, MaskCase{8, {Colour_Blue}},
                      MaskCase{16, {Colour_Magenta}}, MaskCase{32, {Colour_Grey_Posterior}},
                      MaskCase{64, {Colour_Pale_Green}}, MaskCase{128, {Colour_Pale_Green}},
                      MaskCase{255, {Colour_Red, Colour_Blue, Colour_Black, Colour_Magenta, Colour_Pale_Green,
                                     Colour_Grey_Posterior, Colour_Grey_Stop}}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return "mask_" + std::to_string(info.param.mask); });

}  // namespace
