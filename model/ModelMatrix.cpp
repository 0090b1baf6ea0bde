#include "model/ModelMatrix.h"

#include <cmath>
#include <vector>

uint16_t Encode_Probability(float p)
{
  const double unit = 1.5259021896696422e-05;  // 1 / 65535
  // Rounded to the nearest code: floor(x) is at least 1 exactly when x is,
  // and for such x the conversion's truncation is the floor.
  const double x = p / unit + 0.5;
  // Only probabilities in [0, 1] have a code. Anything else is held to the
  // nearer end instead of wrapping around 16 bits, where a text value of
  // 1.00001 would become 0, an impossible letter; not a number becomes 0.
  if (!(x >= 1)) return 0;
  if (x >= 65536) return 65535;
  return (uint16_t)x;
}

bool Write_Model_Record(FILE* out, const float* probs)
{
  const int32_t header[3] = {Matrix_Word_Len, Matrix_Alphabet, Matrix_Entries};
  if (fwrite(header, sizeof(int32_t), 3, out) != 3) return false;
  std::vector<uint16_t> encoded(Matrix_Entries);
  for (int k = 0; k < Matrix_Entries; k++) encoded[k] = Encode_Probability(probs[k]);
  return fwrite(encoded.data(), sizeof(uint16_t), Matrix_Entries, out) == (size_t)Matrix_Entries;
}
