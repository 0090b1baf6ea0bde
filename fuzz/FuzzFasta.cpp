// The predictor's FASTA reader: the first record of any byte stream. The
// same bytes read through a pipe must give the same record as from a file.
#include <unistd.h>

#include <cstring>

#include "fuzz/FuzzInput.h"
#include "sequence/DNASeq.h"

static bool Same(const DNASeq& a, const DNASeq& b)
{
  if (a.Length != b.Length || a.Name != b.Name || a.Ignored_Records != b.Ignored_Records) return false;
  for (int i = 0; i < a.Length; i++)
    if (a(i, 0) != b(i, 0)) return false;
  for (int k = 0; k < 4; k++)
    if (memcmp(&a.Composition[k], &b.Composition[k], sizeof(double)) != 0) return false;
  return true;
}

// Every letter that is no nucleotide is reported on standard error; buffered,
// the reports cost no system call each. libFuzzer flushes its own lines.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  static char buffer[1 << 16];
  setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FILE* f = Input_Stream(data, size);
  DNASeq seq;
  std::string error;
  bool ok = DNASeq::Read_First_Record(f, "input", seq, error);
  fclose(f);
  if (ok) {
    // Walk the codon tests over the whole store on both strands.
    double sum = 0;
    for (int p = -2; p < seq.Length + 2; p++)
      for (int strand : {+1, -1}) sum += seq.Stop_Probability(p, strand, false) + seq.Start_Probability(p, strand, false);
    if (sum < 0) abort();
  }

  // A pipe holds 64 KB without a reader; larger inputs are not compared.
  if (size > 60000) return 0;
  int fds[2];
  if (pipe(fds) != 0) abort();
  if (size && write(fds[1], data, size) != (ssize_t)size) abort();
  close(fds[1]);
  FILE* p = fdopen(fds[0], "r");
  DNASeq piped;
  std::string pipe_error;
  bool pipe_ok = DNASeq::Read_First_Record(p, "input", piped, pipe_error);
  fclose(p);
  if (pipe_ok != ok || pipe_error != error || (ok && !Same(seq, piped))) abort();
  return 0;
}
