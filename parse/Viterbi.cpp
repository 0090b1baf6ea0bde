// placeholder until the parse is written
#include "parse/Parse.h"
std::vector<unsigned char> Find_Optimal_Parse(const DNASeq& seq, const CodingScores&, const float*, const float*,
                                              const RunParameters&, double* total)
{
  *total = 0;
  return std::vector<unsigned char>(seq.Length + 1, 12);
}
