// Model matrices for annotation: read from a file (plain or gzip), made from
// freshly estimated probabilities, or chosen among the bundled ones.
#pragma once
#include <string>
#include <vector>

#include "model/BStrArray.h"

struct Coding_Model {
  std::string Name;          // "given", "self-trained", or the bundled model's name
  BString_Array Models[3];
  // The model of non-coding DNA a self-trained matrix carries as a seventh
  // record after the six coding ones; unused when Has_Noncoding is false.
  bool Has_Noncoding = false;
  BString_Array Noncoding;
  // Coding models of atypical genes (records eight to ten, after the
  // non-coding one), widened to five letters; unused when Has_Atypical is false.
  bool Has_Atypical = false;
  BString_Array Atypical[3];
};

// Reads the first three models of a matrix file (gzip allowed) and widens
// them to five letters, and the non-coding model when the file holds exactly
// seven complete records of which the seventh is one, or exactly ten of
// which the seventh is one and the last three are coding models of words of
// 9 letters over A, C, G, T (the atypical ones; else the file is read as a
// six-record matrix, whatever follows the third record). False with a reason naming the file, also for a
// matrix whose entries are all zero.
bool Read_Coding_Model(const std::string& path, Coding_Model& model, std::string& error);

// The models of six estimated probability tables (the first three are read),
// of the non-coding model when there is a seventh and of the atypical coding
// models when there are ten, exactly as they read
// back from a matrix file; built on up to `threads` threads. With
// `ambiguous_letters` false the coding tables keep their four letters instead
// of gaining N: they score every word of A, C, G and T the same, and the
// wider tables (5 MB each) would only serve words that hold another letter.
void Coding_Model_From_Probabilities(const std::vector<std::vector<float>>& probs, Coding_Model& model,
                                     int threads = 1, bool ambiguous_letters = true);

// Bundled models: the *.mat.gz files of the models folder of the data
// directory, by name. Empty when there are none.
std::vector<std::string> Bundled_Model_Files(const std::string& data_dir);
