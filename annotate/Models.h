// Model matrices for annotation: read from a file (plain or gzip), made from
// freshly estimated probabilities, or chosen among the bundled ones.
#pragma once
#include <string>
#include <vector>

#include "model/BStrArray.h"

struct Coding_Model {
  std::string Name;          // "given", "self-trained", or the bundled model's name
  BString_Array Models[3];
};

// Reads the first three models of a matrix file (gzip allowed) and widens
// them to five letters. False with a reason naming the file, also for a
// matrix whose entries are all zero.
bool Read_Coding_Model(const std::string& path, Coding_Model& model, std::string& error);

// The models of six estimated probability tables (the first three are read).
void Coding_Model_From_Probabilities(const std::vector<std::vector<float>>& probs, Coding_Model& model);

// Bundled models: the *.mat.gz files of the models folder of the data
// directory, by name. Empty when there are none.
std::vector<std::string> Bundled_Model_Files(const std::string& data_dir);
