#include "driver/Run.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "common/DataFile.h"
#include "common/Fatal.h"
#include "driver/Parameters.h"
#include "driver/Report.h"
#include "expectation/ForwardBackward.h"
#include "model/BStrArray.h"
#include "model/CodingScores.h"
#include "parse/Parse.h"
#include "plot/Plot.h"
#include "sequence/SeqWriters.h"
#include "signals/Similarity.h"
#include "signals/StartScores.h"

static void No_Memory() { Out_Of_Memory("malloc"); }

static void Load_Models(const RunParameters& par, BString_Array models[3])
{
  FILE* f = Open_Data_File(getenv("ZELKAN_DIR"), par.Matrix_File.c_str(), "rb");
  fprintf(stderr, "Loading Markov model...");
  fflush(stderr);
  for (int k = 0; k < 3; k++) {
    models[k] = BString_Array(f);
    fprintf(stderr, "(O%d", models[k].Order());
    if (models[k].Alphabet_Size == 5) {
      fprintf(stderr, ", N res.) ");
    } else {
      models[k].Add_N_Letter();
      fprintf(stderr, ") ");
    }
    fflush(stderr);
  }
  fclose(f);
  fprintf(stderr, "done\n");
  // The word indices of the coding scores are computed once for all three models.
  for (int k = 1; k < 3; k++) {
    if (models[k].Max_Str_Len != models[0].Max_Str_Len || models[k].Alphabet_Size != models[0].Alphabet_Size) {
      fprintf(stderr, "ERROR:  The models of %s differ in word length or alphabet size\n", par.Matrix_File.c_str());
      exit(1);
    }
  }
}

static void Write_Corrected(const DNASeq& seq, const unsigned char* path, const RunParameters& par)
{
  if (par.DNA_File.empty()) {
    Write_Corrected_Sequence(stdout, seq, path);
    return;
  }
  std::string name = par.DNA_File + ".cor";
  Check_Name_Length(name, "Corrected sequence file");
  FILE* out = Open_Data_File(nullptr, name.c_str(), "w");
  Write_Corrected_Sequence(out, seq, path);
  if (fclose(out) != 0) {
    fprintf(stderr, "ERROR:  Could not write file %s \n", name.c_str());
    exit(1);
  }
}

int Run_Zelkan(int argc, char** argv)
{
  std::set_new_handler(No_Memory);
  RunParameters par;
  Read_Run_Parameters(argc, argv, par);

  BString_Array models[3];
  Load_Models(par, models);

  FILE* in = par.DNA_File.empty() ? stdin : Open_Data_File(nullptr, par.DNA_File.c_str(), "r");
  fprintf(stderr, "Loading sequence...");
  fflush(stderr);
  DNASeq seq(in);
  if (in != stdin) fclose(in);
  const int n = seq.Length;
  fprintf(stderr, "%d nuc. read\n", n);
  if (n == 0) {
    fprintf(stderr, "Empty sequence...\n");
    return 0;
  }

  Adjust_For_Length(par, n);
  fprintf(stderr, "GC Proportion = %.1f%%\n", (seq.Composition[Base_G] + seq.Composition[Base_C]) * 100);

  CodingScores scores;
  scores.Allocate(n);
  std::vector<float> BF(n + 1, 0.0f), BR(n + 1, 0.0f);

  fprintf(stderr, "Locating possible RBS...");
  fflush(stderr);
  if (par.Simple_Starts) Simple_Start_Scores(seq, BF.data(), BR.data(), 0.1);
  else Locate_RBS(seq, BF.data(), BR.data(), par.Start_Scale, par.RBS_Constant);
  fprintf(stderr, "done\n");

  fprintf(stderr, "Computing coding probabilities...");
  fflush(stderr);
  Compute_Coding_Scores(seq, models, scores, par.Noncoding_Bias);
  for (auto& c : scores.C) c[n] = 0;
  fprintf(stderr, "done\n");

  if (par.Plots_Wanted)
    Setup_Plot_Pages(par.Plot_Width, par.Plot_Height, par.Offset, par.Range_From, par.Range_To, par.Plot_Overlap,
                     par.Plot_Length, par.Plot_Base.c_str());

  if (!par.Hit_File.empty())
    Apply_Similarity_Hits(par.Hit_File.c_str(), par.Hit_File_Tabular, n, scores, par.Hit_Pseudo_Count,
                          par.Plots_Wanted);

  double total = 0;
  std::vector<unsigned char> path = Find_Optimal_Parse(seq, scores, BF.data(), BR.data(), par, &total);

  if (par.Plots_Wanted && (par.Plot_Mask & (64 | 128))) Plot_GC(seq, par.Window, par.Plot_Mask);

  if (par.Expectation_Wanted) Run_Forward_Backward(seq, scores, BF.data(), BR.data(), path.data(), par);

  if (par.Plots_Wanted) {
    if (par.Plot_Mask & 1) Plot_Parse(path.data(), n);
    if (par.Plot_Mask & 2) Plot_Coding_Curves(scores, n, par.Window, par.Norm_Mode);
    Plot_Signals(seq, BF.data(), BR.data(), par.Start_Scale, par.Plot_Mask, par.TGA_Is_Sense);
  }

  if (par.Write_Corrected) Write_Corrected(seq, path.data(), par);

  if (par.Listing_Format == 'd') {
    if (!par.Expectation_Wanted) Print_Detailed_Table(seq, path.data(), scores, BF.data(), BR.data(), par);
  } else {
    Print_Gene_List(seq, path.data(), par);
  }

  if (par.Plots_Wanted) Save_Plot_Pages();
  if (fflush(stdout) != 0 || ferror(stdout)) {
    perror("stdout");
    return 1;
  }
  return 0;
}
