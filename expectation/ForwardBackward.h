#pragma once
#include "driver/RunParameters.h"
#include "model/CodingScores.h"
#include "sequence/DNASeq.h"

// Posterior probabilities of every row of the parse model at every step; prints
// the expectation table with -p d and draws the posterior curves with -g.
void Run_Forward_Backward(const DNASeq& seq, const CodingScores& scores, const float* BF, const float* BR,
                          const unsigned char* path, const RunParameters& par);
