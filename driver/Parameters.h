// Command line, parameter file and the settings that depend on the sequence length.
#pragma once
#include "common/RunParameters.h"
#include "common/RunSettings.h"

// sscanf semantics: trailing text after the number is ignored.
bool Parse_Count(const char* text, int* value);     // an integer > 0
bool Parse_Amount(const char* text, double* value);  // a real >= 0

// Defaults, options, banner, parameter file, usage check (exit 1 on a usage error).
void Read_Run_Parameters(int argc, char** argv, RunParameters& par);

