// FASTA reader: the first record of a stream becomes the sequence store.
#include <algorithm>
#include <array>
#include <cerrno>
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

// A stream that fails (a directory, a closed standard input, an I/O error) is
// no empty sequence.
static bool Read_Failed(const char* source, std::string& error)
{
  error = std::string("ERROR:  Could not read ") + source + ": " + strerror(errno);
  return false;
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

DNASeq::DNASeq(FILE* in, const char* source)
{
  std::string error;
  if (!Read_First_Record(in, source, *this, error)) {
    fprintf(stderr, "%s\n", error.c_str());
    exit(1);
  }
}

bool DNASeq::Read_First_Record(FILE* in, const char* source, DNASeq& seq, std::string& error)
{
  seq = DNASeq();
  // Everything before the first '>' is kept aside: it is the sequence only
  // when no header follows. Kept in memory rather than read again, the same
  // bytes give the same answer from a pipe as from a file.
  std::string before_header;
  int c;
  while ((c = getc_unlocked(in)) != EOF && c != '>') before_header += (char)c;
  if (c == EOF) {
    if (ferror(in)) return Read_Failed(source, error);
  } else {
    before_header.clear();
    char line[Header_Buffer];
    if (!fgets(line, Header_Buffer, in)) line[0] = 0;
    if (ferror(in)) return Read_Failed(source, error);
    size_t len = strlen(line);
    if (len == 0 || line[len - 1] != '\n') {
      char message[128];
      snprintf(message, sizeof message,
               "ERROR:  FASTA header line longer than %d characters or not ended by a line feed", Header_Buffer - 2);
      error = message;
      return false;
    }
    size_t cut = 0;
    while (cut < len && !((unsigned char)line[cut] < 32 || line[cut] == 127)) cut++;
    seq.Name.assign(line, cut);
  }

  seq.Capacity = Growth_Block;
  seq.Codes.reset((uint16_t*)malloc(sizeof(uint16_t) * seq.Capacity));
  if (!seq.Codes) Out_Of_Memory("malloc");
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
  // Stores one block; true when it holds the '>' of the next record. from_stream
  // tells that the block was just read from in, so the stream can be set back.
  auto take = [&](const char* block, size_t got, bool from_stream) {
    if ((long long)count + (long long)got + 1 > seq.Capacity) {
      long long wanted = std::max<long long>(seq.Capacity + seq.Capacity / 2, (long long)count + got + 1);
      wanted = (wanted + Growth_Block - 1) / Growth_Block * Growth_Block;
      if (wanted > INT_MAX) return -1;
      seq.Resize_Codes((int)wanted);
    }
    uint16_t* codes = seq.Codes.get();
    for (size_t k = 0; k < got; k++) {
      unsigned char c = block[k];
      uint8_t code = Byte_Class[c];
      if (code == Other) {
        if (c == '>') {
          // Count the records that follow (each header starts a line), then
          // leave a seekable stream just after the '>' that opens the next one.
          if (from_stream && fseek(in, (long)k + 1 - (long)got, SEEK_CUR) == 0) {
            const long next = ftell(in);
            seq.Ignored_Records = 1 + Count_Headers(nullptr, 0, in);
            fseek(in, next, SEEK_SET);
          } else {
            seq.Ignored_Records = 1 + Count_Headers(block + k + 1, got - k - 1, in);
          }
          return 1;
        }
        code = seq.Letter_To_Code(c);
      }
      codes[count] = code;
      count += code != 0;
      per_code[code]++;
    }
    return 0;
  };
  int state = 0;  // 1: next record reached, -1: too long
  for (size_t k = 0; k < before_header.size() && state == 0; k += 1 << 16)
    state = take(before_header.data() + k, std::min(before_header.size() - k, (size_t)1 << 16), false);
  char block[1 << 16];
  size_t got;
  while (state == 0 && (got = fread(block, 1, sizeof block, in)) > 0) state = take(block, got, true);
  if (state < 0) {
    error = "ERROR:  Sequence longer than " + std::to_string(INT_MAX - Growth_Block) + " nucleotides";
    return false;
  }
  if (state == 0 && ferror(in)) return Read_Failed(source, error);
  // Give back what the last growth step took beyond the block that holds the end.
  int needed = std::max(Growth_Block, (count + Growth_Block - 1) / Growth_Block * Growth_Block);
  if (needed < seq.Capacity) seq.Resize_Codes(needed);
  seq.Length = count;
  per_code[0] = 0;
  seq.Composition_From_Counts(per_code);
  return true;
}
