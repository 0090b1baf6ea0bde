#include "common/RunSettings.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/DataFile.h"

void Read_Parameter_File(RunParameters& par, bool announce)
{
  FILE* f = Open_Data_File(par.Param_File.c_str(), "r");
  if (announce) {
    fprintf(stderr, "Loading parameters file...");
    fflush(stderr);
  }
  // Reads are not verified: a missing or non-numeric token leaves its setting
  // as it was, and every read after it finds nothing either.
  double rbs_exponent = 0;
  fscanf(f, "%*s");
  if (par.FS_Penalty == -1) fscanf(f, "%lf", &par.FS_Penalty);
  else fscanf(f, "%*f");
  fscanf(f, "%lf %lf", &par.Start_Scale, &rbs_exponent);
  if (par.Gene_Penalty == -1) fscanf(f, "%lf", &par.Gene_Penalty);
  else fscanf(f, "%*f");
  if (par.Hit_Pseudo_Count == -1) fscanf(f, "%lf", &par.Hit_Pseudo_Count);
  else fscanf(f, "%*f");
  par.RBS_Constant = exp(rbs_exponent);
  fclose(f);
  if (announce) fprintf(stderr, "done\n");
}

void Adjust_For_Length(RunParameters& par, int n)
{
  // Every printed position, offset included, must stay a valid integer.
  if ((long long)par.Offset + n + 3 > INT_MAX) {
    fprintf(stderr, "ERROR:  Offset %d too large for a sequence of %d nucleotides\n", par.Offset, n);
    exit(1);
  }

  par.Window = 2 * (par.Window / 2) + 1;
  if (par.Window / 2 >= n) par.Window = 2 * n - 1;

  if (par.Plots_Wanted) {
    if (par.Plot_Base.empty()) {
      size_t dot = par.DNA_File.rfind('.');
      par.Plot_Base = dot == std::string::npos ? par.DNA_File : par.DNA_File.substr(0, dot);
    }
    char number[32];
    if (par.Range_From != -1) {
      snprintf(number, sizeof number, "%d", par.Range_From);
      par.Plot_Base += number;
    }
    if (par.Range_To != -1) {
      snprintf(number, sizeof number, "-%d", par.Range_To);
      par.Plot_Base += number;
    }
    Check_Name_Length(par.Plot_Base, "Plot base");
  }

  if (par.Range_From <= 0 || par.Range_From >= n) par.Range_From = 1;
  if (par.Range_To <= 0 || par.Range_To <= par.Range_From || par.Range_To > n) par.Range_To = n;
  par.Range_From--;
  par.Range_To--;

  if (par.Plot_Length < 0)
    par.Plot_Length = par.Range_To - par.Range_From >= 6000 ? 6000 : par.Range_To - par.Range_From + 1;
}
