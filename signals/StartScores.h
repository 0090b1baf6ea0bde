// Start probabilities of every possible start codon on both strands.
#pragma once
#include "sequence/DNASeq.h"

void Set_RBS_Pattern(const char* pattern);  // at most 11 letters
const char* Current_RBS_Pattern();
// Reads the energy tables, then scores every start codon of both strands.
void Locate_RBS(const DNASeq& seq, float* BF, float* BR, double start_scale, double rbs_constant);
// The same scores with the energy tables already in place. After
// Load_Energy_Tables and Prepare_Start_Scoring the tables and the rRNA
// pattern are only read, so several sequences may be scored at once.
void Score_Starts(const DNASeq& seq, float* BF, float* BR, double start_scale, double rbs_constant);
void Prepare_Start_Scoring();
void Simple_Start_Scores(const DNASeq& seq, float* BF, float* BR, double weight);
