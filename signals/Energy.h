// RNA duplex free energy between the rRNA tail pattern and an upstream window,
// from nearest-neighbour stacking, bulge and internal-loop tables.
#pragma once

// Reads "stack.dat" and "loop.dat" through the data directory. A file that
// ends early or holds something other than a number ends the run (status 1).
void Load_Energy_Tables();

// Installs the tables directly, in kcal/mol: stack entries of 9e9 or more
// mark an impossible stack. Load_Energy_Tables ends here after reading.
void Set_Energy_Tables(const double stack[256], const double internal_loop[30], const double bulge[30]);

// Free energy (kcal/mol) of the most stable duplex; the pattern is lowered in
// place, the window must already be lower case. 4.0 when nothing pairs.
float Duplex_Energy(char* pattern, const char* window);

// The energies of count windows against one pattern, each exactly as
// Duplex_Energy would give it; several windows are worked on at once.
void Duplex_Energies(char* pattern, const char* const* windows, int count, float* energies);
