// Every run-wide setting: built-in defaults, then the command line, then the
// parameter file. Filled once at start-up, adjusted once n is known, then read-only.
#pragma once
#include <string>

struct RunParameters {
  std::string Matrix_File = "default.mat";
  std::string Param_File = "Zelkan.par";
  std::string DNA_File;   // empty: standard input
  std::string Hit_File;   // empty: none
  bool Hit_File_Tabular = false;
  bool Plots_Wanted = false;
  std::string Plot_Base;
  char Listing_Format = 0;  // 's', 'd', 'h', or 0 (behaves as 's')
  bool Expectation_Wanted = false;
  bool Simple_Starts = false;
  bool Write_Corrected = false;
  bool Write_Translations = false;
  bool TGA_Is_Sense = false;
  bool Extend_Frameshifted = true;
  int Window = 97;
  int Norm_Mode = 1;
  int Offset = 0;
  int Range_From = -1;
  int Range_To = -1;
  int Plot_Overlap = -1;
  int Plot_Length = -1;
  int Plot_Width = 900;
  int Plot_Height = 300;
  int Plot_Mask = 255;
  double FS_Penalty = -1;        // -1: not given; -inf: frameshifts forbidden
  double Gene_Penalty = -1;      // -1: not given
  double Hit_Pseudo_Count = -1;  // -1: not given
  double Overlap_Factor = 0.5;
  double Noncoding_Bias = 0;
  double Start_Scale = 0;
  double RBS_Constant = 1;  // e to the fourth value of the parameter file
  float Prior_Coding = 0.9f;
  float Prior_Intergenic = 0.09f;
  float Prior_Overlap = 0.01f;
  bool Quiet = false;  // no progress messages (records predicted side by side)
};
