// FASTA reader: the first record of a stream becomes the sequence store.
#include <algorithm>
#include <cstring>

#include "driver/Fatal.h"
#include "sequence/DNASeq.h"

// The code array grows in whole blocks of 10000 positions: by one block, or by
// half its size when that is more, so that a long sequence is not copied over
// and over; the surplus of the last step is given back at the end.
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
  // The body is read in blocks; each byte is classed by one table lookup.
  char block[1 << 16];
  size_t got;
  bool next_record = false;
  while (!next_record && (got = fread(block, 1, sizeof block, in)) > 0) {
    for (size_t k = 0; k < got; k++) {
      unsigned char c = block[k];
      int code = Codes_Table.Letter_To[c];
      if (!code) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
        if (c == '>') {
          // Leave a seekable stream just after the '>' that opens the next record.
          fseek(in, (long)k + 1 - (long)got, SEEK_CUR);
          next_record = true;
          break;
        }
        code = Letter_To_Code(c);
      }
      if (count == Capacity) Resize_Codes(Capacity + std::max(Growth_Block, Capacity / 2 / Growth_Block * Growth_Block));
      Codes[count++] = code;
    }
  }
  // Give back what the last growth step took beyond the block that holds the end.
  int needed = std::max(Growth_Block, (count + Growth_Block - 1) / Growth_Block * Growth_Block);
  if (needed < Capacity) Resize_Codes(needed);
  Length = count;
  Compute_Composition();
}
