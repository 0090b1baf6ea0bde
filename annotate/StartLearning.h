// The start signal of a genome learned from its self-trained genes.
#pragma once
#include <vector>

#include "signals/StartSignal.h"
#include "training/GeneSources.h"

// Genes whose open reading frames feed the fit: enough to place the
// weights, few enough that trying every pattern stays cheap.
const int Start_Fit_Genes = 1000;
const int Start_Pattern_Genes = 500;  // when the pattern is chosen among several
// The background of the context terms: at this many evenly spaced positions
// of both strands of the genome, the first start codon within 8 bases (about
// a third of the positions have one).
const int Start_Background_Positions = 160000;
void Collect_Background_Contexts(const std::vector<Genome_Record>& records, int positions,
                                 std::vector<std::string>& out);
// Start codons further upstream of a gene's start than this are left out.
const int Start_Fit_Reach = 300;

// The start codon of every gene (spread evenly over the set, at most
// max_genes) and the other start codons of its open reading frame upstream
// of it, up to reach bases or the in-frame stop codon before it.
void Collect_Start_Candidates(const std::vector<Genome_Record>& records, const std::vector<Gene>& genes,
                              bool tga_is_sense, int max_genes, int reach, std::vector<Start_Candidate>& out);

// Collects the candidates of the genes and fits the signal on them (trying
// the patterns given, on up to `threads` threads), with the values rounded
// as the start file holds them.
void Learn_Start_Signal(const std::vector<Genome_Record>& records, const std::vector<Gene>& genes,
                        bool tga_is_sense, const std::vector<std::string>& patterns, const Start_Signal& reference,
                        Start_Signal& signal, int threads = 1);

// Moves the start of every gene to the start codon of its open reading frame
// upstream (within reach bases, before the in-frame stop codon) whose start
// probability in BF/BR (per record) is highest, when that beats the gene's
// own. Returns the number of genes moved.
int Move_Starts_Upstream(const std::vector<Genome_Record>& records, const std::vector<std::vector<float>>& BF,
                         const std::vector<std::vector<float>>& BR, bool tga_is_sense, int reach,
                         std::vector<Gene>& genes);
