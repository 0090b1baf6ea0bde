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
// The same from the unscaled row weights of a step and their sum: each weight
// is scaled by 1 / sum as it is read (left as it is when the sum is not
// positive), so the values are those of the scaled posteriors.
ExpectationRecord Summarise_Unscaled_Step(const StepPosteriors& weights, double sum);

// One line of the expectation table: position i + 1, the state label of the
// path entry (flags ignored), the 13 values.
void Print_Expectation_Line(int i, unsigned char path_entry, const ExpectationRecord& record);
