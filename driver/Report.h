// The prediction report on standard output: the gene list (plain or HTML) and
// the detailed per-position table.
#pragma once
#include "common/RunParameters.h"
#include "model/CodingScores.h"
#include "sequence/DNASeq.h"

void Print_Gene_List(const DNASeq& seq, const unsigned char* path, const RunParameters& par);
void Print_Detailed_Table(const DNASeq& seq, const unsigned char* path, const CodingScores& scores,
                          const float* BF, const float* BR, const RunParameters& par);
