// Per-position expectation values from the row posteriors of one step.
#pragma once
#include "expectation/ExpectationRecord.h"
#include "parse/ParseModel.h"

// Posterior probability of every row of the parse model at one step, in the
// order of Transition_Rules (state by state, rows in listed order).
struct StepPosteriors {
  double Row[Rule_Count];
};

// Frames, intergenic, insertion, deletion, starts and stops of one step.
ExpectationRecord Summarise_Step(const StepPosteriors& posteriors);

// One line of the expectation table: position i + 1, the state label of the
// path entry (flags ignored), the 13 values.
void Print_Expectation_Line(int i, unsigned char path_entry, const ExpectationRecord& record);
