// Translated-search hits of proteins on an assembly, as the tabular format
// writes them (twelve standard columns and the alignment's CIGAR), and the
// frameshifts that a frameshift-aware alignment reads across.
#pragma once
#include <string>
#include <vector>

struct Protein_Hit {
  std::string Query, Subject;  // record, protein
  double Identity = 0;         // percent
  long Query_Start = 0, Query_End = 0;      // 1-based; start > end on the reverse strand
  long Subject_Start = 0, Subject_End = 0;  // 1-based
  double Evalue = 0, Bitscore = 0;
  std::string Cigar;
  long Line = 0;  // line of the file it came from
  bool Reverse() const { return Query_Start > Query_End; }
};

// A frameshift the alignment crosses, in the record's coordinates (0-based)
// by the frameshift table's convention: an insertion at the extra base, a
// deletion at the last base before the missing one. Protein_Position is the
// 1-based residue of the protein that the alignment reaches next.
struct Aligned_Shift {
  long Position;
  bool Insertion;
  long Protein_Position;
  long Resume;  // 0-based first base (in reading direction) of the codon after the shift
};

// Reads one tab-separated line of 13 or more fields. False with a reason
// (without file or line) when a field is missing or not a number.
bool Parse_Hit_Line(const std::string& line, Protein_Hit& hit, std::string& error);

// Walks the CIGAR of a hit along the record: M (also = and X) one codon and
// one residue, I one codon, D one residue, '/' one base fewer than a codon
// (a base missing in the record), '\' one base more (an extra base), each
// preceded by an optional count. Fills the shifts in the order the alignment
// meets them. False with a reason when the string holds another letter, or
// its codons and residues do not span the hit's positions.
bool Cigar_Shifts(const Protein_Hit& hit, std::vector<Aligned_Shift>& shifts, std::string& error);

// Reads a whole hit file (plain text): '#' lines and empty lines are skipped.
// False with a one-line reason naming the file and line.
bool Read_Protein_Hits(const std::string& path, std::vector<Protein_Hit>& hits, std::string& error);
