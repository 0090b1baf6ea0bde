// build-matrix: turns a text file of six word-indexed Markov models into the
// binary model matrix that the predictor reads.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/HelpVersion.h"
#include "matrix_builder/TextModels.h"
#include "model/ModelMatrix.h"

// Converts one text file in a single pass: the output name is derived from the input's, all the
// models are read into memory, and then each is written as one binary record. The output is opened
// only after reading, so an unreadable input or failed allocation leaves an existing matrix
// untouched. Failures end with status 1.
static const int Model_Count = 6;
static const size_t Name_Buffer = 4096;

static const char Help[] =
    "usage: build-matrix models.txt\n"
    "Reads six Markov models as text (each a header of three integers, then 349525\n"
    "probabilities for the words of length 0 to 9 over A, C, G, T) and writes the\n"
    "binary model matrix models.txt.mat that zelkan -m reads.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "See build-matrix(1).\n";

int main(int argc, char** argv)
{
  Answer_Help_Or_Version(argc, argv, "", "build-matrix", Help);
  if (argc != 2) {
    fprintf(stderr, "usage: %s delta.context_file \n", argv[0]);
    return 1;
  }
  const char* input_name = argv[1];
  char output_name[Name_Buffer];
  // The terminating zero needs a place too: 4091 characters plus the suffix's 4 fill 4095 of 4096
  // bytes, while 4092 are refused.
  if (strlen(input_name) + strlen(".mat") >= Name_Buffer) {
    fprintf(stderr, "ERROR:  File name too long (at most %zu characters): %.40s...\n",
            Name_Buffer - 1 - strlen(".mat"), input_name);
    return 1;
  }
  snprintf(output_name, sizeof output_name, "%s.mat", input_name);

  FILE* in = fopen(input_name, "r");
  if (!in) {
    fprintf(stderr, "ERROR:  Could not open file  %s \n", input_name);
    return 1;
  }

  std::vector<std::vector<float>> models;
  try {
    // The zeros matter: Read_Text_Models leaves entries the text does not supply as they were.
    models.assign(Model_Count, std::vector<float>(Matrix_Entries, 0.0f));
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "ERROR:  malloc failed\n");
    return 1;
  }
  float* tables[Model_Count];
  for (int m = 0; m < Model_Count; m++) tables[m] = models[m].data();
  long long read = Read_Text_Models(in, tables, Model_Count);
  fclose(in);

  FILE* out = fopen(output_name, "wb");
  if (!out) {
    fprintf(stderr, "ERROR:  Could not open file  %s \n", output_name);
    return 1;
  }
  bool written = true;
  // After one failed record the && skips the remaining writes.
  for (auto& model : models) written = written && Write_Model_Record(out, model.data());
  if (ferror(out)) written = false;
  // Closing flushes buffered output, so a full disk may show up only here.
  if (fclose(out) != 0) written = false;
  if (!written) {
    fprintf(stderr, "ERROR:  Could not write file  %s \n", output_name);
    return 1;
  }
  // Missing values stay 0, which is allowed, but a model of zeros predicts
  // nothing; one line says so.
  if (read < (long long)Model_Count * Matrix_Entries)
    fprintf(stderr, "WARNING:  %s holds %lld of the %lld values of %d models; the others are 0\n", input_name, read,
            (long long)Model_Count * Matrix_Entries, Model_Count);
  return 0;
}
