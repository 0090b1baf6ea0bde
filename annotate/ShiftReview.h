// A second look at the frameshifts of a parse: a shift that only moves a
// gene's 3' end by a few codons is undone, and the gene ends at its own stop.
#pragma once
#include <string>
#include <vector>

#include "annotate/GeneCalls.h"

struct Shift_Review_Settings {
  // A shift with no more than Max_Tail bases after it in the gene, whose
  // frame before it reaches a stop codon within Max_End_Reach bases, only
  // moves the gene's end.
  int Max_Tail = 45;
  int Max_End_Reach = 400;
  bool TGA_Is_Sense = false;
  // A shift for which Keep(shift, Keep_Context) holds is never undone: other
  // evidence (a protein alignment) shows it.
  bool (*Keep)(const Shift_Site& shift, const void* context) = nullptr;
  const void* Keep_Context = nullptr;
};

// Reviews the genes of one record (its letters as read) in place; the genes
// stay ordered as Call_Genes orders them.
void Review_Shifts(std::vector<Gene_Call>& genes, const std::string& letters, const Shift_Review_Settings& settings);
