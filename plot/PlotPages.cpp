// placeholder until the plot pages are written
#include "plot/Plot.h"
void Setup_Plot_Pages(int, int, int, int, int, int, int, const char*) {}
void Plot_Tick(int, int, double, int, int) {}
void Plot_Bar(int, int, double, double, int) {}
void Plot_Segment(int, int, int, int, double, double, int) {}
void Save_Plot_Pages() {}
void Print_Plot_List() { printf("<center>\n</center>\n"); }
