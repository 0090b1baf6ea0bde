// Start probabilities of every possible start codon on both strands.
#pragma once
#include "sequence/DNASeq.h"

// The window of a start codon that pairs with the rRNA tail: the
// Start_Window_Length bases that begin Start_Window_Reach before the codon's
// first base (so end 3 before it), read on the codon's strand. Binding
// energies are in kcal/mol, RT_37 at 37 degrees.
const int Start_Window_Length = 14;
const int Start_Window_Reach = 17;
const double RT_37 = 0.5826;

void Set_RBS_Pattern(const char* pattern);  // at most 11 letters
const char* Current_RBS_Pattern();
// Reads the energy tables, then scores every start codon of both strands.
void Locate_RBS(const DNASeq& seq, float* BF, float* BR, double start_scale, double rbs_constant);
// The same scores with the energy tables already in place. After
// Load_Energy_Tables the tables and the rRNA pattern are only read (each
// thread builds its own pattern tables), so several sequences may be scored
// at once; Prepare_Start_Scoring builds the calling thread's ahead of time.
void Score_Starts(const DNASeq& seq, float* BF, float* BR, double start_scale, double rbs_constant);
void Prepare_Start_Scoring();
// Entries from .. to - 1 (0 <= from <= to <= n + 1) of BF and BR, written at
// bf[p - from] and br[p - from]: the same numbers, bit for bit, as Score_Starts.
void Score_Start_Range(const DNASeq& seq, int from, int to, float* bf, float* br, double start_scale,
                       double rbs_constant);
void Simple_Start_Scores(const DNASeq& seq, float* BF, float* BR, double weight);
