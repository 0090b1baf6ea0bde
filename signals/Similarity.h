// Protein similarity hits folded into the six frame scores.
#pragma once
#include "model/CodingScores.h"

void Apply_Similarity_Hits(const char* hit_file, bool tabular, int n, CodingScores& scores, double pseudo_count,
                           bool plots_wanted);
