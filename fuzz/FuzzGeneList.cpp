// The gene list of the predictor as self-training reads it back.
#include "fuzz/FuzzInput.h"
#include "training/SelfTraining.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static Input_File file;
  std::vector<Gene> genes;
  std::string error;
  if (!Read_Gene_List(file.Path(data, size), 0, genes, error)) abort();
  for (const Gene& g : genes)
    if (g.Left < 0 || g.Right < g.Left) abort();
  return 0;
}
