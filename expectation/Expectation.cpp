// The expectation values of a step and the line of the expectation table.
#include "expectation/Expectation.h"

#include <cstdio>
#include <utility>

enum {
  Column_Intergenic = 6,
  Column_Insertion,
  Column_Deletion,
  Column_Forward_Start,
  Column_Reverse_Start,
  Column_Forward_Stop,
  Column_Reverse_Stop
};

// The rows that each column sums: a gene that goes on counts in every frame
// its state reads (two for an overlap); a signal row counts in the value of
// its signal. Each column keeps its rows in table order, so that its sum is
// formed in the order of the rows.
struct Column_Rows {
  enum { Most = 12 };
  int Count[13] = {0};
  uint8_t Row[13][Most] = {};
  constexpr void Add(int column, int row) { Row[column][Count[column]++] = row; }
};

static constexpr Column_Rows Make_Column_Rows()
{
  Column_Rows m;
  for (int q = 0; q < Rule_Count; q++) {
    const Transition_Rule& r = Transition_Rules[q];
    switch (r.Weight) {
      case Weight_Go_On:
        for (int frame = -3; frame <= 3; frame++)
          if (frame != 0 && Is_In_Frame(r.Target, frame)) m.Add(Frame_To_Index(frame), q);
        break;
      case Weight_Stay_Intergenic: m.Add(Column_Intergenic, q); break;
      case Weight_Insertion: m.Add(Column_Insertion, q); break;
      case Weight_Deletion: m.Add(Column_Deletion, q); break;
      case Weight_Forward_Start: m.Add(Column_Forward_Start, q); break;
      case Weight_Reverse_Start: m.Add(Column_Reverse_Start, q); break;
      case Weight_Gene_Penalty:
      case Weight_Reverse_End:
        m.Add(r.Strand == Strand_Forward ? Column_Forward_Stop : Column_Reverse_Stop, q);
        break;
    }
  }
  return m;
}

static constexpr Column_Rows Rows_Of_Column = Make_Column_Rows();

// The sum of one column, written out: its rows are known at compile time.
// Each row value is multiplied by the scale as it is read.
template <int C, int... K>
static inline double Column_Sum(std::integer_sequence<int, K...>, const double* row, double scale)
{
  double sum = 0;
  ((sum += row[Rows_Of_Column.Row[C][K]] * scale), ...);
  return sum;
}

template <int... C>
static inline void Column_Sums(std::integer_sequence<int, C...>, const double* row, double scale, double* value)
{
  ((value[C] = Column_Sum<C>(std::make_integer_sequence<int, Rows_Of_Column.Count[C]>(), row, scale)), ...);
}

ExpectationRecord Summarise_Step(const StepPosteriors& posteriors)
{
  ExpectationRecord record;
  Column_Sums(std::make_integer_sequence<int, 13>(), posteriors.Row, 1.0, record.Value);
  return record;
}

ExpectationRecord Summarise_Unscaled_Step(const StepPosteriors& weights, double sum)
{
  // One reciprocal for the 61 rows, as Compute_Step_Posteriors scales them.
  const double scale = sum > 0 ? 1 / sum : 1.0;
  ExpectationRecord record;
  Column_Sums(std::make_integer_sequence<int, 13>(), weights.Row, scale, record.Value);
  return record;
}

void Print_Expectation_Line(int i, unsigned char path_entry, const ExpectationRecord& record)
{
  printf("%6d ", i + 1);
  Print_State_Label(path_entry);
  for (double v : record.Value) printf(" %.2f", v);
  putchar('\n');
}
