// A second look at the frameshifts of a parse: a shift that only moves a
// gene's 3' end by a few codons is undone, and the gene ends at its own stop;
// one that only moves its 5' end is undone, and the gene starts at a start
// codon of its own frame.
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
  // A shift with no more than Max_Head bases of the gene before it, whose
  // frame after it holds a start codon within Max_Start_Reach bases of the
  // shift (downstream of it: within Max_Start_Reach_Downstream, when that is
  // larger), only moves the gene's start (0: such shifts stay).
  int Max_Head = 0;
  int Max_Start_Reach = 90;
  int Max_Start_Reach_Downstream = 0;
  bool TGA_Is_Sense = false;
  // A shift for which Keep(shift, Keep_Context) holds is never undone: other
  // evidence (a protein alignment) shows it.
  bool (*Keep)(const Shift_Site& shift, const void* context) = nullptr;
  const void* Keep_Context = nullptr;
  // Where a protein's alignment begins at its first residue, by strand
  // (forward [0], reverse [1]; the start codon's first base on its strand,
  // ascending), or null. A gene that holds one in a frame that a shift not
  // kept leads into reads on upstream of the protein's start: it starts
  // there, and its part before the shift stays a gene of its own only when
  // it begins at a protein's start too, or holds no shift and at least
  // Min_Own_Part bases.
  const std::vector<int>* Protein_Starts = nullptr;
  int Min_Own_Part = 300;
};

// Reviews the genes of one record (its letters as read) in place; the genes
// stay ordered as Call_Genes orders them. A gene split at a protein's start
// adds one.
void Review_Shifts(std::vector<Gene_Call>& genes, const std::string& letters, const Shift_Review_Settings& settings);
