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

// A stretch of whole codons of one frame that trains the coding models.
struct Training_Stretch {
  int Left, Right;
  bool Reverse;
};

// A gene broken by frameshifts trains only when it has at most this many
// shifts and every fragment holds at least this many bases: a short fragment
// is more often a parse reading past a stop than a real break.
const int Max_Training_Shifts = 2;
const int Min_Training_Fragment = 60;

// The stretches of a gene on a sequence of n bases that train the coding
// models: the gene itself when it is complete and unbroken; the whole codons
// of each fragment of a broken gene that lies inside the sequence and passes
// the limits above, so that no word spans a shift; nothing otherwise.
std::vector<Training_Stretch> Training_Stretches(const Gene_Call& g, int n);
