// Writing the six estimated models: as the text layout that build-matrix
// converts, or directly as a model matrix.
#pragma once
#include <vector>

// models: six arrays of Matrix_Entries probabilities.
// Text: for each model a line "9 4 349525", then one value a line, printed
// with nine significant digits so that reading it back as single precision
// gives the same value (and build-matrix the same bytes as Write_Matrix_File).
bool Write_Text_Models(const char* path, const std::vector<std::vector<float>>& models);
bool Write_Matrix_File(const char* path, const std::vector<std::vector<float>>& models);
