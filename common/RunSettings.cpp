#include "common/RunSettings.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/DataFile.h"

bool Read_Parameter_Values(FILE* f, RunParameters& par, std::string& error)
{
  // Reads are not verified: a missing or non-numeric token leaves its setting
  // as it was, and every read after it finds nothing either. A value that is
  // read must be a finite number: nan or inf would drive the parse to one
  // gene over the whole sequence.
  bool finite = true;
  auto take = [&finite](double& field, double value) {
    finite = finite && std::isfinite(value);
    field = value;
  };
  double value[2], rbs_exponent = 0;
  fscanf(f, "%*s");
  if (par.FS_Penalty == -1) {
    if (fscanf(f, "%lf", &value[0]) == 1) take(par.FS_Penalty, value[0]);
  } else {
    fscanf(f, "%*f");
  }
  int got = fscanf(f, "%lf %lf", &value[0], &value[1]);
  if (got >= 1) take(par.Start_Scale, value[0]);
  if (got >= 2) take(rbs_exponent, value[1]);
  if (par.Gene_Penalty == -1) {
    if (fscanf(f, "%lf", &value[0]) == 1) take(par.Gene_Penalty, value[0]);
  } else {
    fscanf(f, "%*f");
  }
  if (par.Hit_Pseudo_Count == -1) {
    if (fscanf(f, "%lf", &value[0]) == 1) take(par.Hit_Pseudo_Count, value[0]);
  } else {
    fscanf(f, "%*f");
  }
  par.RBS_Constant = exp(rbs_exponent);
  if (!finite) {
    error = "ERROR:  Parameter file " + par.Param_File + " holds a value that is not a finite number";
    return false;
  }
  return true;
}

void Read_Parameter_File(RunParameters& par, bool announce)
{
  FILE* f = Open_Data_File(par.Param_File.c_str(), "r");
  if (announce) {
    fprintf(stderr, "Loading parameters file...");
    fflush(stderr);
  }
  std::string error;
  bool ok = Read_Parameter_Values(f, par, error);
  fclose(f);
  if (!ok) {
    fprintf(stderr, "%s\n", error.c_str());
    exit(1);
  }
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
