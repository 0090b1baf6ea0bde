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

// The one or two columns that each row counts in: a gene that goes on counts
// in every frame its state reads (two for an overlap); a signal row counts in
// the value of its signal.
struct Row_Columns {
  signed char Column[Rule_Count][2];
};

static Row_Columns Make_Row_Columns()
{
  Row_Columns m;
  for (int q = 0; q < Rule_Count; q++) {
    const Transition_Rule& r = Transition_Rules[q];
    signed char* c = m.Column[q];
    c[0] = c[1] = -1;
    switch (r.Weight) {
      case Weight_Go_On: {
        int k = 0;
        for (int frame = -3; frame <= 3; frame++)
          if (frame != 0 && Is_In_Frame(r.Target, frame)) c[k++] = Frame_To_Index(frame);
        break;
      }
      case Weight_Stay_Intergenic: c[0] = Column_Intergenic; break;
      case Weight_Insertion: c[0] = Column_Insertion; break;
      case Weight_Deletion: c[0] = Column_Deletion; break;
      case Weight_Forward_Start: c[0] = Column_Forward_Start; break;
      case Weight_Reverse_Start: c[0] = Column_Reverse_Start; break;
      case Weight_Gene_Penalty:
        c[0] = r.Strand == Strand_Forward ? Column_Forward_Stop : Column_Reverse_Stop;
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
  for (int q = 0; q < Rule_Count; q++)
    for (signed char c : columns.Column[q])
      if (c >= 0) record.Value[c] += posteriors.Row[q];
  return record;
}

void Print_Expectation_Line(int i, unsigned char path_entry, const ExpectationRecord& record)
{
  printf("%6d ", i + 1);
  Print_State_Label(path_entry);
  for (double v : record.Value) printf(" %.2f", v);
  putchar('\n');
}
