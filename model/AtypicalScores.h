// Coding scores of genes whose composition departs from the genome's (taken
// in by horizontal transfer, highly expressed): a second set of coding models
// that replaces the genome's own over the open reading frames it explains
// better, so that such genes are not scored as non-coding DNA.
#pragma once
#include "model/CodingScores.h"
#include "sequence/DNASeq.h"

// For each of the six frames, the stretches between two stop codons of the
// frame (each stretch holding the stop codon that ends it on its strand,
// TAA, TAG and TGA, or only TAA and TAG with tga_is_sense): where the
// atypical scores plus per_base, summed over the stretch, exceed both the
// genome's own and the non-coding scores (scores.C[6], already final), they
// replace the genome's own over the whole stretch. A gene lies within one
// such stretch, so it is scored by one set of models throughout. Differences
// of single positions count at most 20 nats either way (an impossible letter
// under one set of models does not decide the choice alone). The six frames
// are mixed on up to `threads` threads.
void Mix_Atypical_Scores(const DNASeq& seq, CodingScores& scores, const CodingScores& atypical, double per_base,
                         bool tga_is_sense, int threads = 1);
