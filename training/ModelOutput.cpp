/*
 * Writes model arrays to disk one after another in the order given, either as text or through
 * Write_Model_Record; the text form reads Matrix_Entries values from each array.
 */
#include "training/ModelOutput.h"

#include <cstdio>

#include "model/ModelMatrix.h"

bool Write_Text_Models(const char* path, const std::vector<std::vector<float>>& models)
{
  FILE* out = fopen(path, "w");
  if (!out) return false;
  // Once a write fails, ok stays false and skips the remaining output, but the file is still
  // closed.
  bool ok = true;
  for (const auto& model : models) {
    ok = ok && fprintf(out, "%d %d %d\n", Matrix_Word_Len, Matrix_Alphabet, Matrix_Entries) > 0;
    for (int k = 0; k < Matrix_Entries && ok; k++) ok = fprintf(out, "%.8e\n", (double)model[k]) > 0;
  }
  if (ferror(out)) ok = false;
  if (fclose(out) != 0) ok = false;
  return ok;
}

bool Write_Matrix_File(const char* path, const std::vector<std::vector<float>>& models)
{
  FILE* out = fopen(path, "wb");
  if (!out) return false;
  bool ok = true;
  for (const auto& model : models) ok = ok && Write_Model_Record(out, model.data());
  if (ferror(out)) ok = false;
  if (fclose(out) != 0) ok = false;
  return ok;
}
