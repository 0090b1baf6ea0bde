// Helpers for the plot tests: a scratch directory, reading pages back from
// PNG files and looking at pixels the way a person looks at the picture.
#pragma once
#include <gd.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "plot/Plot.h"

struct Rgb {
  int R, G, B;
  bool operator==(const Rgb& o) const { return R == o.R && G == o.G && B == o.B; }
};
inline std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
  return out << "(" << c.R << "," << c.G << "," << c.B << ")";
}

const Rgb White{255, 255, 255}, Red{255, 0, 0}, Blue{0, 0, 255}, Black{0, 0, 0}, Magenta{255, 0, 255},
    Pale_Green{120, 255, 210}, Grey_Posterior{180, 180, 180}, Grey_Stop{200, 200, 200}, Grey_Spare{220, 220, 220};

inline Rgb Pixel(gdImagePtr image, int x, int y)
{
  int c = gdImageGetPixel(image, x, y);
  return {gdImageRed(image, c), gdImageGreen(image, c), gdImageBlue(image, c)};
}

// Pixel row of value v in row band r of a drawing area H pixels high.
inline int Y_Pixel(int H, int r, double v) { return (int)(((3 - r) * 1.2 - v + 1) / 8.4 * H + 20); }

// Pixel column of position p on a page starting at s (W pixels for P nucleotides).
inline int X_Pixel(int W, int P, int s, int p) { return (int)((long long)(p - s) * W / P) + 20; }

// Number of pixels of a colour inside the rectangle [x0, x1] x [y0, y1].
inline int Count_Colour(gdImagePtr image, const Rgb& colour, int x0, int y0, int x1, int y1)
{
  int count = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++)
      if (Pixel(image, x, y) == colour) count++;
  return count;
}

// First and last pixel row of a colour in column x; false when there is none.
inline bool Column_Span(gdImagePtr image, int x, const Rgb& colour, int* top, int* bottom)
{
  *top = -1;
  for (int y = 0; y < gdImageSY(image); y++)
    if (Pixel(image, x, y) == colour) {
      if (*top < 0) *top = y;
      *bottom = y;
    }
  return *top >= 0;
}

inline gdImagePtr Read_Png(const std::string& name)
{
  FILE* in = fopen(name.c_str(), "rb");
  if (!in) return nullptr;
  gdImagePtr image = gdImageCreateFromPng(in);
  fclose(in);
  return image;
}

// A fresh directory per test, removed afterwards.
class PlotFiles : public ::testing::Test {
 protected:
  std::string Dir;
  void SetUp() override
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "zk_plot_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
  }
  void TearDown() override
  {
    Save_Plot_Pages();  // releases any page a test left unsaved
    std::filesystem::remove_all(Dir);
  }
  std::string Path(const std::string& name) const { return Dir + "/" + name; }
};
