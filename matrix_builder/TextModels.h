// The text layout of the models: for each model a header of three integers
// (word length, alphabet size, entries), then one probability per word.
#pragma once
#include <cstdio>

// Reads count models of Matrix_Entries probabilities each into models[m].
// Reads are not verified: what the text does not hold is left as it was,
// and a token that is not a number stops every read after it. The empty
// word is certain (entry 0 is 1). Returns the probabilities read in all.
long long Read_Text_Models(FILE* in, float* const models[], int count);
