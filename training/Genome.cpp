/*
 * Turns FASTA text into records of base digits and back. Reading is one pass, character by
 * character, over decompressed blocks: a '>' at a line start opens a record, its header gathers
 * until the newline, and the sequence letters that follow are added to the newest record as
 * digits.
 */
#include "training/Genome.h"

#include <zlib.h>

#include <cstdio>

uint8_t Letter_Digit(char c)
{
  switch (c) {
    case 'A': case 'a': return 0;
    case 'C': case 'c': return 1;
    case 'G': case 'g': return 2;
    case 'T': case 't': case 'U': case 'u': return 3;
    default: return Other_Digit;
  }
}

static bool Is_Sequence_Letter(unsigned char c)
{
  // Gaps and '*' count as letters and become Other_Digit, so they keep their place in the
  // coordinates; digits, blanks and line ends are skipped.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '*';
}

bool Read_Genome(const char* path, std::vector<Genome_Record>& records, std::string& error)
{
  records.clear();
  gzFile in = gzopen(path, "rb");  // reads plain files unchanged
  if (!in) {
    error = std::string("cannot open genome file ") + path;
    return false;
  }
  gzbuffer(in, 1 << 17);
  std::vector<char> block(1 << 16);
  // This state outlives the block loop, because a header or sequence line may run on into the next
  // block.
  bool in_header = false, at_line_start = true;
  std::string header;
  for (;;) {
    int got = gzread(in, block.data(), (unsigned)block.size());
    if (got < 0) {
      int code;
      // The text from gzerror belongs to the handle, so it is copied before gzclose.
      error = std::string("cannot read genome file ") + path + ": " + gzerror(in, &code);
      gzclose(in);
      return false;
    }
    if (got == 0) break;
    for (int k = 0; k < got; k++) {
      char c = block[k];
      if (in_header) {
        if (c == '\n') {
          while (!header.empty() && (header.back() == '\r' || header.back() == ' ')) header.pop_back();
          records.back().Header = header;
          records.back().Id = header.substr(0, header.find_first_of(" \t"));
          in_header = false;
          at_line_start = true;
        } else {
          header += c;
        }
        continue;
      }
      if (c == '>' && at_line_start) {
        records.emplace_back();
        header.clear();
        in_header = true;
        continue;
      }
      at_line_start = (c == '\n');
      // Letters before the first header have no record to go to and are dropped.
      if (!records.empty() && Is_Sequence_Letter((unsigned char)c)) records.back().Digits.push_back(Letter_Digit(c));
    }
  }
  gzclose(in);
  // A file that ends inside a header line, without a newline, still yields that record, with no
  // digits.
  if (in_header && !records.empty()) {
    records.back().Header = header;
    records.back().Id = header.substr(0, header.find_first_of(" \t"));
  }
  if (records.empty()) {
    error = std::string("no FASTA record in ") + path;
    return false;
  }
  return true;
}

int Find_Record(const std::vector<Genome_Record>& records, const std::string& id)
{
  for (size_t r = 0; r < records.size(); r++)
    if (records[r].Id == id) return (int)r;
  return -1;
}

bool Write_Fasta_Record(const char* path, const Genome_Record& record)
{
  FILE* out = fopen(path, "w");
  if (!out) return false;
  static const char letters[] = "ACGTN";
  bool ok = fprintf(out, ">%s\n", record.Header.empty() ? "sequence" : record.Header.c_str()) > 0;
  std::vector<char> line(61);
  size_t n = record.Digits.size();
  for (size_t p = 0; p < n && ok; p += 60) {
    size_t len = n - p < 60 ? n - p : 60;
    for (size_t k = 0; k < len; k++) line[k] = letters[record.Digits[p + k]];
    line[len] = '\n';
    ok = fwrite(line.data(), 1, len + 1, out) == len + 1;
  }
  if (ferror(out)) ok = false;
  // Buffered output may reach the disk only here, so a full disk can first show up in fclose.
  if (fclose(out) != 0) ok = false;
  return ok;
}
