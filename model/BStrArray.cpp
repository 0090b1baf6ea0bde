// placeholder until the Markov model is written
#include "model/BStrArray.h"
BString_Array::BString_Array(FILE*) {}
void BString_Array::Add_N_Letter() {}
