// The sequence store: one 4-bit nucleotide code (a set of bases) per position,
// read on either strand, with the codon tests that count ambiguous readings.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// Base indices, used for the composition and the codon tables.
enum { Base_A = 0, Base_C = 1, Base_G = 2, Base_T = 3 };

extern const char Code_Letters[17];        // "-acmgrsvtwyhkdbn"
extern const char Complement_Letters[17];  // "-tgkcysbawrdmhvn"
extern const char Resolved_Letters[17];    // "-accggccttcctgcc"
extern const char Genetic_Code[65];

// Tables indexed by a nucleotide code 0..15, built at start-up from the base indices.
struct CodeTables {
  uint8_t Bit_A, Bit_C, Bit_G, Bit_T;  // 1 << base index
  uint8_t Complement[16];
  uint8_t Base_Count[16];
  uint8_t Resolved_Base[16];  // base index of the resolved base (0 for code 0)
  uint8_t Letter_To[256];     // letter -> code, 0 for a character that is no nucleotide letter
};
extern const CodeTables Codes_Table;

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};

class DNASeq {
 public:
  int Capacity = 0;
  std::unique_ptr<uint16_t[], FreeDeleter> Codes;  // grown with realloc in blocks
  int Length = 0;
  std::string Name;
  double Composition[4] = {0, 0, 0, 0};
  int Ignored_Records = 0;  // records after the first in the stream, which the reader skips

  DNASeq() = default;
  // FASTA reader: the first record of the stream. source names the stream in
  // messages ("standard input" or the file name). A bad header, an
  // overlong sequence or a failed read end the run with status 1.
  explicit DNASeq(FILE* in, const char* source = "standard input");
  // The same reader, returning false with the one-line message instead.
  static bool Read_First_Record(FILE* in, const char* source, DNASeq& seq, std::string& error);

  // Builds a store from a string of letters (tests and tools).
  static DNASeq From_Letters(const char* letters, const char* name = "");

  // Strand views: 0 the code at p, 1 its complement, 2 position p of the
  // reverse complement. Outside the sequence every view reads 15 (n).
  int operator()(int p, int mode) const
  {
    if ((unsigned)mode > 2) Bad_Mode();
    if (p < 0 || p >= Length) return 15;
    if (mode == 0) return Codes[p] & 15;
    if (mode == 1) return Codes_Table.Complement[Codes[p] & 15];
    return Codes_Table.Complement[Codes[Length - 1 - p] & 15];
  }

  char Letter(int p) const { return Code_Letters[(*this)(p, 0)]; }
  char Complement_Letter(int p) const { return Complement_Letters[(*this)(p, 0)]; }
  int Resolved_Code(int p) const { return Codes_Table.Resolved_Base[Codes[p] & 15]; }
  bool Is_Ambiguous(int p) const { return Codes_Table.Base_Count[(*this)(p, 0)] != 1; }
  double Pair_Frequency(int p) const;
  int Codon_Count(int p, int mode) const
  {
    return Codes_Table.Base_Count[(*this)(p, mode)] * Codes_Table.Base_Count[(*this)(p + 1, mode)] *
           Codes_Table.Base_Count[(*this)(p + 2, mode)];
  }
  void Write_Letters(int p, int len, char* out, bool resolved) const;
  int Letter_To_Code(int c) const;

  // Codon tests: the fraction of the readings of the triplet that pass.
  double Start_Probability(int p, int strand, bool atg_only) const;
  double Start_Weight(int p, int strand) const;
  double Stop_Probability(int p, int strand, bool tga_is_sense) const;
  // The same start and stop tests on three nucleotide codes, read 5' to 3' on the codon's strand.
  static double Start_Probability_Of(int c1, int c2, int c3, bool atg_only);
  static double Stop_Probability_Of(int c1, int c2, int c3, bool tga_is_sense);

  void Compute_Composition();

  // Sequence writers (corrected sequence and protein translations).
  void Translate(FILE* out, int from, int to, int frame, int offset) const;

 private:
  [[noreturn]] static void Bad_Mode();
  void Resize_Codes(int capacity);
  void Composition_From_Counts(const long long per_code[16]);
  void Codon_Codes(int p, int strand, int& c1, int& c2, int& c3) const;
};
