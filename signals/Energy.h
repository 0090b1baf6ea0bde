// RNA duplex free energy between the rRNA tail pattern and an upstream window,
// from nearest-neighbour stacking, bulge and internal-loop tables.
#pragma once

// Reads "stack.dat" and "loop.dat" through the data directory.
void Load_Energy_Tables();

// Free energy (kcal/mol) of the most stable duplex; the pattern is lowered in
// place, the window must already be lower case. 4.0 when nothing pairs.
float Duplex_Energy(char* pattern, const char* window);
