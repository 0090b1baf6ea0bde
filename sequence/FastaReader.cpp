// FASTA reader: the first record of a stream becomes the sequence store.
#include <cstring>

#include "driver/Fatal.h"
#include "sequence/DNASeq.h"

static const int Growth_Block = 10000;
static const int Header_Buffer = 300;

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
  while ((c = getc_unlocked(in)) != EOF && c != '>') {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
    if (count == Capacity) {
      Capacity += Growth_Block;
      uint16_t* grown = (uint16_t*)realloc(Codes.get(), sizeof(uint16_t) * Capacity);
      if (!grown) Out_Of_Memory("realloc");
      Codes.release();
      Codes.reset(grown);
    }
    int code = Codes_Table.Letter_To[c];
    Codes[count++] = code ? code : Letter_To_Code(c);
  }
  Length = count;
  Compute_Composition();
}
