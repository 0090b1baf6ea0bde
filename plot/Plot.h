// Plot pages (PNG) and what is drawn on them.
#pragma once
#include "expectation/ExpectationRecord.h"
#include "model/CodingScores.h"
#include "sequence/DNASeq.h"

// Pages and primitives. Colours are indices of the page colour table.
void Setup_Plot_Pages(int width, int height, int offset, int range_from, int range_to, int overlap,
                      int length, const char* base);
void Plot_Tick(int position, int row, double v, int half, int colour);
void Plot_Bar(int position, int row, double centre, double height, int colour);
void Plot_Segment(int position1, int position2, int row1, int row2, double v1, double v2, int colour);
void Save_Plot_Pages();
void Print_Plot_List();

// Content.
void Plot_GC(const DNASeq& seq, int window, int mask);
void Plot_Posteriors(int i, const ExpectationRecord& record, int mask);
void Plot_Parse(const unsigned char* path, int n);
void Plot_Coding_Curves(const CodingScores& scores, int n, int window, int mode);
void Plot_Signals(const DNASeq& seq, const float* BF, const float* BR, double scale, int mask, bool tga_is_sense);
