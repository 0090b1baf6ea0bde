// Plot pages: geometry, page frame, colour table, the drawing primitives and
// the PNG files. Every page is a palette image of (W + 40) x (H + 40) pixels
// with seven row bands (+3 at the top down to -3) and a 20-pixel margin.
#include <gd.h>
#include <gdfontt.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "common/Fatal.h"
#include "plot/Plot.h"

namespace {

const int Name_Buffer_Size = 1024;

PlotGeometry Geometry;
std::string Base_Name;
std::vector<PlotPage> Pages;

const int Colour_Table[Colour_Count][3] = {
    {255, 255, 255}, {255, 0, 0},     {0, 0, 255},     {0, 0, 0},      {255, 0, 255},
    {120, 255, 210}, {180, 180, 180}, {200, 200, 200}, {220, 220, 220},
};

[[noreturn]] void Plot_Error(const char* format, int value)
{
  fflush(stdout);
  fprintf(stderr, format, value);
  exit(1);
}


inline int X_Of(const PlotPage& page, int position)
{
  return (int)((long long)(position - page.Start) * Geometry.Width / Geometry.Length) + 20;
}

// Pixel row of value v in row band r, truncated toward zero. Infinite values
// are pinned far outside the picture (the line then runs off the page); a
// value that is not a number gives false and nothing is drawn.
inline bool Y_Of(int row, double v, int* y)
{
  double f = ((3 - row) * 1.2 - v + 1) / 8.4 * Geometry.Height + 20;
  if (std::isnan(f)) return false;
  if (f > 1e7) f = 1e7;
  if (f < -1e7) f = -1e7;
  *y = (int)f;
  return true;
}

// The pages that may hold a position: page k starts at F + k (P - O), so only
// a constant number of candidates need checking whatever the page count.
inline bool Candidate_Pages(int position, int* first, int* last)
{
  long long rel = (long long)position - Geometry.From;
  if (rel < 0 || Pages.empty()) return false;
  long long step = Geometry.Length - Geometry.Overlap;
  long long hi = rel / step;
  long long lo = rel < Geometry.Length ? 0 : (rel - Geometry.Length) / step + 1;
  if (hi > (long long)Pages.size() - 1) hi = (long long)Pages.size() - 1;
  if (lo > hi) return false;
  *first = (int)lo;
  *last = (int)hi;
  return true;
}

void Text(gdImagePtr image, int x, int y, const char* text)
{
  gdImageString(image, gdFontGetTiny(), x, y, (unsigned char*)text, Colour_Black);
}

// Left edge of a text of the tiny font (5 pixels a character) centred at x.
int Centred(int x, const char* text) { return x - (5 * (int)strlen(text)) / 2; }

void Draw_Page_Frame(PlotPage& page, int k)
{
  const int W = Geometry.Width, H = Geometry.Height, P = Geometry.Length, S = Geometry.Tick_Step;
  page.Image.reset(gdImageCreate(W + 40, H + 40));
  if (!page.Image) Out_Of_Memory("gdImageCreate");
  gdImagePtr image = page.Image.get();
  for (const auto& rgb : Colour_Table) gdImageColorAllocate(image, rgb[0], rgb[1], rgb[2]);
  gdImageColorTransparent(image, Colour_White);

  gdImageLine(image, 19, 19, 19, H + 25, Colour_Black);
  gdImageLine(image, W + 20, 19, W + 20, H + 25, Colour_Black);

  static const char* const Row_Labels[7] = {"-3", "-2", "-1", "IG", "+1", "+2", "+3"};
  for (int r = -3; r <= 3; r++) {
    int y = 0;
    Y_Of(r, 0.6, &y);
    Text(image, 5, y, Row_Labels[r + 3]);
    Text(image, W + 25, y, Row_Labels[r + 3]);
  }

  page.Start = Geometry.From + k * (P - Geometry.Overlap);
  page.End = page.Start + P;

  char label[32];
  snprintf(label, sizeof label, "%d", page.End + Geometry.Offset);
  Text(image, Centred(W + 20, label), H + 29, label);
  Text(image, Centred(W + 20, label), 5, label);
  snprintf(label, sizeof label, "%d", page.Start + Geometry.Offset);
  Text(image, 18, H + 29, label);
  Text(image, 18, 5, label);

  for (long long t = S; t <= P - S; t += S) {
    int x = (int)(W * t / P);
    snprintf(label, sizeof label, "%i", (int)(page.Start + t + Geometry.Offset));
    Text(image, Centred(x + 20, label), H + 29, label);
    Text(image, Centred(x + 20, label), 5, label);
    gdImageLine(image, x + 20, H + 20, x + 20, H + 25, Colour_Black);
    gdImageLine(image, x + 20, 20, x + 20, 15, Colour_Black);
  }
}

// Nucleotides per 80 pixels, rounded to 1, 2, 5 or 7 times a power of ten.
int Tick_Step_Of(int width, int length)
{
  int s = length / (width / 80);
  if (s < 1) return 1;  // fewer nucleotides than tick slots: one tick per nucleotide
  int m = 1;
  for (int e = (int)floor(log10((double)s)); e > 0; e--) m *= 10;
  int f = s / m;
  if (f > 7) f = 10;
  if (f == 6 || f == 4) f = 5;
  if (f == 3) f = 2;
  return f * m;
}

}  // namespace

void Image_Release::operator()(gdImageStruct* image) const { gdImageDestroy(image); }

bool Page_Contains(const PlotPage& page, int position)
{
  return (unsigned)page.Start <= (unsigned)position && (unsigned)position < (unsigned)page.End;
}

const std::vector<PlotPage>& Plot_Pages() { return Pages; }
const PlotGeometry& Plot_Settings() { return Geometry; }

bool Page_File_Name(char* out, int size, const char* base, int k)
{
  int len = snprintf(nullptr, 0, "%s.%03d.png", base, k);
  if (len < 0 || len >= size) return false;
  snprintf(out, size, "%s.%03d.png", base, k);
  return true;
}

void Setup_Plot_Pages(int width, int height, int offset, int range_from, int range_to, int overlap,
                      int length, const char* base)
{
  if (width < 80) Plot_Error("ERROR:  Plot width %d is below 80 pixels\n", width);
  if (height < 1) Plot_Error("ERROR:  Plot height %d is below 1 pixel\n", height);
  if (length < 1) Plot_Error("ERROR:  Plot length %d is below 1 nucleotide\n", length);
  if ((long long)(width + 40LL) * (height + 40LL) > INT_MAX) {
    fflush(stdout);
    fprintf(stderr, "ERROR:  Plot page of %lld x %lld pixels is too large\n", width + 40LL, height + 40LL);
    exit(1);
  }
  if (overlap >= length)
    Plot_Error("ERROR:  Plot overlap %d is not smaller than the plot length\n", overlap);

  Pages.clear();
  Reset_Plot_Stores();
  Geometry = PlotGeometry();
  Geometry.Width = width;
  Geometry.Height = height;
  Geometry.Offset = offset;
  Geometry.From = range_from;
  Geometry.To = range_to;
  Geometry.Length = length;
  Geometry.Tick_Step = Tick_Step_Of(width, length);
  // The default overlap is one tick step; a step as long as the page (very
  // narrow pictures) would stop the pages from advancing, so they touch instead.
  Geometry.Overlap = overlap >= 0 ? overlap : Geometry.Tick_Step < length ? Geometry.Tick_Step : 0;
  int range = range_to - range_from + 1;
  int k = (range - Geometry.Overlap - 1) / (length - Geometry.Overlap) + 1;
  Geometry.Page_Count = k < 1 ? 1 : k;
  // The last page may reach past the plotted range; its end label, offset
  // included, must still be a valid integer.
  const long long last_end = range_from + (long long)(Geometry.Page_Count - 1) * (length - Geometry.Overlap) + length;
  if (offset + last_end > INT_MAX) {
    fflush(stdout);
    fprintf(stderr, "ERROR:  Offset %d too large for plot pages reaching position %lld\n", offset, last_end);
    exit(1);
  }
  Base_Name = base;

  // Every page stays in memory until the end of the run; a page count that
  // cannot fit would only end in the system killing the run much later.
  const double page_bytes = (width + 40.0) * (height + 40.0);
  const long memory_pages = sysconf(_SC_PHYS_PAGES), memory_page_size = sysconf(_SC_PAGE_SIZE);
  if (memory_pages > 0 && memory_page_size > 0 &&
      page_bytes * Geometry.Page_Count > (double)memory_pages * memory_page_size) {
    fflush(stdout);
    fprintf(stderr, "ERROR:  %d plot pages need %.0f MB, more memory than this machine has\n", Geometry.Page_Count,
            page_bytes * Geometry.Page_Count / 1048576);
    exit(1);
  }

  char name[Name_Buffer_Size];
  if (!Page_File_Name(name, sizeof name, base, Geometry.Page_Count - 1))
    Plot_Error("ERROR:  Plot file names longer than %d characters\n", Name_Buffer_Size - 1);

  Pages.resize(Geometry.Page_Count);
  for (int i = 0; i < Geometry.Page_Count; i++) Draw_Page_Frame(Pages[i], i);
}

void Plot_Tick(int position, int row, double v, int half, int colour)
{
  int first, last, y;
  if (!Candidate_Pages(position, &first, &last) || !Y_Of(row, v, &y)) return;
  for (int k = first; k <= last; k++) {
    const PlotPage& page = Pages[k];
    if (!Page_Contains(page, position)) continue;
    int x = X_Of(page, position);
    gdImageLine(page.Image.get(), x, y - half, x, y + half, colour);
  }
}

void Plot_Bar(int position, int row, double centre, double height, int colour)
{
  int first, last, y1, y2;
  if (!Candidate_Pages(position, &first, &last)) return;
  if (!Y_Of(row, centre - height / 2, &y1) || !Y_Of(row, centre + height / 2, &y2)) return;
  for (int k = first; k <= last; k++) {
    const PlotPage& page = Pages[k];
    if (!Page_Contains(page, position)) continue;
    int x = X_Of(page, position);
    gdImageLine(page.Image.get(), x, y1, x, y2, colour);
  }
}

void Plot_Segment(int position1, int position2, int row1, int row2, double v1, double v2, int colour)
{
  int first, last, y1, y2;
  if (!Candidate_Pages(position1, &first, &last)) return;
  if (!Y_Of(row1, v1, &y1) || !Y_Of(row2, v2, &y2)) return;
  for (int k = first; k <= last; k++) {
    const PlotPage& page = Pages[k];
    if (!Page_Contains(page, position1) || !Page_Contains(page, position2)) continue;
    gdImageLine(page.Image.get(), X_Of(page, position1), y1, X_Of(page, position2), y2, colour);
  }
}

void Save_Plot_Pages()
{
  char name[Name_Buffer_Size];
  for (size_t k = 0; k < Pages.size(); k++) {
    PlotPage& page = Pages[k];
    if (!page.Image) continue;
    gdImageInterlace(page.Image.get(), 1);
    Page_File_Name(name, sizeof name, Base_Name.c_str(), (int)k);
    FILE* out = fopen(name, "wb");
    if (!out) {
      fflush(stdout);
      fprintf(stderr, "ERROR:  Could not open file %s \n", name);
      exit(1);
    }
    gdImagePng(page.Image.get(), out);
    bool failed = ferror(out) != 0;
    failed |= fclose(out) != 0;
    if (failed) {
      fflush(stdout);
      fprintf(stderr, "ERROR:  Could not write file %s \n", name);
      exit(1);
    }
    page.Image.reset();
    page.Start = page.End = -1;
  }
  Pages.clear();
  Pages.shrink_to_fit();
}

void Print_Plot_List()
{
  printf("<center>\n");
  size_t slash = Base_Name.rfind('/');
  std::string file = slash == std::string::npos ? Base_Name : Base_Name.substr(slash + 1);
  char name[Name_Buffer_Size];
  for (size_t k = 0; k < Pages.size(); k++)
    if (Page_File_Name(name, sizeof name, file.c_str(), (int)k)) printf("<img src=%s>\n", name);
  printf("</center>\n");
}
