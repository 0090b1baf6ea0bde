// Per-position natural-log scores of the six frames and of non-coding DNA,
// and their windowed sums for the detailed report and the coding curves.
#pragma once
#include <vector>

#include "common/LargeArrays.h"
#include "model/BStrArray.h"
#include "sequence/DNASeq.h"

struct CodingScores {
  Large_Vector<float> C[7];  // frames +1, +2, +3, -1, -2, -3, non-coding; n + 1 entries each
  void Allocate(int n)
  {
    for (auto& c : C) Assign_Large(c, (size_t)n + 1, 0.0f);
  }
  // n + 1 entries each, left unset: for Compute_Coding_Scores, which writes
  // entries 0 .. n - 1, and a caller that sets entry n.
  void Allocate_Unset(int n)
  {
    try {
      for (auto& c : C) c.resize((size_t)n + 1);
    } catch (const std::bad_alloc&) {
      Out_Of_Memory("malloc");
    }
  }
};

// ln(e / 65535) for every 16-bit entry e of a model (-inf for 0), made once.
const float* Entry_Log();

// What scoring any stretch of one sequence needs, made once: the entry
// tables of the three models, the four-letter word table and the non-coding
// score of every nucleotide code. Holds pointers to the sequence and models.
struct Coding_Scorer {
  const DNASeq* Seq = nullptr;
  const BString_Array* Models = nullptr;
  const uint16_t* Entries[3] = {nullptr, nullptr, nullptr};
  const float* Log_Entry = nullptr;
  bool Rolling = false;  // words of 9 letters over 4 or 5 letters, scored as rolling numbers
  Page_Table<uint16_t> Base_Words;
  float Noncoding[16];
  float Quarter = 0;
};
void Prepare_Coding_Scorer(const DNASeq& seq, const BString_Array models[3], double bias, Coding_Scorer& cs);

// The seven scores of positions from .. to - 1, written at out[k][i - from]:
// each the same number, bit for bit, as Compute_Coding_Scores gives it.
void Score_Coding_Range(const Coding_Scorer& cs, int from, int to, float* const out[7]);

// The model entry (ln(entry / 65535) being the score) of each of the six
// frame scores of positions from .. to - 1, written at out[k][i - from]; 0
// at an ambiguous position, which scores ln 0.25 in every frame instead.
void Score_Entry_Range(const Coding_Scorer& cs, int from, int to, uint16_t* const out[6]);

// The six frame scores of a whole sequence held as model entries, 2 bytes a
// score instead of 4; with the scorer (for the non-coding scores and the
// ambiguous positions) they give every coding score, bit for bit.
struct Coding_Entries {
  Coding_Scorer Scorer;
  Large_Vector<uint16_t> E[6];  // n entries each
};
void Compute_Coding_Entries(const DNASeq& seq, const BString_Array models[3], double bias, Coding_Entries& entries);
// The seven scores of positions from .. to - 1 (to <= n) at out[k][i - from],
// the numbers Score_Coding_Range gives.
void Entry_Scores_Range(const Coding_Entries& entries, int from, int to, float* const out[7]);

// Fills entries 0 .. n - 1 of the seven arrays; with threads > 1 the two
// strands are scored side by side (the same numbers either way).
void Compute_Coding_Scores(const DNASeq& seq, const BString_Array models[3], CodingScores& scores, double bias,
                           int threads = 1);

// Sliding sums of the seven arrays: Window_Sums_Start, then Window_Sums_Advance
// for s = 0, 1, ..., n - 1 in turn; after each advance Sum covers positions
// s - h + 1 .. s + h clipped to the sequence (h = window / 2).
struct WindowSums {
  int h = 0;
  int n = 0;
  double Sum[7] = {0, 0, 0, 0, 0, 0, 0};
  double Finite[7] = {0, 0, 0, 0, 0, 0, 0};  // sum of the finite values in the window
  int Impossible[7] = {0, 0, 0, 0, 0, 0, 0};  // positions in the window scored -inf
};
void Window_Sums_Start(WindowSums& w, const CodingScores& scores, int n, int window);
void Window_Sums_Advance(WindowSums& w, const CodingScores& scores, int s);

void Normalize_Scores(double v[7], int mode);
