// The thirteen-state parse: a gene in one of six frames, two same-strand genes
// overlapping, or intergenic DNA; genes may change frame at a cost.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/Fatal.h"
#include "common/RunParameters.h"
#include "model/CodingScores.h"
#include "sequence/DNASeq.h"

// Frameshift scores that vary along the sequence, in place of the run's one
// frameshift score: the log score of an extra base (Insertion) and of a
// missing base (Deletion) at step i, n + 1 entries each, -inf where no shift
// may lie. End_Block (n + 1 entries, or null) forbids gene ends at step i:
// bit End_Block_Forward a forward gene's stop codon, End_Block_Reverse a
// reverse gene's. Without these scores every step takes the run's constant.
struct Shift_Scores {
  const float* Insertion = nullptr;
  const float* Deletion = nullptr;
  const uint8_t* End_Block = nullptr;
};
enum { End_Block_Forward = 1, End_Block_Reverse = 2 };

// Optimal parse: returns the StatePath (n + 1 bytes: state in the low 4 bits,
// 0x80 insertion flag, 0x40 deletion flag) and its total score in *total.
std::vector<unsigned char> Find_Optimal_Parse(const DNASeq& seq, const CodingScores& scores, const float* BF,
                                              const float* BR, const RunParameters& par, double* total,
                                              const Shift_Scores* shifts = nullptr);
// The inputs of the parse made a block at a time as the pass reaches them,
// instead of read from whole-sequence arrays: Fill writes positions from ..
// to - 1 (to <= n + 1, at most Parse_Input_Block of them) of BF and BR, and
// for positions below n the seven coding scores, at [p - from]. Blocks this
// long keep the scoring of a block and its parse apart long enough for each
// to run with its own tables in cache (9 MB of inputs in all).
const int Parse_Input_Block = 262144;
struct Parse_Input_Blocks {
  void (*Fill)(const void* context, int from, int to, float* const coding[7], float* bf, float* br) = nullptr;
  const void* Context = nullptr;
};
// The same parse, bit for bit, as from arrays holding what Fill writes.
std::vector<unsigned char> Find_Optimal_Parse(const DNASeq& seq, const Parse_Input_Blocks& source,
                                              const RunParameters& par, double* total,
                                              const Shift_Scores* shifts = nullptr);

// ParseState: 0..2 forward genes (+1 +2 +3), 3..5 reverse genes (-1 -2 -3),
// 6..8 forward overlaps (+2+3, +1+3, +1+2), 9..11 reverse overlaps (-2-3, -1-3,
// -1-2), 12 intergenic. Every function below looks at the low 4 bits only.
enum { State_Count = 13, State_Intergenic = 12 };
enum { Insertion_Flag = 0x80, Deletion_Flag = 0x40 };

void Print_State_Label(int state);
const char* State_Label(int state);  // six characters; "" for 13..15
// Does the state read frame -3 .. +3 (0 for intergenic)? Bit f + 3 of its entry.
inline constexpr uint8_t Frames_Of_State[16] = {
    1 << 4, 1 << 5, 1 << 6,                             // +1, +2, +3
    1 << 2, 1 << 1, 1 << 0,                             // -1, -2, -3
    1 << 5 | 1 << 6, 1 << 4 | 1 << 6, 1 << 4 | 1 << 5,  // forward overlaps
    1 << 1 | 1 << 0, 1 << 2 | 1 << 0, 1 << 2 | 1 << 1,  // reverse overlaps
    1 << 3, 0, 0, 0};
constexpr bool Is_In_Frame(int state, int frame)
{
  if (frame < -3 || frame > 3) return false;
  return Frames_Of_State[state & 0x0F] >> (frame + 3) & 1;
}
constexpr int Frame_To_Index(int frame)
{
  ZK_CHECK(frame >= -3 && frame <= 3, "ParseModel", "Frame_To_Index");
  return frame > 0 ? frame - 1 : frame < 0 ? 2 - frame : 6;
}
int Index_To_Frame(int index);

// Score of a position read by two overlapping genes: (1 - O) * lower + O * higher.
inline double Overlap_Mix(double a, double b, double overlap_factor)
{
  double lower = a < b ? a : b, higher = a < b ? b : a;
  if (overlap_factor == 0) return lower;
  if (overlap_factor == 1) return higher;
  // An overlap with a frame that cannot code cannot code either (and -inf
  // times a weight must not meet +inf).
  if (lower == -INFINITY) return -INFINITY;
  return (1 - overlap_factor) * lower + overlap_factor * higher;
}
