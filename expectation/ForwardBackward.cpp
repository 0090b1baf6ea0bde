// placeholder until the forward-backward pass is written
#include "expectation/ForwardBackward.h"
void Run_Forward_Backward(const DNASeq&, const CodingScores&, const float*, const float*, const unsigned char*,
                          const RunParameters&) {}
