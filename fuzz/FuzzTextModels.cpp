// build-matrix's text models. The six tables are allocated once; an input of
// size bytes holds at most size / 2 + 1 values, so only that many entries of
// each table are cleared and checked per input.
#include <algorithm>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "matrix_builder/TextModels.h"
#include "model/ModelMatrix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static std::vector<std::vector<float>> models(6, std::vector<float>(Matrix_Entries));
  const size_t used = std::min(size / 2 + 2, (size_t)Matrix_Entries);
  float* tables[6];
  for (int m = 0; m < 6; m++) {
    std::fill(models[m].begin(), models[m].begin() + used, 0.0f);
    tables[m] = models[m].data();
  }
  FILE* f = Input_Stream(data, size);
  long long read = Read_Text_Models(f, tables, 6);
  fclose(f);
  if (read < 0 || read > (long long)size / 2 + 1) abort();
  unsigned sum = 0;
  for (int m = 0; m < 6; m++) {
    if (models[m][0] != 1.0f) abort();
    for (size_t k = 0; k < used; k++) sum += Encode_Probability(models[m][k]);
  }
  return sum == 1u ? 0 : 0;
}
