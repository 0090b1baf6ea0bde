// Protein similarity hits folded into the six frame scores.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "model/CodingScores.h"

// One hit as read: positions 1-based (a hit with First > Last covers nothing),
// the frame (+1..+3, -1..-3; anything else is no reading frame), the score,
// and the line of the file it starts on.
struct Similarity_Hit {
  int First, Last;
  int Frame;
  double Score;
  int Line;
};

// Reads the hits of an open file of either layout for a sequence of n
// positions. False with a one-line message when the file holds a hit outside
// the sequence or a tabular line of fewer than twelve fields.
bool Read_Similarity_Hits(FILE* f, const char* name, bool tabular, int n, std::vector<Similarity_Hit>& hits,
                          std::string& error);

// Folds the hits into the frame scores, marking them on the plots when wanted.
void Fold_Similarity_Hits(const std::vector<Similarity_Hit>& hits, int n, CodingScores& scores, double pseudo_count,
                          bool plots_wanted);

// Opens, reads and folds a hit file; a file that cannot be opened or is
// refused ends the run with status 255.
void Apply_Similarity_Hits(const char* hit_file, bool tabular, int n, CodingScores& scores, double pseudo_count,
                           bool plots_wanted);
