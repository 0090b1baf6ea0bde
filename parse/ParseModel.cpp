// States of the parse model and its transition table.
#include "parse/ParseModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "common/Fatal.h"

static const char* const State_Labels[16] = {" 1  0 ", " 2  0 ", " 3  0 ", "-1  0 ", "-2  0 ", "-3  0 ",
                                             " 2  3 ", " 1  3 ", " 1  2 ", "-2 -3 ", "-1 -3 ", "-1 -2 ",
                                             " 0  0 ", "",       "",       ""};

const char* State_Label(int state) { return State_Labels[state & 0x0F]; }

void Print_State_Label(int state) { fputs(State_Label(state), stdout); }

int Index_To_Frame(int index) { return index - 3; }

void Begin_End_Weights(const RunParameters& par, double weight[State_Count])
{
  auto half_log = [](double p) { return p > 0 ? 0.5 * std::log(p) : -INFINITY; };
  for (int s = 0; s < 6; s++) weight[s] = half_log((double)par.Prior_Coding / 6);
  for (int s = 6; s < 12; s++) weight[s] = par.Simple_Starts ? -INFINITY : half_log((double)par.Prior_Overlap / 6);
  weight[State_Intergenic] = half_log(par.Prior_Intergenic);
}

// Is the row possible at a step with these phases and stop classes?
static bool Rule_Is_Possible(const Transition_Rule& r, int phi, int rho, int sf_class, int sr_class)
{
  int phase = r.Strand == Strand_Reverse ? rho : phi;
  int stop = r.Strand == Strand_Reverse ? sr_class : sf_class;
  bool phase_holds = r.Phase == Phase_Any || (r.Phase == Phase_Is) == (phase == r.Frame);
  switch (r.Stop) {
    case Stop_Needed: return phase_holds && stop != 0;
    case Stop_Blocks: return !(phase_holds && stop == 2);
    default: return phase_holds;
  }
}

static constexpr uint8_t Pass_Order[State_Count] = {0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 10, 11, 12};

static void Compile_Rule_Set(Step_Rules& set, int phi, int rho, int sf_class, int sr_class)
{
  int n_rows = 0;
  for (int k = 0; k < State_Count; k++) {
    int s = Pass_Order[k];
    Compiled_State& st = set.State[k];
    st.Target = s;
    st.Begin = n_rows;
    const Transition_Rule& first = Transition_Rules[Rule_Start[s]];
    ZK_CHECK(!first.Minus_Phase, "ParseModel", "Compile_Step_Rules");
    st.First_Code = first.Source | Rule_Flag(first);
    st.First_Live = Rule_Is_Possible(first, phi, rho, sf_class, sr_class);
    for (int q = Rule_Start[s]; q < Rule_Start[s + 1]; q++) {
      const Transition_Rule& r = Transition_Rules[q];
      ZK_CHECK(r.Target == s && r.Row == q - Rule_Start[s] + 1, "ParseModel", "Compile_Step_Rules");
      if (!Rule_Is_Possible(r, phi, rho, sf_class, sr_class)) continue;
      int phase = r.Strand == Strand_Reverse ? rho : phi;
      int source = r.Minus_Phase ? r.Source - phase : r.Source;
      ZK_CHECK(source >= 0 && source < State_Count, "ParseModel", "Compile_Step_Rules");
      Compiled_Row& row = set.Row[n_rows++];
      row.Source = source;
      row.Parse_Source = source + (r.Weight == Weight_Insertion ? State_Count : 0);
      row.Weight = r.Weight;
      row.Code = source | Rule_Flag(r);
      row.Rule = q;
    }
    st.End = n_rows;
  }
}

void Compile_Step_Rules(Step_Rules sets[Rule_Set_Count])
{
  for (int phi = 0; phi < 3; phi++)
    for (int rho = 0; rho < 3; rho++)
      for (int sf = 0; sf < 3; sf++)
        for (int sr = 0; sr < 3; sr++) Compile_Rule_Set(sets[Rule_Set_Index(phi, rho, sf, sr)], phi, rho, sf, sr);
}

// The same rows unrolled: one function per rule set, in which every row of
// every candidate list is known at compile time, so that a step is straight
// code with no lookups of sources, kinds or possibility. It keeps the
// comparison of Parse_Step: the first row sets the maximum in single
// precision, a later row replaces it only when strictly greater in double.

namespace {

constexpr bool Possible_Row(const Transition_Rule& r, int phi, int rho, int sf_class, int sr_class)
{
  int phase = r.Strand == Strand_Reverse ? rho : phi;
  int stop = r.Strand == Strand_Reverse ? sr_class : sf_class;
  bool phase_holds = r.Phase == Phase_Any || (r.Phase == Phase_Is) == (phase == r.Frame);
  return r.Stop == Stop_Needed ? phase_holds && stop != 0
         : r.Stop == Stop_Blocks ? !(phase_holds && stop == 2)
                                 : phase_holds;
}

struct Fixed_Row {
  bool Live;
  uint8_t Parse_Source;  // into column i (0..12), then column i - 1 (13..25)
  uint8_t Weight;
};

struct Fixed_Set {
  Fixed_Row Row[Rule_Count];
};

constexpr Fixed_Set Make_Fixed_Set(int index)
{
  const int sr_class = index % 3, sf_class = index / 3 % 3, rho = index / 9 % 3, phi = index / 27;
  Fixed_Set set{};
  for (int q = 0; q < Rule_Count; q++) {
    const Transition_Rule& r = Transition_Rules[q];
    int phase = r.Strand == Strand_Reverse ? rho : phi;
    int source = r.Minus_Phase ? r.Source - phase : r.Source;
    set.Row[q].Live = Possible_Row(r, phi, rho, sf_class, sr_class);
    set.Row[q].Parse_Source = source + (r.Weight == Weight_Insertion ? State_Count : 0);
    set.Row[q].Weight = r.Weight;
  }
  return set;
}

template <int Set>
constexpr Fixed_Set Fixed = Make_Fixed_Set(Set);

template <int Set, int Q>
__attribute__((always_inline)) inline void Try_Row(const double* source, const double* weight, float& best, unsigned char& kept, unsigned char place)
{
  constexpr Fixed_Row row = Fixed<Set>.Row[Q];
  if constexpr (row.Live) {
    double score = source[row.Parse_Source] + weight[row.Weight];
    bool better = score > best;
    best = better ? (float)score : best;
    kept = better ? place : kept;
  }
}

template <int Set, int S, int... K>
__attribute__((always_inline)) inline void Fixed_State(std::integer_sequence<int, K...>, const double* source, const double* weight,
                        const double* emission, float* next, unsigned char* rows)
{
  constexpr int first = Rule_Start[S];
  constexpr Fixed_Row head = Fixed<Set>.Row[first];
  float best = -INFINITY;
  unsigned char kept = 0;
  if constexpr (head.Live) best = (float)(source[head.Parse_Source] + weight[head.Weight]);
  (Try_Row<Set, first + 1 + K>(source, weight, best, kept, K + 1), ...);
  next[S] = (float)(emission[S] + best);
  rows[S] = kept;
}

template <int Set, int... S>
void Fixed_Step(std::integer_sequence<int, S...>, const double weight[Row_Weight_Count],
                const double emission[State_Count], const float* column, const float* previous, float* next,
                unsigned char* rows)
{
  double source[2 * State_Count];
  for (int s = 0; s < State_Count; s++) {
    source[s] = column[s];
    source[State_Count + s] = previous[s];
  }
  (Fixed_State<Set, S>(std::make_integer_sequence<int, Rule_Start[S + 1] - Rule_Start[S] - 1>(), source, weight,
                       emission, next, rows),
   ...);
}

template <int Set>
void Fixed_Step_Of(const double weight[Row_Weight_Count], const double emission[State_Count], const float* column,
                   const float* previous, float* next, unsigned char* rows)
{
  Fixed_Step<Set>(std::make_integer_sequence<int, State_Count>(), weight, emission, column, previous, next, rows);
}

template <int... Set>
constexpr std::array<Fixed_Parse_Step, Rule_Set_Count> Fixed_Step_Table(std::integer_sequence<int, Set...>)
{
  return {{&Fixed_Step_Of<Set>...}};
}

// The forward-backward steps unrolled the same way, each sum formed in the
// order of the table-driven pass: states in pass order, rows in listed order.

template <int Set, int S, int... K>
__attribute__((always_inline)) inline void Backward_State(std::integer_sequence<int, K...>, const double* weight,
                                                          const double* emission, const float* b_next, double* raw)
{
  constexpr int first = Rule_Start[S];
  const double reach = emission[S] * b_next[S];
  auto add = [&](auto q) {
    constexpr Fixed_Row row = Fixed<Set>.Row[decltype(q)::value];
    if constexpr (row.Live) raw[row.Parse_Source % State_Count] += weight[row.Weight] * reach;
  };
  (add(std::integral_constant<int, first + K>()), ...);
}

template <int Set, int... P>
void Backward_Of(std::integer_sequence<int, P...>, const double* weight, const double* emission,
                 const float* b_next, double* raw)
{
  for (int s = 0; s < State_Count; s++) raw[s] = 0;
  (Backward_State<Set, Pass_Order[P]>(
       std::make_integer_sequence<int, Rule_Start[Pass_Order[P] + 1] - Rule_Start[Pass_Order[P]]>(), weight,
       emission, b_next, raw),
   ...);
}

template <int Set, int S, int... K>
__attribute__((always_inline)) inline void Posterior_State(std::integer_sequence<int, K...>, const double* weight,
                                                           const double* emission, const float* a, const float* b,
                                                           double* xi, double& sum)
{
  constexpr int first = Rule_Start[S];
  auto add = [&](auto q) {
    constexpr int index = decltype(q)::value;
    constexpr Fixed_Row row = Fixed<Set>.Row[index];
    if constexpr (row.Live) {
      double x = (double)a[row.Parse_Source % State_Count] * weight[row.Weight] * emission[S] * b[S];
      xi[index] = x;
      sum += x;
    } else {
      xi[index] = 0;
    }
  };
  (add(std::integral_constant<int, first + K>()), ...);
}

template <int Set, int... P>
double Posteriors_Of(std::integer_sequence<int, P...>, const double* weight, const double* emission, const float* a,
                     const float* b, double* xi)
{
  double sum = 0;
  (Posterior_State<Set, Pass_Order[P]>(
       std::make_integer_sequence<int, Rule_Start[Pass_Order[P] + 1] - Rule_Start[Pass_Order[P]]>(), weight,
       emission, a, b, xi, sum),
   ...);
  return sum;
}

// The forward step and the row weights of one step together: both start
// from the product of a row's weight and its source's forward value, which is
// formed once. The sum of the row weights is left to the caller, which forms
// the sums of several steps side by side.
template <int Set, int S, int... K>
__attribute__((always_inline)) inline void Forward_Row_State(std::integer_sequence<int, K...>, const double* weight,
                                                             const double* emission, const float* a, const float* b,
                                                             double* xi, double* raw)
{
  constexpr int first = Rule_Start[S];
  double reach = 0;
  auto add = [&](auto q) {
    constexpr int index = decltype(q)::value;
    constexpr Fixed_Row row = Fixed<Set>.Row[index];
    if constexpr (row.Live) {
      const double from = (double)a[row.Parse_Source % State_Count] * weight[row.Weight];
      reach += from;
      xi[index] = from * emission[S] * b[S];
    } else {
      xi[index] = 0;
    }
  };
  (add(std::integral_constant<int, first + K>()), ...);
  raw[S] = emission[S] * reach;
}

template <int Set, int... P>
void Forward_Rows_Of(std::integer_sequence<int, P...>, const double* weight, const double* emission, const float* a,
                     const float* b, double* xi, double* raw)
{
  (Forward_Row_State<Set, Pass_Order[P]>(
       std::make_integer_sequence<int, Rule_Start[Pass_Order[P] + 1] - Rule_Start[Pass_Order[P]]>(), weight,
       emission, a, b, xi, raw),
   ...);
}

template <int Set>
Fixed_Sum_Steps Sum_Steps_Of()
{
  Fixed_Sum_Steps steps;
  steps.Backward = [](const double* w, const double* e, const float* b_next, double* raw) {
    Backward_Of<Set>(std::make_integer_sequence<int, State_Count>(), w, e, b_next, raw);
  };
  steps.Posteriors = [](const double* w, const double* e, const float* a, const float* b, double* xi) {
    return Posteriors_Of<Set>(std::make_integer_sequence<int, State_Count>(), w, e, a, b, xi);
  };
  steps.Forward_Rows = [](const double* w, const double* e, const float* a, const float* b, double* xi,
                          double* raw) {
    Forward_Rows_Of<Set>(std::make_integer_sequence<int, State_Count>(), w, e, a, b, xi, raw);
  };
  return steps;
}

template <int... Set>
std::array<Fixed_Sum_Steps, Rule_Set_Count> Sum_Step_Table(std::integer_sequence<int, Set...>)
{
  return {{Sum_Steps_Of<Set>()...}};
}

}  // namespace

const std::array<Fixed_Sum_Steps, Rule_Set_Count> Fixed_Sum_Step_Sets =
    Sum_Step_Table(std::make_integer_sequence<int, Rule_Set_Count>());

const std::array<Fixed_Parse_Step, Rule_Set_Count> Fixed_Parse_Steps =
    Fixed_Step_Table(std::make_integer_sequence<int, Rule_Set_Count>());

static constexpr std::array<uint8_t, Rule_Count> Make_Pass_Row_Order()
{
  std::array<uint8_t, Rule_Count> order{};
  int q = 0;
  for (int s : Pass_Order)
    for (int r = Rule_Start[s]; r < Rule_Start[s + 1]; r++) order[q++] = (uint8_t)r;
  return order;
}
const std::array<uint8_t, Rule_Count> Pass_Row_Order = Make_Pass_Row_Order();

int Row_Code(int state, int row, int phi, int rho)
{
  const Transition_Rule& r = Transition_Rules[Rule_Start[state] + row];
  int phase = r.Strand == Strand_Reverse ? rho : phi;
  int source = r.Minus_Phase ? r.Source - phase : r.Source;
  return source | Rule_Flag(r);
}

void Stop_Class_Tables(bool tga_is_sense, uint8_t forward[4096], uint8_t reverse[4096])
{
  for (int c1 = 0; c1 < 16; c1++)
    for (int c2 = 0; c2 < 16; c2++)
      for (int c3 = 0; c3 < 16; c3++) {
        const int k = c1 << 8 | c2 << 4 | c3;
        forward[k] = Stop_Class(DNASeq::Stop_Probability_Of(c1, c2, c3, tga_is_sense));
        const uint8_t* comp = Codes_Table.Complement;
        reverse[k] = Stop_Class(DNASeq::Stop_Probability_Of(comp[c1], comp[c2], comp[c3], tga_is_sense));
      }
}
