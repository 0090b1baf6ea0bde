// The parameter file: six tokens, read without verification, but every value
// taken must be a finite number.
#include <cmath>

#include "driver/Parameters.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  for (bool given : {false, true}) {
    RunParameters par;
    if (given) par.FS_Penalty = -20, par.Gene_Penalty = 5, par.Hit_Pseudo_Count = 100;
    FILE* f = Input_Stream(data, size);
    std::string error;
    bool ok = Read_Parameter_Values(f, par, error);
    fclose(f);
    if (ok && !(std::isfinite(par.FS_Penalty) && std::isfinite(par.Start_Scale) && std::isfinite(par.Gene_Penalty) &&
                std::isfinite(par.Hit_Pseudo_Count)))
      abort();
    if (given && ok && (par.FS_Penalty != -20 || par.Gene_Penalty != 5 || par.Hit_Pseudo_Count != 100)) abort();
  }
  return 0;
}
