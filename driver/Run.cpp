/*
 * Carries one run from the command line to the exit status: settings, model matrix, sequence,
 * prediction, then the outputs. The length-dependent settings can be fixed only once the sequence
 * is read, and must be before Predict_Sequence uses them. Progress and warnings go to standard
 * error, which keeps standard output for results. A sequence file that starts with the gzip mark
 * is wrapped in a stream that unpacks it, so the reader sees plain text either way.
 */
#include "driver/Run.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <new>

#include "common/DataFile.h"
#include "common/Fatal.h"
#include "driver/Parameters.h"
#include "driver/Report.h"
#include "pipeline/Predict.h"
#include "plot/Plot.h"
#include "sequence/SeqWriters.h"

// A new-handler that returned would make operator new try again without end, so this one has to
// end the run.
static void No_Memory() { Out_Of_Memory("malloc"); }

// A gzip-compressed sequence file is read through zlib as if it were plain.
static ssize_t Gzip_Read(void* cookie, char* buf, size_t size)
{
  // gzread reports its count as an int, so a request is capped at 2^30 bytes to keep the count in
  // range.
  int got = gzread((gzFile)cookie, buf, (unsigned)std::min<size_t>(size, 1 << 30));
  return got < 0 ? -1 : got;
}

// Called by fclose on the wrapping stream, which is what releases the gzFile.
static int Gzip_Close(void* cookie) { return gzclose((gzFile)cookie) == Z_OK ? 0 : EOF; }

static FILE* Open_Sequence_File(const char* name)
{
  FILE* f = Open_Data_File(nullptr, name, "r");
  const int c1 = getc(f), c2 = getc(f);
  if (c1 != 0x1f || c2 != 0x8b) {
    // Puts the two tested bytes back, and clears the end-of-file mark that a file shorter than two
    // bytes has set.
    rewind(f);
    return f;
  }
  rewind(f);
  // zlib gets a duplicate descriptor so that closing f does not close its input. Both share one
  // file offset, hence the rewind first.
  gzFile z = gzdopen(dup(fileno(f)), "rb");
  fclose(f);
  cookie_io_functions_t io = {Gzip_Read, nullptr, nullptr, Gzip_Close};
  FILE* plain = z ? fopencookie(z, "r", io) : nullptr;
  if (!plain) {
    fprintf(stderr, "ERROR:  Could not open file %s \n", name);
    exit(1);
  }
  return plain;
}

static void Write_Corrected(const DNASeq& seq, const unsigned char* path, const RunParameters& par)
{
  // A sequence from standard input has no name to derive a .cor file from, so the corrected text
  // goes to standard output, ahead of the listing.
  if (par.DNA_File.empty()) {
    Write_Corrected_Sequence(stdout, seq, path);
    return;
  }
  std::string name = par.DNA_File + ".cor";
  Check_Name_Length(name, "Corrected sequence file");
  FILE* out = Open_Data_File(nullptr, name.c_str(), "w");
  Write_Corrected_Sequence(out, seq, path);
  bool failed = ferror(out) != 0;
  if (fclose(out) != 0 || failed) {
    fprintf(stderr, "ERROR:  Could not write file %s \n", name.c_str());
    exit(1);
  }
}

int Run_Zelkan(int argc, char** argv)
{
  std::set_new_handler(No_Memory);
  RunParameters par;
  Read_Run_Parameters(argc, argv, par);

  BString_Array models[3];
  Load_Model_Matrix(par.Matrix_File.c_str(), models, true);

  FILE* in = par.DNA_File.empty() ? stdin : Open_Sequence_File(par.DNA_File.c_str());
  fprintf(stderr, "Loading sequence...");
  fflush(stderr);
  DNASeq seq(in, par.DNA_File.empty() ? "standard input" : par.DNA_File.c_str());
  if (in != stdin) fclose(in);
  const int n = seq.Length;
  fprintf(stderr, "%d nuc. read\n", n);
  if (seq.Ignored_Records > 0)
    fprintf(stderr, "WARNING:  only the first record was read; %d more record%s ignored (zelkan-annotate reads every record)\n",
            seq.Ignored_Records, seq.Ignored_Records == 1 ? " was" : "s were");
  // Adjust_For_Length needs n > 0: with n = 0 the default window of 97 would become 2 * 0 - 1 =
  // -1.
  if (n == 0) {
    fprintf(stderr, "Empty sequence...\n");
    return 0;
  }

  Adjust_For_Length(par, n);
  fprintf(stderr, "GC Proportion = %.1f%%\n", (seq.Composition[Base_G] + seq.Composition[Base_C]) * 100);

  Prediction pred;
  Predict_Request request;
  // The detailed listing prints the scores, except with -e, where it is the
  // expectation table instead.
  request.Scores_Wanted = par.Listing_Format == 'd' && !par.Expectation_Wanted;
  Predict_Sequence(seq, models, par, pred, request);
  const unsigned char* path = pred.Path.data();

  if (par.Write_Corrected) Write_Corrected(seq, path, par);

  if (par.Listing_Format == 'd') {
    // This condition must match Scores_Wanted above, since the table reads pred.Scores.
    if (!par.Expectation_Wanted) Print_Detailed_Table(seq, path, pred.Scores, pred.BF.data(), pred.BR.data(), par);
  } else {
    Print_Gene_List(seq, path, par);
  }

  if (par.Plots_Wanted) Save_Plot_Pages();
  // Output is buffered, so a full disk may show only at this flush; ferror also catches writes
  // that failed earlier.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    perror("stdout");
    return 1;
  }
  return 0;
}
