// Non-coding DNA scored by a trained word-indexed Markov model, in place of
// the composition of the sequence.
#pragma once
#include "model/BStrArray.h"
#include "model/CodingScores.h"
#include "sequence/DNASeq.h"

// Whether a model record can serve as the non-coding model: words of 9
// letters over A, C, G, T, entry of w1..wL = P(wL | w1..w(L-1)), none of
// them 0.
bool Is_Noncoding_Model(const BString_Array& model);

// Sets entries 0 .. n - 1 of scores.C[6] at every A, C, G or T to the mean of
// the natural-log probabilities of the base read on both strands, each given
// up to 8 neighbouring letters upstream on its strand (fewer where an
// ambiguous letter or a sequence end comes first), minus bias. Ambiguous
// positions keep the score they have.
void Score_Noncoding_Words(const DNASeq& seq, const BString_Array& model, double bias, CodingScores& scores);
