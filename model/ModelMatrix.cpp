#include "model/ModelMatrix.h"

#include <cmath>
#include <vector>

uint16_t Encode_Probability(float p)
{
  const double unit = 1.5259021896696422e-05;  // 1 / 65535
  return (uint16_t)floor(p / unit + 0.5);
}

bool Write_Model_Record(FILE* out, const float* probs)
{
  const int32_t header[3] = {Matrix_Word_Len, Matrix_Alphabet, Matrix_Entries};
  if (fwrite(header, sizeof(int32_t), 3, out) != 3) return false;
  std::vector<uint16_t> encoded(Matrix_Entries);
  for (int k = 0; k < Matrix_Entries; k++) encoded[k] = Encode_Probability(probs[k]);
  return fwrite(encoded.data(), sizeof(uint16_t), Matrix_Entries, out) == (size_t)Matrix_Entries;
}
