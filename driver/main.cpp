/*
 * Exits with the status Run_Zelkan returns for the command line.
 */
#include "driver/Run.h"

int main(int argc, char** argv) { return Run_Zelkan(argc, argv); }
