// Genes taken up afterwards in the stretches that a parse leaves without
// genes. The parse takes a gene only when its coding evidence and start pay
// for the cost of a gene; short genes between others often fall just short.
// Where no gene lies, the best gene of an open reading frame that comes close
// to paying is taken too: a gene there displaces nothing and brings no
// frameshift with it.
#pragma once
#include <string>
#include <vector>

#include "annotate/GeneCalls.h"

struct Gap_Gene_Settings {
  // A gene is taken when its coding log-odds plus the log of its start
  // probability reach Min_Score nats.
  double Min_Score = 0;
  // Genes hold at least Min_Length bases, stop codon included, and overlap
  // the genes of the parse (or each other) by at most Max_Overlap bases.
  int Min_Length = 90;
  int Max_Overlap = 30;
  bool TGA_Is_Sense = false;
};

// The coding scores of a parse over bases From .. To - 1 of a record: the
// six frames' (0..2 forward, 3..5 reverse) and the non-coding one, each
// indexed by record position; and the record's start probabilities (the
// forward start codon whose first base is p at Start_Forward[p + 3], the
// reverse one whose first base on its strand is p at Start_Reverse[p - 2]).
struct Gap_Gene_Scores {
  const float* Coding[7];
  int From, To;
  const float* Start_Forward;
  const float* Start_Reverse;
};

// Appends to genes (complete genes of one frame) the genes found in the
// stretches between the given ones (genes, of both strands) over the bases
// the scores cover, best first, each clear of those taken before it.
void Add_Gap_Genes(const std::string& letters, const Gap_Gene_Scores& scores, const Gap_Gene_Settings& settings,
                   std::vector<Gene_Call>& genes);
