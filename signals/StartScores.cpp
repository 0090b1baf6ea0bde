// placeholder until the start scores are written
#include "signals/StartScores.h"
void Set_RBS_Pattern(const char*) {}
void Locate_RBS(const DNASeq&, float*, float*, double, double) {}
void Simple_Start_Scores(const DNASeq&, float*, float*, double) {}
