// Plot pages: geometry, the page frame, the PNG files, the primitives and the
// refusals of settings that break the pages.
#include <cmath>
#include <string>
#include <vector>

#include "PlotTestUtil.h"

namespace {

struct GeometryCase {
  const char* what;
  int width, from, to, overlap, length;
  int tick_step, used_overlap;
  std::vector<int> starts;
};

void PrintTo(const GeometryCase& c, std::ostream* out) { *out << c.what; }

class PlotGeometryTest : public PlotFiles, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(PlotGeometryTest, TickStepOverlapAndPageStarts)
{
  const GeometryCase& c = GetParam();
  Setup_Plot_Pages(c.width, 300, 0, c.from, c.to, c.overlap, c.length, Path("g").c_str());
  const PlotGeometry& g = Plot_Settings();
  EXPECT_EQ(g.Tick_Step, c.tick_step);
  EXPECT_EQ(g.Overlap, c.used_overlap);
  std::vector<int> starts, ends;
  for (const PlotPage& page : Plot_Pages()) {
    starts.push_back(page.Start);
    EXPECT_EQ(page.End, page.Start + c.length);
  }
  EXPECT_EQ(starts, c.starts);
  EXPECT_EQ(g.Page_Count, (int)c.starts.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlotGeometryTest,
    ::testing::Values(
        // 900 px: 11 slots of 80 px; 6000 / 11 = 545 -> 500.
        GeometryCase{"default_10000", 900, 0, 9999, -1, 6000, 500, 500, {0, 5500}},
        GeometryCase{"range_start_moves_pages", 900, 100, 10099, -1, 6000, 500, 500, {100, 5600}},
        // 4000 / 11 = 363 -> 3 becomes 2: step 200; one page.
        GeometryCase{"short_4000", 900, 0, 3999, -1, 4000, 200, 200, {0}},
        GeometryCase{"touching_pages", 900, 0, 9999, 0, 6000, 500, 0, {0, 6000}},
        // -l 2000: 181 -> 100; (10000 - 101) / 1900 + 1 = 6 pages.
        GeometryCase{"length_2000", 900, 0, 9999, -1, 2000, 100, 100, {0, 1900, 3800, 5700, 7600, 9500}},
        GeometryCase{"overlap_1000", 900, 0, 9999, 1000, 6000, 500, 1000, {0, 5000}},
        GeometryCase{"range_below_overlap", 900, 0, 99, -1, 6000, 500, 500, {0}},
        // The leading digit of the step: 4 -> 5, 6 -> 5, 7 stays, 8 -> 10.
        GeometryCase{"digit_4", 880, 0, 43, 0, 44, 5, 0, {0}},
        GeometryCase{"digit_6", 880, 0, 65, 0, 66, 5, 0, {0}},
        GeometryCase{"digit_7", 880, 0, 76, 0, 77, 7, 0, {0}},
        GeometryCase{"digit_8", 880, 0, 87, 0, 88, 10, 0, {0}},
        // Fewer nucleotides than tick slots: the step is one nucleotide.
        GeometryCase{"tiny_page", 900, 0, 4, -1, 5, 1, 1, {0}},
        // A step as long as the page (narrow picture): default pages touch.
        GeometryCase{"narrow_width", 100, 0, 119, -1, 50, 50, 0, {0, 50, 100}}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.what); });

TEST_F(PlotFiles, SavedPagesHaveSizePaletteTransparencyAxesAndNames)
{
  const int W = 200, H = 100;
  Setup_Plot_Pages(W, H, 0, 0, 9999, -1, 6000, Path("seq").c_str());
  ASSERT_EQ(Plot_Settings().Page_Count, 2);
  const Rgb table[9] = {White, Red, Blue, Black, Magenta, Pale_Green, Grey_Posterior, Grey_Stop, Grey_Spare};
  for (const PlotPage& page : Plot_Pages()) {  // every page allocates the table in the same order
    ASSERT_EQ(gdImageColorsTotal(page.Image.get()), 9);
    for (int c = 0; c < 9; c++)
      EXPECT_EQ((Rgb{gdImageRed(page.Image.get(), c), gdImageGreen(page.Image.get(), c), gdImageBlue(page.Image.get(), c)}), table[c]);
  }
  Save_Plot_Pages();
  EXPECT_TRUE(Plot_Pages().empty());
  EXPECT_FALSE(std::filesystem::exists(Path("seq.002.png")));

  for (const char* name : {"seq.000.png", "seq.001.png"}) {
    SCOPED_TRACE(name);
    gdImagePtr image = Read_Png(Path(name));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(gdImageSX(image), W + 40);
    EXPECT_EQ(gdImageSY(image), H + 40);
    EXPECT_FALSE(gdImageTrueColor(image));
    EXPECT_TRUE(gdImageGetInterlaced(image));
    ASSERT_EQ(gdImageColorsTotal(image), 9);
    // The encoder may order the palette its own way; the colours and the
    // transparent white at index 0 are what a viewer sees.
    EXPECT_EQ(gdImageGetTransparent(image), 0);
    EXPECT_EQ((Rgb{gdImageRed(image, 0), gdImageGreen(image, 0), gdImageBlue(image, 0)}), White);
    for (const Rgb& colour : table) {
      int found = 0;
      for (int c = 0; c < 9; c++)
        found += Rgb{gdImageRed(image, c), gdImageGreen(image, c), gdImageBlue(image, c)} == colour;
      EXPECT_EQ(found, 1) << colour;
    }
    for (int y = 19; y <= H + 25; y++) {
      EXPECT_EQ(Pixel(image, 19, y), Black) << y;
      EXPECT_EQ(Pixel(image, W + 20, y), Black) << y;
    }
    // Inside the drawing area nothing but background before any content.
    EXPECT_EQ(Count_Colour(image, White, 21, 21, W + 19, H + 19), (W - 1) * (H - 1));
    gdImageDestroy(image);
  }
}

TEST_F(PlotFiles, FrameShowsTicksAndLabels)
{
  const int W = 900, H = 300;
  Setup_Plot_Pages(W, H, 0, 0, 9999, -1, 6000, Path("f").c_str());
  gdImagePtr image = Plot_Pages()[1].Image.get();
  // Step 500 on a 6000-nucleotide page: ticks every 75 pixels, 500 ... 5500.
  for (int t = 500; t <= 5500; t += 500) {
    int x = W * t / 6000 + 20;
    SCOPED_TRACE(t);
    for (int y = H + 20; y <= H + 25; y++) EXPECT_EQ(Pixel(image, x, y), Black);
    for (int y = 15; y <= 20; y++) EXPECT_EQ(Pixel(image, x, y), Black);
  }
  EXPECT_EQ(Pixel(image, W * 250 / 6000 + 20, H + 23), White);  // no tick between steps
  // Row labels on both sides at the height of each row, position labels above and below.
  for (int r = -3; r <= 3; r++) {
    int y = Y_Pixel(H, r, 0.6);
    EXPECT_GT(Count_Colour(image, Black, 5, y, 14, y + 7), 0) << r;
    EXPECT_GT(Count_Colour(image, Black, W + 25, y, W + 34, y + 7), 0) << r;
  }
  EXPECT_GT(Count_Colour(image, Black, 18, 5, 40, 12), 0);
  EXPECT_GT(Count_Colour(image, Black, 18, H + 29, 40, H + 36), 0);
}

TEST_F(PlotFiles, PlotListNamesFilesWithoutDirectory)
{
  ::testing::internal::CaptureStdout();
  Print_Plot_List();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "<center>\n</center>\n");

  Setup_Plot_Pages(900, 300, 0, 0, 9999, -1, 6000, Path("seq").c_str());
  ::testing::internal::CaptureStdout();
  Print_Plot_List();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "<center>\n<img src=seq.000.png>\n<img src=seq.001.png>\n</center>\n");
}

// Primitives on the default pages of 20000 nucleotides: [0, 6000), [5500, 11500),
// [11000, 17000) and [16500, 22500).
TEST_F(PlotFiles, PrimitivesDrawOnEveryPageHoldingTheirPositions)
{
  const int W = 900, H = 300, P = 6000;
  Setup_Plot_Pages(W, H, 0, 0, 19999, -1, P, Path("p").c_str());
  ASSERT_EQ(Plot_Pages().size(), 4u);
  gdImagePtr page0 = Plot_Pages()[0].Image.get(), page1 = Plot_Pages()[1].Image.get();
  gdImagePtr page2 = Plot_Pages()[2].Image.get(), page3 = Plot_Pages()[3].Image.get();

  // A tick on a shared position appears on both pages.
  Plot_Tick(5600, 1, 0.5, 2, Colour_Magenta);
  const int y = Y_Pixel(H, 1, 0.5);
  for (auto [image, start] : {std::pair{page0, 0}, std::pair{page1, 5500}}) {
    int top, bottom, x = X_Pixel(W, P, start, 5600);
    ASSERT_TRUE(Column_Span(image, x, Magenta, &top, &bottom));
    EXPECT_EQ(top, y - 2);
    EXPECT_EQ(bottom, y + 2);
  }

  // Further along, a shared position is found on its two pages only.
  Plot_Tick(11200, 1, 0.5, 2, Colour_Magenta);
  for (auto [image, start] : {std::pair{page1, 5500}, std::pair{page2, 11000}}) {
    int top, bottom;
    EXPECT_TRUE(Column_Span(image, X_Pixel(W, P, start, 11200), Magenta, &top, &bottom)) << start;
  }
  EXPECT_EQ(Count_Colour(page3, Magenta, 0, 0, W + 39, H + 39), 0);
  EXPECT_EQ(Count_Colour(page0, Magenta, 0, 0, W + 39, H + 39), 5);

  // A segment whose ends lie on different pages is drawn on neither.
  Plot_Segment(5000, 6500, 2, 2, 0.5, 0.5, Colour_Blue);
  EXPECT_EQ(Count_Colour(page0, Blue, 0, 0, W + 39, H + 39), 0);
  EXPECT_EQ(Count_Colour(page1, Blue, 0, 0, W + 39, H + 39), 0);
  // Both ends inside the shared stretch: drawn on both.
  Plot_Segment(5600, 5900, -1, -1, 0.5, 0.5, Colour_Red);
  const int yr = Y_Pixel(H, -1, 0.5);
  EXPECT_EQ(Count_Colour(page0, Red, 0, yr, W + 39, yr), X_Pixel(W, P, 0, 5900) - X_Pixel(W, P, 0, 5600) + 1);
  EXPECT_EQ(Count_Colour(page1, Red, 0, yr, W + 39, yr), X_Pixel(W, P, 5500, 5900) - X_Pixel(W, P, 5500, 5600) + 1);

  // A bar spans centre -/+ height / 2 in value units.
  Plot_Bar(100, -3, 0.5, 0.4, Colour_Grey_Stop);
  int top, bottom;
  ASSERT_TRUE(Column_Span(page0, X_Pixel(W, P, 0, 100), Grey_Stop, &top, &bottom));
  EXPECT_EQ(top, Y_Pixel(H, -3, 0.7));
  EXPECT_EQ(bottom, Y_Pixel(H, -3, 0.3));

  // Positions on no page, and values that are no number, draw nothing.
  Plot_Tick(-1, 0, 0.5, 2, Colour_Pale_Green);
  Plot_Tick(11500, 0, 0.5, 2, Colour_Pale_Green);
  Plot_Segment(10, 20, 0, 0, std::nan(""), 0.5, Colour_Pale_Green);
  EXPECT_EQ(Count_Colour(page0, Pale_Green, 0, 0, W + 39, H + 39), 0);
  EXPECT_EQ(Count_Colour(page1, Pale_Green, 0, 0, W + 39, H + 39), 0);
  // An infinite value runs the line off the page instead of wrapping around.
  Plot_Segment(1000, 1000, 3, 3, 0.5, -INFINITY, Colour_Pale_Green);
  ASSERT_TRUE(Column_Span(page0, X_Pixel(W, P, 0, 1000), Pale_Green, &top, &bottom));
  EXPECT_EQ(top, Y_Pixel(H, 3, 0.5));
  EXPECT_EQ(bottom, H + 39);
}

TEST_F(PlotFiles, BadGeometryIsRefusedBeforeDrawing)
{
  const std::string base = Path("bad");
  EXPECT_EXIT(Setup_Plot_Pages(79, 300, 0, 0, 9999, -1, 6000, base.c_str()), ::testing::ExitedWithCode(1),
              "^ERROR:  Plot width 79 is below 80 pixels\n$");
  EXPECT_EXIT(Setup_Plot_Pages(900, 0, 0, 0, 9999, -1, 6000, base.c_str()), ::testing::ExitedWithCode(1),
              "^ERROR:  Plot height 0 is below 1 pixel\n$");
  EXPECT_EXIT(Setup_Plot_Pages(900, 300, 0, 0, 9999, -1, 0, base.c_str()), ::testing::ExitedWithCode(1),
              "^ERROR:  Plot length 0 is below 1 nucleotide\n$");
  EXPECT_EXIT(Setup_Plot_Pages(900, 300, 0, 0, 9999, 6000, 6000, base.c_str()), ::testing::ExitedWithCode(1),
              "^ERROR:  Plot overlap 6000 is not smaller than the plot length\n$");
  // A page whose pixel count the image library cannot address.
  EXPECT_EXIT(Setup_Plot_Pages(60000, 60000, 0, 0, 9999, -1, 6000, base.c_str()), ::testing::ExitedWithCode(1),
              "^ERROR:  Plot page of 60040 x 60040 pixels is too large\n$");
  // Pages of one nucleotide over two billion positions cannot all be held in memory.
  EXPECT_EXIT(Setup_Plot_Pages(900, 300, 0, 0, 2000000000, -1, 1, base.c_str()), ::testing::ExitedWithCode(1),
              "^ERROR:  2000000001 plot pages need [0-9]+ MB, more memory than this machine has\n$");
}

TEST_F(PlotFiles, PageFileNamesMustFitTheirBuffer)
{
  // ".000.png" and the end of the text take 9 more bytes; 1024 in all.
  std::string fits = Dir + "/" + std::string(1015 - Dir.size() - 1, 'x');
  std::string too_long = fits + "y";
  char name[1024];
  ASSERT_TRUE(Page_File_Name(name, sizeof name, fits.c_str(), 0));
  EXPECT_EQ(std::string(name), fits + ".000.png");
  EXPECT_FALSE(Page_File_Name(name, sizeof name, too_long.c_str(), 0));
  EXPECT_EXIT(Setup_Plot_Pages(900, 300, 0, 0, 9999, -1, 6000, too_long.c_str()), ::testing::ExitedWithCode(1),
              "^ERROR:  Plot file names longer than 1023 characters\n$");
  // The page number grows the name: page 1000 of a base that fits page 0 does not.
  EXPECT_FALSE(Page_File_Name(name, sizeof name, fits.c_str(), 1000));
}

TEST_F(PlotFiles, UncreatablePageFileStopsTheRun)
{
  std::string base = Path("missing/seq");
  Setup_Plot_Pages(900, 300, 0, 0, 999, -1, 1000, base.c_str());
  EXPECT_EXIT(Save_Plot_Pages(), ::testing::ExitedWithCode(1),
              "^ERROR:  Could not open file " + base + ".000.png \n$");
  // Once the directory exists the same pages are written.
  std::filesystem::create_directory(Path("missing"));
  Save_Plot_Pages();
  EXPECT_TRUE(std::filesystem::exists(base + ".000.png"));
}

}  // namespace
