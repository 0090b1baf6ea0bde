// The transition rules of the parse model, held once as a table and compiled
// into one rule set per combination of codon phases and stop-codon classes, so
// that the optimal parse (log scores, maximum) and the forward-backward pass
// (probabilities, sum) read exactly the same rows.
#pragma once
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <array>
#include <cstdlib>
#include <memory>

#include "common/Fatal.h"
#include "common/LargeArrays.h"
#include "parse/Parse.h"

// What a row costs or earns. Each algorithm turns the kind into its own weight
// at every step (see Viterbi.cpp and ForwardBackward.cpp).
enum Row_Weight : uint8_t {
  Weight_Go_On,           // the gene (or both genes) goes on
  Weight_Forward_Start,   // BF(i)
  Weight_Reverse_Start,   // BR(i)
  Weight_Gene_Penalty,    // -G; a forward gene ends at its stop codon
  Weight_Insertion,       // F; one extra base between two codons
  Weight_Deletion,        // F; one base missing
  Weight_Stay_Intergenic, // intergenic DNA goes on
  Weight_Reverse_End,     // -G; a reverse gene begins at its stop codon (its 3' end)
  Row_Weight_Count
};

// Which codon phase and stop-codon probability a row looks at: the forward
// phase phi(i) = i mod 3 with SF(i), or the reverse phase rho(i) = (n - i) mod 3
// with SR(i).
enum Row_Strand : uint8_t { Strand_None, Strand_Forward, Strand_Reverse };

// How the row's frame is compared with that phase.
enum Row_Phase : uint8_t { Phase_Any, Phase_Is, Phase_Not };

// How the stop probability acts. Stop_Needed: the row is possible only when the
// phase test holds and the stop probability is not 0. Stop_Blocks: the row is
// impossible when the phase test holds and the stop is certain (probability 1);
// otherwise possible. Stop_Ignored: possible whenever the phase test holds.
enum Row_Stop : uint8_t { Stop_Ignored, Stop_Needed, Stop_Blocks };

// One row of a candidate list. The source state is Source, or Source - phase
// when Minus_Phase is set (the other frame of an overlap). Insertion rows read
// the previous column in the optimal parse; every other row reads the same column.
struct Transition_Rule {
  uint8_t Target;
  uint8_t Row;  // 1-based place in the target's list: the order of comparison
  uint8_t Source;
  bool Minus_Phase;
  uint8_t Strand;
  uint8_t Frame;
  uint8_t Phase;
  uint8_t Stop;
  uint8_t Weight;
};

enum { Rule_Count = 61 };
// Abbreviations for the table only.
namespace transition_table {
enum : uint8_t { Fwd = Strand_Forward, Rev = Strand_Reverse, Nil = Strand_None };
enum : uint8_t { Any = Phase_Any, Is = Phase_Is, Not = Phase_Not };
enum : uint8_t { Ignored = Stop_Ignored, Needed = Stop_Needed, Blocks = Stop_Blocks };
enum : uint8_t {
  Go_On = Weight_Go_On,
  BF_Start = Weight_Forward_Start,
  BR_Start = Weight_Reverse_Start,
  Penalty = Weight_Gene_Penalty,
  Ins = Weight_Insertion,
  Del = Weight_Deletion,
  Stay = Weight_Stay_Intergenic,
  Rev_End = Weight_Reverse_End
};
constexpr bool Phase_Minus = true, Fixed = false;

// The candidate lists, state by state, rows in the order they are compared.
// Frame is f, r or k of the state; Phase/Stop apply to phi and SF (Fwd) or
// rho and SR (Rev).
inline constexpr Transition_Rule Transition_Rules[Rule_Count] = {
    // target row source            strand frame phase stop     weight
    // forward gene f: goes on; starts; insertion from f-1; deletion from f+1; overlap partner stops
    {0, 1, 0, Fixed, Fwd, 0, Is, Blocks, Go_On},
    {0, 2, 12, Fixed, Fwd, 0, Is, Ignored, BF_Start},
    {0, 3, 2, Fixed, Nil, 0, Any, Ignored, Ins},
    {0, 4, 1, Fixed, Nil, 0, Any, Ignored, Del},
    {0, 5, 9, Phase_Minus, Fwd, 0, Not, Needed, Penalty},  // from 9 - 0 - phi

    {1, 1, 1, Fixed, Fwd, 1, Is, Blocks, Go_On},
    {1, 2, 12, Fixed, Fwd, 1, Is, Ignored, BF_Start},
    {1, 3, 0, Fixed, Nil, 0, Any, Ignored, Ins},
    {1, 4, 2, Fixed, Nil, 0, Any, Ignored, Del},
    {1, 5, 8, Phase_Minus, Fwd, 1, Not, Needed, Penalty},  // from 9 - 1 - phi

    {2, 1, 2, Fixed, Fwd, 2, Is, Blocks, Go_On},
    {2, 2, 12, Fixed, Fwd, 2, Is, Ignored, BF_Start},
    {2, 3, 1, Fixed, Nil, 0, Any, Ignored, Ins},
    {2, 4, 0, Fixed, Nil, 0, Any, Ignored, Del},
    {2, 5, 7, Phase_Minus, Fwd, 2, Not, Needed, Penalty},  // from 9 - 2 - phi

    // reverse gene 3 + r: goes on; entered at its stop; insertion from r+1; deletion from r+2;
    // overlap partner reaches its start
    {3, 1, 3, Fixed, Rev, 0, Is, Blocks, Go_On},
    {3, 2, 12, Fixed, Rev, 0, Is, Needed, Rev_End},
    {3, 3, 4, Fixed, Nil, 0, Any, Ignored, Ins},
    {3, 4, 5, Fixed, Nil, 0, Any, Ignored, Del},
    {3, 5, 12, Phase_Minus, Rev, 0, Not, Ignored, BR_Start},  // from 12 - 0 - rho

    {4, 1, 4, Fixed, Rev, 1, Is, Blocks, Go_On},
    {4, 2, 12, Fixed, Rev, 1, Is, Needed, Rev_End},
    {4, 3, 5, Fixed, Nil, 0, Any, Ignored, Ins},
    {4, 4, 3, Fixed, Nil, 0, Any, Ignored, Del},
    {4, 5, 11, Phase_Minus, Rev, 1, Not, Ignored, BR_Start},  // from 12 - 1 - rho

    {5, 1, 5, Fixed, Rev, 2, Is, Blocks, Go_On},
    {5, 2, 12, Fixed, Rev, 2, Is, Needed, Rev_End},
    {5, 3, 3, Fixed, Nil, 0, Any, Ignored, Ins},
    {5, 4, 4, Fixed, Nil, 0, Any, Ignored, Del},
    {5, 5, 10, Phase_Minus, Rev, 2, Not, Ignored, BR_Start},  // from 12 - 2 - rho

    // forward overlap 6 + k (frames other than k): both go on; second gene starts in frame phi;
    // insertion from 6 + (k+2) mod 3; deletion from 6 + (k+1) mod 3
    {6, 1, 6, Fixed, Fwd, 0, Not, Blocks, Go_On},
    {6, 2, 3, Phase_Minus, Fwd, 0, Not, Ignored, BF_Start},  // from 3 - 0 - phi
    {6, 3, 8, Fixed, Nil, 0, Any, Ignored, Ins},
    {6, 4, 7, Fixed, Nil, 0, Any, Ignored, Del},

    {7, 1, 7, Fixed, Fwd, 1, Not, Blocks, Go_On},
    {7, 2, 2, Phase_Minus, Fwd, 1, Not, Ignored, BF_Start},  // from 3 - 1 - phi
    {7, 3, 6, Fixed, Nil, 0, Any, Ignored, Ins},
    {7, 4, 8, Fixed, Nil, 0, Any, Ignored, Del},

    {8, 1, 8, Fixed, Fwd, 2, Not, Blocks, Go_On},
    {8, 2, 1, Phase_Minus, Fwd, 2, Not, Ignored, BF_Start},  // from 3 - 2 - phi
    {8, 3, 7, Fixed, Nil, 0, Any, Ignored, Ins},
    {8, 4, 6, Fixed, Nil, 0, Any, Ignored, Del},

    // reverse overlap 9 + k: both go on; second gene entered at its stop in frame rho;
    // insertion from 9 + (k+1) mod 3; deletion from 9 + (k+2) mod 3
    {9, 1, 9, Fixed, Rev, 0, Not, Blocks, Go_On},
    {9, 2, 6, Phase_Minus, Rev, 0, Not, Needed, Rev_End},  // from 6 - 0 - rho
    {9, 3, 10, Fixed, Nil, 0, Any, Ignored, Ins},
    {9, 4, 11, Fixed, Nil, 0, Any, Ignored, Del},

    {10, 1, 10, Fixed, Rev, 1, Not, Blocks, Go_On},
    {10, 2, 5, Phase_Minus, Rev, 1, Not, Needed, Rev_End},  // from 6 - 1 - rho
    {10, 3, 11, Fixed, Nil, 0, Any, Ignored, Ins},
    {10, 4, 9, Fixed, Nil, 0, Any, Ignored, Del},

    {11, 1, 11, Fixed, Rev, 2, Not, Blocks, Go_On},
    {11, 2, 4, Phase_Minus, Rev, 2, Not, Needed, Rev_End},  // from 6 - 2 - rho
    {11, 3, 9, Fixed, Nil, 0, Any, Ignored, Ins},
    {11, 4, 10, Fixed, Nil, 0, Any, Ignored, Del},

    // intergenic: forward gene f stops (f = 0, 1, 2); reverse gene r reaches its start
    // (r = 0, 1, 2); stays intergenic last, so ending a gene wins a tie
    {12, 1, 0, Fixed, Fwd, 0, Is, Needed, Penalty},
    {12, 2, 1, Fixed, Fwd, 1, Is, Needed, Penalty},
    {12, 3, 2, Fixed, Fwd, 2, Is, Needed, Penalty},
    {12, 4, 3, Fixed, Rev, 0, Is, Ignored, BR_Start},
    {12, 5, 4, Fixed, Rev, 1, Is, Ignored, BR_Start},
    {12, 6, 5, Fixed, Rev, 2, Is, Ignored, BR_Start},
    {12, 7, 12, Fixed, Nil, 0, Any, Ignored, Stay},
};

inline constexpr uint8_t Rule_Start[State_Count + 1] = {0, 5, 10, 15, 20, 25, 30, 34, 38, 42, 46, 50, 54, 61};
}  // namespace transition_table

// The table is known at compile time, so that the steps built from it can be unrolled.
using transition_table::Rule_Start;
using transition_table::Transition_Rules;
// Rows of state s: Rule_Start[s] .. Rule_Start[s + 1] - 1.

// Index of row `row` (1-based) of state s in Transition_Rules.
inline int Rule_Index(int state, int row) { return Rule_Start[state] + row - 1; }

// Back-pointer code of a possible row: its source state plus the frameshift flag.
inline int Rule_Flag(const Transition_Rule& r)
{
  return r.Weight == Weight_Insertion ? Insertion_Flag : r.Weight == Weight_Deletion ? Deletion_Flag : 0;
}

// A row that is possible at a step, with its source resolved.
struct Compiled_Row {
  uint8_t Source;        // 0..12
  uint8_t Parse_Source;  // Source, plus 13 when the optimal parse reads the previous column
  uint8_t Weight;        // Row_Weight
  uint8_t Code;          // back-pointer code
  uint8_t Rule;          // index into Transition_Rules
};

struct Compiled_State {
  uint8_t Target;
  uint8_t First_Code;  // code of the first listed row: kept when no row is possible or better
  uint8_t First_Live;  // the first listed row is possible, and is Row[Begin]
  uint8_t Begin, End;  // possible rows Row[Begin .. End) in listed order
};

// The possible rows of one step. States come in the order of the parse pass:
// forward genes, forward overlaps, reverse genes, reverse overlaps, intergenic.
struct Step_Rules {
  Compiled_State State[State_Count];
  Compiled_Row Row[Rule_Count];
};

// Stop-codon probability as the rules see it: 0 none, 1 possible, 2 certain.
inline int Stop_Class(double p) { return p == 0 ? 0 : p == 1 ? 2 : 1; }

// Rule sets for every phi, rho, SF class and SR class.
enum { Rule_Set_Count = 81 };
inline int Rule_Set_Index(int phi, int rho, int sf_class, int sr_class)
{
  return ((phi * 3 + rho) * 3 + sf_class) * 3 + sr_class;
}
void Compile_Step_Rules(Step_Rules sets[Rule_Set_Count]);

// Begin and end weight of every state, log form: half the log prior of the
// state; overlap states are impossible at the ends in the simple start mode.
void Begin_End_Weights(const RunParameters& par, double weight[State_Count]);

// Emission scores (natural log) of the 13 states at position i; all 0 at the
// virtual position n.
inline void Emission_Scores(const CodingScores& scores, int i, int n, double overlap_factor,
                            double e[State_Count])
{
  if (i >= n) {
    for (int s = 0; s < State_Count; s++) e[s] = 0;
    return;
  }
  double c[7];
  for (int k = 0; k < 7; k++) c[k] = scores.C[k][i];
  for (int k = 0; k < 6; k++) e[k] = c[k];
  for (int k = 0; k < 3; k++) {
    e[6 + k] = Overlap_Mix(c[(k + 1) % 3], c[(k + 2) % 3], overlap_factor);
    e[9 + k] = Overlap_Mix(c[3 + (k + 1) % 3], c[3 + (k + 2) % 3], overlap_factor);
  }
  e[12] = c[6];
}

// The rule set that applies at step i: phases and stop classes of SF(i) and SR(i).
inline int Step_Rule_Set(const DNASeq& seq, int i, int n, bool tga_is_sense)
{
  int sf = Stop_Class(seq.Stop_Probability(i, +1, tga_is_sense));
  int sr = Stop_Class(seq.Stop_Probability(i - 1, -1, tga_is_sense));
  return Rule_Set_Index(i % 3, (n - i) % 3, sf, sr);
}

// One step i of the optimal parse: from column i (and column i - 1 for the
// insertion rows) and the step's row weights (log form) and emission scores,
// the 13 scores of column i + 1 and the back-pointer code of every state.
void Parse_Step(const Step_Rules& set, const double weight[Row_Weight_Count], const double emission[State_Count],
                const float* column, const float* previous, float* next, unsigned char* codes);

// Parse_Step for one rule set, unrolled (the sets indexed by Rule_Set_Index).
// Instead of back-pointer codes it gives for every state the 0-based place in
// its candidate list of the row kept (0 when no row is possible or better);
// Row_Code turns a place into the code Parse_Step would give.
typedef void (*Fixed_Parse_Step)(const double weight[Row_Weight_Count], const double emission[State_Count],
                                 const float* column, const float* previous, float* next, unsigned char* rows);
extern const std::array<Fixed_Parse_Step, Rule_Set_Count> Fixed_Parse_Steps;
int Row_Code(int state, int row, int phi, int rho);

// The forward-backward steps of one rule set, unrolled, in probability form:
// Backward gives the unscaled column i from column i + 1; Posteriors the 61
// row weights of the step (0 for impossible rows) and returns their sum;
// Forward_Rows the same row weights, without their sum, and the unscaled
// column i + 1 from column i. Every sum is formed in the order of the
// compiled rows, states in pass order and rows in listed order
// (Pass_Row_Order); adding the 0 of an impossible row changes no sum.
struct Fixed_Sum_Steps {
  void (*Backward)(const double weight[Row_Weight_Count], const double emission[State_Count], const float* b_next,
                   double raw[State_Count]);
  double (*Posteriors)(const double weight[Row_Weight_Count], const double emission[State_Count], const float* a,
                       const float* b, double xi[Rule_Count]);
  void (*Forward_Rows)(const double weight[Row_Weight_Count], const double emission[State_Count], const float* a,
                       const float* b, double xi[Rule_Count], double raw[State_Count]);
};
// Indices into Transition_Rules, states in pass order and rows in listed order.
extern const std::array<uint8_t, Rule_Count> Pass_Row_Order;
extern const std::array<Fixed_Sum_Steps, Rule_Set_Count> Fixed_Sum_Step_Sets;

// Stop class of SF(i) by the codes at i, i + 1, i + 2 (forward, index
// c1 << 8 | c2 << 4 | c3) and of SR(i) by the codes at i - 1, i - 2, i - 3
// (reverse), 15 standing for a position outside the sequence.
void Stop_Class_Tables(bool tga_is_sense, uint8_t forward[4096], uint8_t reverse[4096]);

// log(x) for a weight that may be 0 (or, by a fault upstream, negative): -inf, never NaN.
inline double Log_Weight(double x) { return x > 0 ? std::log(x) : -INFINITY; }

// An uninitialised array of `count` elements; exhausted memory ends the run.
// Large tables ask for huge pages: they are written once from end to end, and
// touching them 4 kB at a time costs more than filling them.
template <class T>
using Table = std::unique_ptr<T[], FreeDeleter>;

template <class T>
Table<T> Allocate_Table(size_t count)
{
  const size_t huge = (size_t)2 << 20;
  size_t bytes = count * sizeof(T);
  void* p;
  if (bytes >= 2 * huge) {
    bytes = (bytes + huge - 1) / huge * huge;
    p = aligned_alloc(huge, bytes);
    if (p) madvise(p, bytes, MADV_HUGEPAGE);
  } else {
    p = malloc(bytes ? bytes : 1);
  }
  if (!p) Out_Of_Memory("malloc");
  return Table<T>(static_cast<T*>(p));
}
