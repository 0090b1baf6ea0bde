// FASTA reader: the first record of a stream becomes the sequence store.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "common/Fatal.h"
#include "sequence/DNASeq.h"

// The code array grows in whole blocks of 10000 positions, by half its size or
// by what a block of input may add when that is more, so that a long sequence
// is not copied over and over; the surplus is given back at the end.
static const int Growth_Block = 10000;
static const int Header_Buffer = 300;

void DNASeq::Resize_Codes(int capacity)
{
  uint16_t* resized = (uint16_t*)realloc(Codes.get(), sizeof(uint16_t) * capacity);
  if (!resized) Out_Of_Memory("realloc");
  Codes.release();
  Codes.reset(resized);
  Capacity = capacity;
}

// Header lines in the rest of a block and in the stream after it.
static int Count_Headers(const char* rest, size_t len, FILE* in)
{
  int count = 0;
  int previous = 0;
  for (size_t k = 0; k < len; k++) {
    if (rest[k] == '>' && previous == '\n') count++;
    previous = rest[k];
  }
  char block[1 << 16];
  size_t got;
  while ((got = fread(block, 1, sizeof block, in)) > 0)
    for (size_t k = 0; k < got; k++) {
      if (block[k] == '>' && previous == '\n') count++;
      previous = block[k];
    }
  return count;
}

DNASeq::DNASeq(FILE* in)
{
  int c;
  while ((c = getc_unlocked(in)) != EOF && c != '>') {
  }
  if (c == EOF) {
    // No header at all: the whole stream is sequence (a pipe cannot be rewound
    // and then yields nothing more).
    rewind(in);
  } else {
    char line[Header_Buffer];
    if (!fgets(line, Header_Buffer, in)) line[0] = 0;
    size_t len = strlen(line);
    if (len == 0 || line[len - 1] != '\n') {
      fprintf(stderr, "ERROR:  FASTA header line longer than %d characters or not ended by a line feed\n",
              Header_Buffer - 2);
      exit(1);
    }
    size_t cut = 0;
    while (cut < len && !((unsigned char)line[cut] < 32 || line[cut] == 127)) cut++;
    Name.assign(line, cut);
  }

  Capacity = Growth_Block;
  Codes.reset((uint16_t*)malloc(sizeof(uint16_t) * Capacity));
  if (!Codes) Out_Of_Memory("malloc");
  int count = 0;
  // The body is read in blocks. A letter is stored by one table lookup, white
  // space is stored and not counted, and only the rare other bytes ('>' and
  // characters that are no nucleotide letter) leave the fast path.
  static const uint8_t Other = 16;
  static const auto Byte_Class = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; c++) t[c] = Codes_Table.Letter_To[c] ? Codes_Table.Letter_To[c] : Other;
    for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '\v'}) t[c] = 0;
    return t;
  }();
  long long per_code[17] = {0};  // codes seen, white space under 0
  char block[1 << 16];
  size_t got;
  bool next_record = false;
  while (!next_record && (got = fread(block, 1, sizeof block, in)) > 0) {
    if ((long long)count + (long long)got + 1 > Capacity) {
      long long wanted = std::max<long long>(Capacity + Capacity / 2, (long long)count + got + 1);
      wanted = (wanted + Growth_Block - 1) / Growth_Block * Growth_Block;
      if (wanted > INT_MAX) {
        fprintf(stderr, "ERROR:  Sequence longer than %d nucleotides\n", INT_MAX - Growth_Block);
        exit(1);
      }
      Resize_Codes((int)wanted);
    }
    uint16_t* codes = Codes.get();
    for (size_t k = 0; k < got; k++) {
      unsigned char c = block[k];
      uint8_t code = Byte_Class[c];
      if (code == Other) {
        if (c == '>') {
          // Count the records that follow (each header starts a line), then
          // leave a seekable stream just after the '>' that opens the next one.
          if (fseek(in, (long)k + 1 - (long)got, SEEK_CUR) == 0) {
            const long next = ftell(in);
            Ignored_Records = 1 + Count_Headers(nullptr, 0, in);
            fseek(in, next, SEEK_SET);
          } else {
            Ignored_Records = 1 + Count_Headers(block + k + 1, got - k - 1, in);
          }
          next_record = true;
          break;
        }
        code = Letter_To_Code(c);
      }
      codes[count] = code;
      count += code != 0;
      per_code[code]++;
    }
  }
  // Give back what the last growth step took beyond the block that holds the end.
  int needed = std::max(Growth_Block, (count + Growth_Block - 1) / Growth_Block * Growth_Block);
  if (needed < Capacity) Resize_Codes(needed);
  Length = count;
  per_code[0] = 0;
  Composition_From_Counts(per_code);
}
