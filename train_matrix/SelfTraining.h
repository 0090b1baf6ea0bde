// Self-training on an unannotated genome: a first gene set of long open
// reading frames, then rounds of prediction with the current model.
#pragma once
#include <string>
#include <vector>

#include "train_matrix/GeneSources.h"

// The longest open reading frame ending at each stop codon of both strands
// (start codons ATG, GTG, TTG; from the first start after the previous stop
// in the same frame), of at least min_codons codons before the stop. Where
// such frames overlap by more than 60 bases the longer one is kept.
void Find_Long_Orfs(const Genome_Record& record, int record_index, int min_codons, std::vector<Gene>& genes);

// Reads a gene list as the predictor prints it and returns its complete,
// unbroken genes: lines "  from to frame" with no fragment mark (genes that
// reach an end of the sequence or end at a frameshift are left out).
// Positions are 1-based; frames +1..+3 are forward, -1..-3 reverse.
bool Read_Gene_List(const char* path, int record_index, std::vector<Gene>& genes, std::string& error);

// Runs a program with an argument vector (no shell), standard output into
// out_path and standard error into err_path; extra_env entries ("NAME=value")
// replace or add to the environment. Returns the exit status, or -1 with a
// reason in error when it could not be run or was killed.
int Run_Program(const std::string& program, const std::vector<std::string>& args, const char* out_path,
                const char* err_path, const std::vector<std::string>& extra_env, std::string& error);

// Directory of the running program (from /proc/self/exe), without the final '/'.
std::string Program_Directory();
