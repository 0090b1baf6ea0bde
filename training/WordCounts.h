// Word counts of coding DNA and the smoothed Markov models estimated from
// them, in the word order of the model matrix (words of 0..9 letters over
// A, C, G, T; entry of w1..wL = P(wL | w1..w(L-1))).
//
// Six models, in the order of the model matrix records:
//   0, 1, 2  words read on the strand opposite to the codons, 5'->3' on that
//            strand, ending with the complement of the scored base (so the
//            context is the downstream sense sequence); they serve codon
//            positions 1, 3 and 2. These are the ones the predictor reads.
//   3, 4, 5  words read on the coding strand itself, ending with the scored
//            base (upstream context), for codon positions 1, 3 and 2. Kept
//            in the matrix for completeness; the predictor does not read them.
#pragma once
#include <cstdint>
#include <vector>

#include "model/ModelMatrix.h"

const int Model_Count = 6;
const int Longest_Context = Matrix_Word_Len - 1;  // 8 letters before the scored one

// First index of the words of each length 0..9: (4^L - 1) / 3.
extern const int Word_Offset[Matrix_Word_Len + 1];

// Model record serving a codon position 0, 1, 2 (first, second, third base).
const int Record_Of_Codon_Position[3] = {0, 2, 1};

// Words of all 9 letters: 4^9, indexed by the word with its last letter as
// the lowest digit.
const int Full_Word_Count = 1 << (2 * Matrix_Word_Len);

struct Word_Counts {
  std::vector<uint32_t> Counts[Model_Count];  // Matrix_Entries each
  // Whole 9-letter words counted but not yet added, with their suffixes, to
  // Counts (see Fold_Full_Words); empty until first used.
  std::vector<uint32_t> Full_Words[Model_Count];
  Word_Counts();
  void Clear();
};

// Counts every word of 1..9 letters that lies wholly inside the gene, stop
// codon included, for each base of the gene, into the model of the base's
// codon position. Words holding a letter other than A, C, G, T are skipped.
// sense: the gene's sense-strand digits from the first base of the start
// codon to the last base of the stop codon.
// predictor_models_only: count only the words of models 0, 1, 2.
// fold_later: the positions that end a whole 9-letter word count only that
// word, into Full_Words; Counts is complete after Fold_Full_Words. One random
// access per base in place of nine, for counting many genes.
void Count_Gene_Words(const uint8_t* sense, int len, Word_Counts& counts, bool predictor_models_only = false,
                      bool fold_later = false);

// Adds the words held in Full_Words, and every suffix of them, to Counts, and
// empties Full_Words.
void Fold_Full_Words(Word_Counts& counts);

// Counts every word of 1..9 letters of the stretch, on both strands: as read
// 5'->3' and as its reverse complement. Words holding a letter other than A,
// C, G, T are skipped. For a model of non-coding DNA, whose words have no phase.
void Count_Stretch_Words(const uint8_t* digits, int len, uint32_t* counts);

// Estimates one model from its counts. P(a | context) is the Dirichlet
// posterior mean with prior strength `strength` centred on the estimate for
// the context without its farthest letter (0.25 each for the empty
// context), so a rare context borrows from the shorter one and an unseen
// letter keeps a share of the shorter context's probability. Contexts longer
// than context_cap letters take the estimate of their last context_cap
// letters. Probabilities are floored at 1/65535 so none is stored as 0.
// probs receives Matrix_Entries values; probs[0] = 1.
void Estimate_Model(const uint32_t* counts, int context_cap, double strength, float* probs);

// Smallest probability written: one unit of the 16-bit encoding.
const float Min_Stored_Probability = (float)(1.0 / 65535.0);
