// Genes read off an optimal parse: the fragments of each frame, joined across
// the frameshifts into whole genes.
#pragma once
#include <vector>

// A frameshift inside a gene. Position (0-based) is the extra base of an
// insertion, or the last base before the missing base of a deletion.
struct Shift_Site {
  int Position;
  bool Insertion;
};

// One stretch of a gene read in one frame; Left and Right lie inside the
// sequence. Frame is +1..+3 or -1..-3 as the gene list prints it.
struct Gene_Fragment {
  int Left, Right;
  int Frame;
};

struct Gene_Call {
  bool Reverse = false;
  int Left = 0, Right = 0;  // outer ends, inside the sequence
  // The gene runs past an end of the sequence (its start or stop codon is missing).
  bool Open_Left = false, Open_Right = false;
  std::vector<Gene_Fragment> Fragments;  // left to right
  std::vector<Shift_Site> Shifts;        // left to right, one between each two fragments
  bool Complete() const { return Fragments.size() == 1 && !Open_Left && !Open_Right; }
};

// The genes of a StatePath of n + 1 entries over a sequence of n bases,
// ordered by left end (then right end, forward strand first).
void Call_Genes(const unsigned char* path, int n, std::vector<Gene_Call>& genes);

// First base of the first whole codon from the 5' end of a fragment:
// the GFF3 phase (0, 1 or 2).
int Fragment_Phase(const Gene_Fragment& f, int n);
