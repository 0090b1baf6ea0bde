// The thirteen-state parse: a gene in one of six frames, two same-strand genes
// overlapping, or intergenic DNA; genes may change frame at a cost.
#pragma once
#include <vector>

#include "driver/RunParameters.h"
#include "model/CodingScores.h"
#include "sequence/DNASeq.h"

// Optimal parse: returns the StatePath (n + 1 bytes: state in the low 4 bits,
// 0x80 insertion flag, 0x40 deletion flag) and its total score in *total.
std::vector<unsigned char> Find_Optimal_Parse(const DNASeq& seq, const CodingScores& scores, const float* BF,
                                              const float* BR, const RunParameters& par, double* total);

void Print_State_Label(int state);
bool Is_In_Frame(int state, int frame);
int Frame_To_Index(int frame);
int Index_To_Frame(int index);
