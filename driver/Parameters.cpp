/*
 * Fills a RunParameters in a fixed order: defaults, options through getopt, the parameter file for
 * settings still at their "not given" mark, and last the sequence name. A bad number does not stop
 * the reading; it is counted in errors, and the usage text and exit come only after the parameter
 * file has been read. The RBS pattern is handed to Set_RBS_Pattern instead of being stored in par.
 */
#include "driver/Parameters.h"

#include <getopt.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/DataFile.h"
#include "common/HelpVersion.h"
#include "common/RunSettings.h"
#include "driver/HelpText.h"
#include "signals/StartScores.h"

static const char* const Option_String = "CdtREhem:w:S:G:f:n:b:B:p:r:o:x:y:u:v:c:l:a:s:O:g::i::";

// *value is written only on success, so a rejected option leaves its setting as it was: "12abc"
// gives 12, while "0" and "abc" give false.
bool Parse_Count(const char* text, int* value)
{
  int v;
  if (sscanf(text, "%d", &v) != 1 || v <= 0) return false;
  *value = v;
  return true;
}

bool Parse_Amount(const char* text, double* value)
{
  double v;
  // Written as !(v >= 0) so that nan, for which v >= 0 is false, is rejected as well.
  if (sscanf(text, "%lf", &v) != 1 || !(v >= 0)) return false;
  *value = v;
  return true;
}

static void Print_Usage()
{
  fprintf(stderr,
          "usage: Zelkan++ [-m matrix] [-n norm] [-w window] [-o offset] [-f FS penalty]\n"
          "                [-d] [-e] [-ggr. file]  [-x resx] [-y resy] [-u from] [-v to]\n"
          "                [-c overlap] [-l length] [-r RBS pat] [-R] [-i] [-G Gene pen]\n"
          "                [-B tabul. NCBI BlastX file]  [-b simil file] [-t]  [-E] [-C]\n"
          "                [-p{sdh}]  [-h]  [-S BlastX pseudo-count] [-O overlap factor]\n"
          "                [fasta_file]\n");
}

static void Set_File_Name(std::string& field, const char* value, const char* what)
{
  Check_Name_Length(value, what);
  field = value;
}

void Read_Run_Parameters(int argc, char** argv, RunParameters& par)
{
  // Must come before getopt, which knows only short options here and would count --help as an
  // error.
  Answer_Help_Or_Version(argc, argv, Option_String, "zelkan", Zelkan_Help);
  par = RunParameters();
  optind = 0;  // full rescan, so that a run can be read more than once
  int errors = 0;
  int c;
  double amount;
  int count;
  while ((c = getopt(argc, argv, Option_String)) != -1) {
    switch (c) {
      case 'C': par.Write_Corrected = true; break;
      case 'd': par.TGA_Is_Sense = true; break;
      case 't': par.Write_Translations = true; break;
      case 'R': par.Extend_Frameshifted = false; break;
      case 'E':
        // Options act in the order typed: -O after -E sets the overlap factor again, while -O
        // before it is overwritten with 0.
        par.Simple_Starts = true;
        par.Overlap_Factor = 0;
        par.Prior_Coding = 0.1f;
        par.Prior_Intergenic = 0.9f;
        par.Prior_Overlap = 0;
        break;
      case 'e': par.Expectation_Wanted = true; break;
      case 'm': Set_File_Name(par.Matrix_File, optarg, "Model matrix file"); break;
      case 'a': Set_File_Name(par.Param_File, optarg, "Parameter file"); break;
      case 'b':
      case 'B':
        Set_File_Name(par.Hit_File, optarg, "Similarity hit file");
        par.Hit_File_Tabular = c == 'B';
        break;
      case 'w': errors += !Parse_Count(optarg, &par.Window); break;
      case 'o': errors += !Parse_Count(optarg, &par.Offset); break;
      case 'x': errors += !Parse_Count(optarg, &par.Plot_Width); break;
      case 'y': errors += !Parse_Count(optarg, &par.Plot_Height); break;
      case 'u': errors += !Parse_Count(optarg, &par.Range_From); break;
      case 'v': errors += !Parse_Count(optarg, &par.Range_To); break;
      case 'c': errors += !Parse_Count(optarg, &par.Plot_Overlap); break;
      case 'l': errors += !Parse_Count(optarg, &par.Plot_Length); break;
      case 's': errors += !Parse_Count(optarg, &par.Plot_Mask); break;
      case 'n':
        // -n counts from 1 and Norm_Mode from 0, so the default mode 1 is what -n 2 selects.
        if (Parse_Count(optarg, &count)) par.Norm_Mode = count - 1;
        else errors++;
        break;
      case 'S': errors += !Parse_Amount(optarg, &par.Hit_Pseudo_Count); break;
      case 'G': errors += !Parse_Amount(optarg, &par.Gene_Penalty); break;
      case 'O': errors += !Parse_Amount(optarg, &par.Overlap_Factor); break;
      case 'f':
        // The penalty is typed as a positive amount and stored negative: -f 15 becomes -15.
        if (Parse_Amount(optarg, &amount)) par.FS_Penalty = -amount;
        else errors++;
        break;
      case 'p':
        par.Listing_Format = optarg[0];
        if (par.Listing_Format != 's' && par.Listing_Format != 'd' && par.Listing_Format != 'h') errors++;
        break;
      case 'r':
        if (strlen(optarg) < 12) Set_RBS_Pattern(optarg);
        else errors++;
        break;
      case 'g':
        par.Plots_Wanted = true;
        // An optional value must be joined to its letter (-gname). Without one the base is left
        // empty, and Adjust_For_Length derives it from the sequence file's name.
        if (optarg) Set_File_Name(par.Plot_Base, optarg, "Plot base");
        else par.Plot_Base.clear();
        break;
      case 'i':
        // Without a value the bias is -log(0.93), about 0.073; a given value is used as it stands.
        if (!optarg) par.Noncoding_Bias = -log(0.93);
        else errors += !Parse_Amount(optarg, &par.Noncoding_Bias);
        break;
      default: errors++; break;  // -h, an unknown letter or a missing value
    }
  }

  fprintf(stderr, "Zelkan rel. 1.0\n");
  Read_Parameter_File(par, true);
  // Placed after the file is read, so that a penalty of -1000 or less from either source becomes
  // minus infinity, which forbids frameshifts.
  if (par.FS_Penalty <= -1000) par.FS_Penalty = -INFINITY;

  // With no operand DNA_File stays empty, which makes the run read standard input.
  if (argc - optind == 1) Set_File_Name(par.DNA_File, argv[optind], "Sequence file");
  else if (argc - optind > 1) errors++;

  if (errors) {
    Print_Usage();
    exit(1);
  }
}
