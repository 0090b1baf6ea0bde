// Start probabilities of every possible start codon on both strands.
#pragma once
#include "sequence/DNASeq.h"

void Set_RBS_Pattern(const char* pattern);  // at most 11 letters
void Locate_RBS(const DNASeq& seq, float* BF, float* BR, double start_scale, double rbs_constant);
void Simple_Start_Scores(const DNASeq& seq, float* BF, float* BR, double weight);
