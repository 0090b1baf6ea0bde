// RNA duplex free energy between the rRNA tail pattern and an upstream window,
// from nearest-neighbour stacking, bulge and internal-loop tables.
#pragma once
#include <cstdio>

const int Energy_Loop_Sizes = 30;  // loop sizes 1..30 in "loop.dat"

// Reads "stack.dat" and "loop.dat" through the data directory. A file that
// ends early or holds something other than a number ends the run (status 1).
void Load_Energy_Tables();

// The two readers behind it: 256 stacking energies; then for each loop size
// a line of size, internal-loop energy, bulge energy and one more number.
// False when the file ends early or a value is no usable number.
bool Read_Stack_Table(FILE* f, double stack[256]);
bool Read_Loop_Table(FILE* f, double internal_loop[Energy_Loop_Sizes], double bulge[Energy_Loop_Sizes]);

// Installs the tables directly, in kcal/mol: stack entries of 9e9 or more
// mark an impossible stack. Load_Energy_Tables ends here after reading.
void Set_Energy_Tables(const double stack[256], const double internal_loop[30], const double bulge[30]);

// Free energy (kcal/mol) of the most stable duplex; the pattern is lowered in
// place, the window must already be lower case. 4.0 when nothing pairs.
float Duplex_Energy(char* pattern, const char* window);

// The energies of count windows against one pattern, each exactly as
// Duplex_Energy would give it; several windows are worked on at once.
void Duplex_Energies(char* pattern, const char* const* windows, int count, float* energies);
