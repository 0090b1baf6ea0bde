// Plot pages (PNG) and what is drawn on them.
#pragma once
#include <memory>
#include <vector>

#include "expectation/ExpectationRecord.h"
#include "model/CodingScores.h"
#include "sequence/DNASeq.h"

struct gdImageStruct;

// Colour table: every page allocates these in this order, so an index means
// the same colour on every page.
enum {
  Colour_White = 0,  // background, transparent
  Colour_Red = 1,    // certain stops, the parse
  Colour_Blue = 2,   // start probabilities
  Colour_Black = 3,  // frame, labels, coding curves
  Colour_Magenta = 4,  // similarity hits, frameshift expectation
  Colour_Pale_Green = 5,  // GC curves
  Colour_Grey_Posterior = 6,  // frame posteriors
  Colour_Grey_Stop = 7,  // possible stops
  Colour_Grey_Spare = 8,
  Colour_Count = 9
};

// One page: its image and the positions it shows, [Start, End). A saved page
// has no image and Start = End = -1, so it contains nothing.
struct Image_Release {
  void operator()(gdImageStruct* image) const;
};
struct PlotPage {
  std::unique_ptr<gdImageStruct, Image_Release> Image;
  int Start = -1;
  int End = -1;
};

// Page geometry of the run, fixed by Setup_Plot_Pages.
struct PlotGeometry {
  int Width = 0, Height = 0;  // drawing area in pixels
  int Offset = 0;             // added to every printed position
  int From = 0, To = -1;      // plotted range, 0-based, inclusive
  int Length = 0;             // nucleotides per page
  int Tick_Step = 0;          // nucleotides between axis ticks
  int Overlap = 0;            // nucleotides shared by consecutive pages
  int Page_Count = 0;
};

// Pages and primitives. Colours are indices of the page colour table.
// Bad geometry (width below 80, height below 1, page length below 1, overlap
// not smaller than the page length) and a page file name that would not fit
// its buffer end the run with a one-line "ERROR:" message and exit status 1.
void Setup_Plot_Pages(int width, int height, int offset, int range_from, int range_to, int overlap,
                      int length, const char* base);
void Plot_Tick(int position, int row, double v, int half, int colour);
void Plot_Bar(int position, int row, double centre, double height, int colour);
void Plot_Segment(int position1, int position2, int row1, int row2, double v1, double v2, int colour);
void Save_Plot_Pages();
void Print_Plot_List();

bool Page_Contains(const PlotPage& page, int position);
const std::vector<PlotPage>& Plot_Pages();
const PlotGeometry& Plot_Settings();
// Page file name of page k for a base name: base + ".%03d" + ".png". Returns
// false, with out untouched beyond its size, when the name needs more than size bytes.
bool Page_File_Name(char* out, int size, const char* base, int k);

// Content.
void Plot_GC(const DNASeq& seq, int window, int mask);
void Plot_Posteriors(int i, const ExpectationRecord& record, int mask);
void Plot_Parse(const unsigned char* path, int n);
void Plot_Coding_Curves(const CodingScores& scores, int n, int window, int mode);
void Plot_Signals(const DNASeq& seq, const float* BF, const float* BR, double scale, int mask, bool tga_is_sense);
// Empties the stores of previous values of the curves; Setup_Plot_Pages does it.
void Reset_Plot_Stores();
