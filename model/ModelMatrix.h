// The model matrix writer: six (or any number of) model records of word
// length 9 over four letters, probabilities encoded as 16-bit integers.
#pragma once
#include <cstdint>
#include <cstdio>

const int Matrix_Word_Len = 9;
const int Matrix_Alphabet = 4;
const int Matrix_Entries = 349525;  // (4^10 - 1) / 3

// q = floor(p / (1/65535) + 0.5) with p held in single precision.
uint16_t Encode_Probability(float p);

// Writes one record: M, A, N as native 32-bit integers, then N encoded entries
// (probs[0 .. Matrix_Entries - 1]). Returns false when a write fails.
bool Write_Model_Record(FILE* out, const float* probs);
