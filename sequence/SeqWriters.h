// Writers of the corrected sequence; translations are DNASeq::Translate.
#pragma once
#include <cstdio>

#include "sequence/DNASeq.h"

// The sequence with placeholder bases at the frameshifts of the parse path:
// "nn" before an extra base, "n" after a missing one, 50 letters per line.
void Write_Corrected_Sequence(FILE* out, const DNASeq& seq, const unsigned char* path);
