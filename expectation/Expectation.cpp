// The expectation values of a step and the line of the expectation table.
#include "expectation/Expectation.h"

#include <cstdio>

enum {
  Column_Intergenic = 6,
  Column_Insertion,
  Column_Deletion,
  Column_Forward_Start,
  Column_Reverse_Start,
  Column_Forward_Stop,
  Column_Reverse_Stop
};

// The columns that each row counts in: a gene that goes on counts in every
// frame its state reads (two for an overlap); a signal row counts in the
// value of its signal. Held as a flat list of (row, column) pairs.
struct Row_Columns {
  int Count = 0;
  uint8_t Row[2 * Rule_Count], Column[2 * Rule_Count];
  void Add(int row, int column) { Row[Count] = row, Column[Count++] = column; }
};

static Row_Columns Make_Row_Columns()
{
  Row_Columns m;
  for (int q = 0; q < Rule_Count; q++) {
    const Transition_Rule& r = Transition_Rules[q];
    switch (r.Weight) {
      case Weight_Go_On:
        for (int frame = -3; frame <= 3; frame++)
          if (frame != 0 && Is_In_Frame(r.Target, frame)) m.Add(q, Frame_To_Index(frame));
        break;
      case Weight_Stay_Intergenic: m.Add(q, Column_Intergenic); break;
      case Weight_Insertion: m.Add(q, Column_Insertion); break;
      case Weight_Deletion: m.Add(q, Column_Deletion); break;
      case Weight_Forward_Start: m.Add(q, Column_Forward_Start); break;
      case Weight_Reverse_Start: m.Add(q, Column_Reverse_Start); break;
      case Weight_Gene_Penalty:
        m.Add(q, r.Strand == Strand_Forward ? Column_Forward_Stop : Column_Reverse_Stop);
        break;
    }
  }
  return m;
}

ExpectationRecord Summarise_Step(const StepPosteriors& posteriors)
{
  static const Row_Columns columns = Make_Row_Columns();
  ExpectationRecord record;
  for (double& v : record.Value) v = 0;
  for (int k = 0; k < columns.Count; k++) record.Value[columns.Column[k]] += posteriors.Row[columns.Row[k]];
  return record;
}

void Print_Expectation_Line(int i, unsigned char path_entry, const ExpectationRecord& record)
{
  printf("%6d ", i + 1);
  Print_State_Label(path_entry);
  for (double v : record.Value) printf(" %.2f", v);
  putchar('\n');
}
