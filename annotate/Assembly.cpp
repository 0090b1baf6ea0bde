/*
 * Turns a FASTA file, plain or gzip compressed, into records and then into the forms used for
 * prediction and training. Read_Assembly checks the first visible character itself, then hands the
 * stream to the kseq parser and tests each record before keeping it. Its first failure ends the
 * read, so the caller's vector may then hold the records accepted so far. Both converters work
 * from the stored letters and leave the record unchanged.
 */
#include "annotate/Assembly.h"

#include <htslib/bgzf.h>
#include <htslib/kseq.h>

#include <cerrno>
#include <cstring>

KSEQ_INIT(BGZF*, bgzf_read)

namespace {

// Releases both on every return path. The parser goes first because it reads from the file, and
// kseq_destroy does not close that file.
struct Kseq_Closer {
  kseq_t* Seq;
  BGZF* File;
  ~Kseq_Closer()
  {
    if (Seq) kseq_destroy(Seq);
    if (File) bgzf_close(File);
  }
};

bool Is_Blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool Read_Assembly(const char* path, std::vector<Assembly_Record>& records, std::string& error)
{
  records.clear();
  // Cleared so that an error left by an earlier call is not quoted in the message.
  errno = 0;
  BGZF* file = bgzf_open(path, "r");
  if (!file) {
    error = std::string("cannot read ") + path + (errno ? std::string(": ") + strerror(errno) : "");
    return false;
  }
  Kseq_Closer guard{kseq_init(file), file};
  kseq_t* seq = guard.Seq;

  // The first character that is not white space opens the first record.
  int c;
  while ((c = ks_getc(seq->f)) >= 0 && Is_Blank(c)) {
  }
  if (c == -1) {
    error = std::string(path) + " is empty";
    return false;
  }
  if (c < 0) {
    error = std::string("cannot read ") + path;
    return false;
  }
  if (c != '>') {
    error = std::string(path) + " is not FASTA (it does not begin with a '>' header line)";
    return false;
  }
  // The '>' is already consumed. Storing it here tells kseq_read that it stands just after a
  // header mark; otherwise it would skip ahead to the next one and lose the first record.
  seq->last_char = c;

  int got;
  while ((got = kseq_read(seq)) >= 0) {
    // kseq accepts '@' headers too. A leftover '@' in last_char shows that a FASTQ header follows
    // this record, even when the record itself has no qualities.
    if (seq->qual.l > 0 || seq->last_char == '@') {
      error = std::string(path) + " is not FASTA (it holds FASTQ records)";
      return false;
    }
    Assembly_Record r;
    r.Name.assign(seq->name.s, seq->name.l);
    if (seq->comment.l) r.Comment.assign(seq->comment.s, seq->comment.l);
    if (r.Name.empty()) {
      error = std::string(path) + ": record " + std::to_string(records.size() + 1) + " has no name";
      return false;
    }
    r.Letters.reserve(seq->seq.l);
    for (size_t k = 0; k < seq->seq.l; k++) {
      unsigned char ch = seq->seq.s[k];
      if (Is_Blank(ch)) continue;
      switch (ch) {
        case 'A': case 'C': case 'G': case 'T': case 'a': case 'c': case 'g': case 't': r.Bases++; break;
        default:
          // Unrecognised characters are counted but still stored, so Letters keeps them as
          // written.
          if (!Codes_Table.Letter_To[ch]) r.Unknown++;
      }
      r.Letters.push_back((char)ch);
    }
    if (r.Letters.size() > (size_t)(INT32_MAX - 20000)) {
      error = std::string(path) + ": record " + r.Name + " is longer than this program can hold";
      return false;
    }
    if (r.Bases == 0) {
      error = std::string(path) + ": record " + r.Name + " has no usable bases (no A, C, G or T)";
      return false;
    }
    records.push_back(std::move(r));
  }
  // kseq_read returns -1 at the normal end of input and lower values for errors.
  if (got < -1) {
    error = std::string("cannot read ") + path + " (truncated or corrupt)";
    return false;
  }
  if (records.empty()) {
    error = std::string(path) + " holds no sequence";
    return false;
  }
  return true;
}

DNASeq Record_Sequence(const Assembly_Record& record)
{
  std::string letters(record.Letters);
  for (char& ch : letters)
    if (!Codes_Table.Letter_To[(unsigned char)ch]) ch = 'n';
  return DNASeq::From_Letters(letters.c_str(), record.Name.c_str());
}

Genome_Record Record_Digits(const Assembly_Record& record)
{
  Genome_Record g;
  g.Id = record.Name;
  g.Header = record.Comment.empty() ? record.Name : record.Name + " " + record.Comment;
  g.Digits.resize(record.Letters.size());
  for (size_t k = 0; k < record.Letters.size(); k++) g.Digits[k] = Letter_Digit(record.Letters[k]);
  return g;
}
