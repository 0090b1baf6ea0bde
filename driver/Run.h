#pragma once

// One whole run of the predictor, from the command line to the exit status.
int Run_Zelkan(int argc, char** argv);
