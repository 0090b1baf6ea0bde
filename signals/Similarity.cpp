// placeholder until the similarity hits are written
#include "signals/Similarity.h"
void Apply_Similarity_Hits(const char*, bool, int, CodingScores&, double, bool) {}
