// Genome sequences for training: FASTA records (plain or gzip) held as base
// digits A = 0, C = 1, G = 2, T = 3, and 4 for any other nucleotide letter.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

const uint8_t Other_Digit = 4;

struct Genome_Record {
  std::string Id;      // first word of the header line
  std::string Header;  // the whole header line without '>'
  std::vector<uint8_t> Digits;
};

// Reads every record of a FASTA file, gzip-compressed or not. Returns false
// with a one-line reason in error when the file cannot be read or holds no
// record.
bool Read_Genome(const char* path, std::vector<Genome_Record>& records, std::string& error);

// Index of the record whose id is id, or -1.
int Find_Record(const std::vector<Genome_Record>& records, const std::string& id);

// Writes one record as plain FASTA, 60 letters a line; false when a write fails.
bool Write_Fasta_Record(const char* path, const Genome_Record& record);

// Digit of a sequence letter (either case); Other_Digit for anything else.
uint8_t Letter_Digit(char c);

// True for TAA, TAG and TGA (not TGA when it reads tryptophan, genetic code
// 4) read on the sense strand from digits d[0..2].
inline bool Is_Stop_Codon(const uint8_t* d, bool tga_is_sense = false)
{
  if (d[0] != 3) return false;
  return (d[1] == 0 && (d[2] == 0 || d[2] == 2)) || (!tga_is_sense && d[1] == 2 && d[2] == 0);
}
