#include "matrix_builder/TextModels.h"

#include "model/ModelMatrix.h"

long long Read_Text_Models(FILE* in, float* const models[], int count)
{
  long long read = 0;
  for (int m = 0; m < count; m++) {
    float* model = models[m];
    int word_len, alphabet, entries;
    (void)!fscanf(in, "%d %d %d\n", &word_len, &alphabet, &entries);
    // A token that is not a number stops every read after it as well.
    for (int k = 0; k < Matrix_Entries; k++) {
      if (fscanf(in, "%e\n", &model[k]) != 1) break;
      read++;
    }
    model[0] = 1.0f;
  }
  return read;
}
