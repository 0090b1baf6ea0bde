// Frameshift scores for assemblies of long reads, whose errors are mostly
// missing bases in homopolymer runs: the score of a shift rises with the
// length of the run it lies in, and a missing base is likelier than an extra one.
#pragma once
#include <string>
#include <vector>

// Log score added to the run's frameshift score for an extra base in a run of
// `run` equal bases of the assembly, and for a missing base next to such a run.
double Long_Read_Insertion_Bonus(int run);
double Long_Read_Deletion_Bonus(int run);

// Scores of every step (n + 1 entries) of a record of n letters: the
// frameshift score plus the bonus of the homopolymer run at the position
// (an extra base: the run holding it; a missing base: the longer run on
// either side of the gap).
void Long_Read_Shift_Scores(const std::string& letters, double shift_score, std::vector<float>& insertion,
                            std::vector<float>& deletion);
