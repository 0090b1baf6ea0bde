// placeholder until the coding scores are written
#include "model/CodingScores.h"
void Compute_Coding_Scores(const DNASeq&, const BString_Array[3], CodingScores&, double) {}
void Window_Sums_Start(WindowSums&, const CodingScores&, int, int) {}
void Window_Sums_Advance(WindowSums&, const CodingScores&, int) {}
void Normalize_Scores(double[7], int) {}
