// placeholder until the plot content is written
#include "plot/Plot.h"
void Plot_GC(const DNASeq&, int, int) {}
void Plot_Posteriors(int, const ExpectationRecord&, int) {}
void Plot_Parse(const unsigned char*, int) {}
void Plot_Coding_Curves(const CodingScores&, int, int, int) {}
void Plot_Signals(const DNASeq&, const float*, const float*, double, int, bool) {}
