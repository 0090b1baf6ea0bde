#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "common/RunParameters.h"
#include "expectation/Expectation.h"
#include "parse/Parse.h"
#include "model/CodingScores.h"
#include "sequence/DNASeq.h"

// Posterior probabilities of every row of the parse model at every step; prints
// the expectation table with -p d and draws the posterior curves with -g.
// When insertion and deletion are given (n + 1 entries each) they receive the
// posterior probability of an extra and of a missing base at every position.
// shifts, when given, replaces the run's frameshift score position by position
// as in the optimal parse.
void Run_Forward_Backward(const DNASeq& seq, const CodingScores& scores, const float* BF, const float* BR,
                          const unsigned char* path, const RunParameters& par, float* insertion = nullptr,
                          float* deletion = nullptr, const Shift_Scores* shifts = nullptr);
// The same, bit for bit, from the coding scores held as model entries.
void Run_Forward_Backward(const DNASeq& seq, const Coding_Entries& entries, const float* BF, const float* BR,
                          const unsigned char* path, const RunParameters& par, float* insertion = nullptr,
                          float* deletion = nullptr, const Shift_Scores* shifts = nullptr);

// e to a coding score, and its square root (the overlap factors at O = 0.5).
struct Entry_Factor {
  double Factor, Root;
};

// The forward and backward tables over the parse model in probability form.
// Column j (0 .. n + 1) follows positions 0 .. j - 1; state s of column j is at
// [j * 13 + s]. Columns 1 .. n of both tables are scaled to sum 1.
struct ForwardBackward {
  const DNASeq* Seq = nullptr;
  const CodingScores* Scores = nullptr;
  const float* BF = nullptr;
  const float* BR = nullptr;
  const RunParameters* Par = nullptr;
  int n = 0;
  const float* C[7] = {};  // the seven score arrays, or
  const Coding_Entries* Entries = nullptr;  // the frame scores as model entries
  // e to the non-coding score, by the bits of the score (a key holding NaN
  // bits stands with e to that NaN, so every key is a true entry).
  struct Factor_Memo {
    uint32_t Key[16];
    double Factor[16];
  };
  mutable Factor_Memo Noncoding;
  // With entries: the factors of every entry, of an ambiguous position's
  // frames, and the non-coding factor of every nucleotide code.
  const Entry_Factor* Entry_Factor_Table = nullptr;
  Entry_Factor Quarter_Factor = {0, 0};
  Entry_Factor Code_Factor[16] = {};
  double Gene_Factor = 0;   // e^-G
  double Shift_Factor = 0;  // e^F, 0 when frameshifts are forbidden
  const Shift_Scores* Shifts = nullptr;  // scores that vary along the sequence, or none
  std::vector<Step_Rules> Sets;
  Table<unsigned char> Step_Set;  // rule set of each step 0 .. n
  Table<float> Alpha, Beta;
};

// Allocates the tables and runs the forward and the backward pass.
void Fill_Forward_Backward(ForwardBackward& fb, const DNASeq& seq, const CodingScores& scores, const float* BF,
                           const float* BR, const RunParameters& par);

// The 61 row posteriors of step i (0 .. n), scaled to sum 1 when their sum is positive.
void Compute_Step_Posteriors(const ForwardBackward& fb, int i, StepPosteriors& posteriors);
