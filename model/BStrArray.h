// One word-indexed Markov model of coding DNA: 16-bit scaled probabilities of
// the last letter of every word of length 0..Max_Str_Len given the letters before it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "sequence/DNASeq.h"

class BString_Array {
 public:
  uint32_t Max_Str_Len = 0;
  int32_t Alphabet_Size = 0;
  int32_t Num_Entries = 0;
  std::vector<uint16_t> Entries;
  std::vector<int32_t> Length_Offset;

  BString_Array() = default;
  explicit BString_Array(FILE* in);  // one model record of a model matrix; exits on a bad one

  // Reads one model record. Returns null, or what is wrong with the record:
  // the failed header condition, or Incomplete_Record when the file ends early.
  const char* Read_Record(FILE* in);
  static const char* const Incomplete_Record;

  int String_To_Sub(const DNASeq* seq, unsigned pos, unsigned L) const;
  int AntiString_To_Sub(const DNASeq* seq, unsigned pos, unsigned L) const;
  uint16_t Get_Entry(int index) const { return Entries[index]; }
  void Add_N_Letter();
  int Order() const { return (int)Max_Str_Len - 1; }
};
