// Start probabilities of a whole record, scored in pieces side by side.
#pragma once
#include <vector>

#include "annotate/Assembly.h"
#include "common/RunParameters.h"

// BF and BR (n + 1 entries each) of the record, exactly as one pass over the
// whole record gives them: a start codon's score reads only its codon and
// the 14 bases upstream, so pieces that overlap by more than that agree with
// the whole record everywhere but in their overlaps, which are not kept. The
// energy tables must be loaded and the start scoring prepared.
void Score_Record_Starts(const Assembly_Record& record, const RunParameters& par, int pieces,
                         std::vector<float>& BF, std::vector<float>& BR);
