// Frameshift evidence of protein alignments on one record, and the
// frameshift scores it gives the parse: the run's score where no protein
// aligns, a free shift of the aligned kind near an aligned frameshift, and
// neither a shift nor a gene end elsewhere inside an aligned stretch (but for
// the run's shifts in the last bases of two alignments of opposite strands
// that meet at their 3' ends).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "evidence/ProteinHits.h"

struct Evidence_Shift {
  int Position;      // 0-based, by the frameshift table's convention
  bool Insertion;
  int From, To;      // the parse may place the shift anywhere in From .. To
  bool Reverse;      // strand of the protein's gene
  std::string Protein;
  double Identity;
  long Protein_Position;  // next residue of the protein after the shift
  double Bitscore;
};

// A stretch of the record that a protein covers in one frame, 0-based, inclusive.
struct Aligned_Stretch {
  int Left, Right;
  bool Reverse;
};

// A stretch that a protein aligns in one reading frame: Frame_Index 0..2
// forward frames, 3..5 reverse frames, as the coding score arrays hold them.
struct Aligned_Frame {
  int Left, Right;
  int Frame_Index;
};

struct Record_Evidence {
  std::vector<Evidence_Shift> Shifts;  // by position; one per place and kind
  std::vector<Aligned_Stretch> Stretches;
  std::vector<Aligned_Frame> Frames;
  // The first base, on its strand, of every alignment that begins at the
  // protein's first residue (its leftmost base on the forward strand, its
  // rightmost on the reverse): where a gene the protein shows starts.
  // Ascending, forward [0] and reverse [1].
  std::vector<int> Protein_Starts[2];
};

// Added to the coding score of the aligned frame at every base a protein
// aligns, in nats: a gene the proteins show is found even where the codon
// models alone find it too weak.
const float Evidence_Coding_Bonus = 0.3f;

// Hits weaker than these are no evidence. Below half identity a homolog has
// drifted so far that frameshift-aware alignment buys back a few residues
// with a shift the record does not hold, and its stretches keep the parse
// from genes it would otherwise find.
const double Evidence_Max_Evalue = 1e-10;
const int Evidence_Min_Residues = 30;
const double Evidence_Min_Identity = 50;

// A shift that only a protein shows, where the parse read on without it, is
// listed when the protein is a close homolog. From proteins under 80 %
// identity half of these shifts are the alignment's own, not the assembly's
// (simulated long-read drafts against the proteins of other genomes); the
// shifts that the parse takes with such a protein's help stay.
const double Protein_Only_Min_Identity = 80;

// The evidence of the hits of one record (n bases): the frameshifts of every
// alignment, and frameshifts between consecutive hits of one protein on one
// strand that lie in different frames but follow each other on the protein
// and on the record. False with a reason naming the hit's line when a hit
// reaches past the record's end.
bool Collect_Evidence(const std::vector<const Protein_Hit*>& hits, int n, Record_Evidence& out, std::string& error);

// Per-position frameshift scores of a record of n bases for the parse
// (n + 1 entries each). insertion and deletion come filled with the scores
// used where no protein aligns; the evidence is laid over them and end_block
// is filled (see Shift_Scores in parse/Parse.h).
void Apply_Evidence(const Record_Evidence& evidence, int n, std::vector<float>& insertion,
                    std::vector<float>& deletion, std::vector<uint8_t>& end_block);

// The evidence shift of the same kind nearest to a position within reach, or null.
const Evidence_Shift* Evidence_Near(const Record_Evidence& evidence, int position, bool insertion, int reach);
