#include "annotate/Models.h"

#include <dirent.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/DataFile.h"
#include "common/Fatal.h"
#include "model/ModelMatrix.h"
#include "model/NoncodingScores.h"

// Reads a whole file, gunzipping it when it is compressed.
static bool Read_Whole(const std::string& path, std::vector<char>& bytes, std::string& error)
{
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot read model " + path + (errno ? std::string(": ") + strerror(errno) : "");
    return false;
  }
  char block[1 << 16];
  int got;
  while ((got = gzread(f, block, sizeof block)) > 0) bytes.insert(bytes.end(), block, block + got);
  bool ok = got == 0;
  gzclose(f);
  if (!ok) error = "cannot read model " + path + " (corrupt compressed data)";
  return ok;
}

// Reads three model records; all_zero tells whether every probability they
// store (before the N letter is added) is 0.
static bool Models_From_Bytes(std::vector<char>& bytes, Coding_Model& model, bool* all_zero = nullptr,
                              const char** problem = nullptr)
{
  FILE* in = fmemopen(bytes.data(), bytes.size(), "rb");
  if (!in) return false;
  bool zero = true;
  for (int k = 0; k < 3; k++) {
    const char* wrong = model.Models[k].Read_Record(in);
    if (wrong) {
      fclose(in);
      if (problem) *problem = wrong;
      return false;
    }
    for (size_t e = 1; e < model.Models[k].Entries.size() && zero; e++) zero = model.Models[k].Entries[e] == 0;
    if (model.Models[k].Alphabet_Size != 5) model.Models[k].Add_N_Letter();
  }
  // Records four to six are not read by the predictor; a complete seventh
  // that ends the file is the non-coding model.
  BString_Array skipped;
  bool seventh = true;
  for (int k = 3; k < 6 && seventh; k++) seventh = skipped.Read_Record(in) == nullptr;
  bool noncoding = seventh && model.Noncoding.Read_Record(in) == nullptr && Is_Noncoding_Model(model.Noncoding);
  // Either the file ends here, or three atypical coding models end it (of
  // the same shape as the non-coding one: 9-letter words over A, C, G, T,
  // no entry 0).
  int c = noncoding ? fgetc(in) : 0;
  bool atypical = false;
  if (noncoding && c != EOF) {
    ungetc(c, in);
    atypical = true;
    for (int k = 0; k < 3 && atypical; k++)
      atypical = model.Atypical[k].Read_Record(in) == nullptr && Is_Noncoding_Model(model.Atypical[k]);
    atypical = atypical && fgetc(in) == EOF;
  }
  model.Has_Noncoding = noncoding && (c == EOF || atypical);
  model.Has_Atypical = atypical && model.Has_Noncoding;
  if (!model.Has_Noncoding) model.Noncoding = BString_Array();
  for (int k = 0; k < 3; k++) {
    if (!model.Has_Atypical) model.Atypical[k] = BString_Array();
    else model.Atypical[k].Add_N_Letter();
  }
  fclose(in);
  if (all_zero) *all_zero = zero;
  return true;
}

bool Read_Coding_Model(const std::string& path, Coding_Model& model, std::string& error)
{
  std::vector<char> bytes;
  errno = 0;
  if (!Read_Whole(path, bytes, error)) return false;
  if (bytes.size() < 12) {
    error = "model " + path + " is not a model matrix (too short)";
    return false;
  }
  bool all_zero = false;
  const char* problem = nullptr;
  if (!Models_From_Bytes(bytes, model, &all_zero, &problem)) {
    error = "model " + path + " is not a model matrix" + (problem ? std::string(" (") + problem + ")" : std::string());
    return false;
  }
  for (int k = 1; k < 3; k++)
    if (model.Models[k].Max_Str_Len != model.Models[0].Max_Str_Len ||
        model.Models[k].Alphabet_Size != model.Models[0].Alphabet_Size) {
      error = "the models of " + path + " differ in word length or alphabet size";
      return false;
    }
  if (all_zero) {
    error = "model " + path + " holds only zero probabilities";
    return false;
  }
  return true;
}

// One table as it reads back from its matrix record, widened to five letters
// when it is a coding model.
static void Table_To_Model(const std::vector<float>& probs, BString_Array& model, bool widen)
{
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  Write_Model_Record(out, probs.data());
  fclose(out);
  FILE* in = fmemopen(buffer, size, "rb");
  const char* wrong = in ? model.Read_Record(in) : "cannot read back";
  if (in) fclose(in);
  free(buffer);
  ZK_CHECK(wrong == nullptr, "Models", "Table_To_Model");
  if (widen && model.Alphabet_Size != 5) model.Add_N_Letter();
}

void Coding_Model_From_Probabilities(const std::vector<std::vector<float>>& probs, Coding_Model& model, int threads,
                                     bool ambiguous_letters)
{
  // The tables are independent: each is encoded and widened on its own thread.
  const bool noncoding = probs.size() > 6;
  const bool atypical = probs.size() >= 10;
  const int tables = atypical ? 7 : noncoding ? 4 : 3;
  auto build = [&](int k) {
    if (k < 3)
      Table_To_Model(probs[k], model.Models[k], ambiguous_letters);
    else if (k == 3)
      Table_To_Model(probs[6], model.Noncoding, false);
    else
      Table_To_Model(probs[k + 3], model.Atypical[k - 4], ambiguous_letters);
  };
  std::vector<std::thread> pool;
  std::atomic<int> next{0};
  auto work = [&] {
    for (int k; (k = next.fetch_add(1)) < tables;) build(k);
  };
  for (int t = 1; t < std::min(threads, tables); t++) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  model.Has_Noncoding = noncoding && Is_Noncoding_Model(model.Noncoding);
  if (!model.Has_Noncoding) model.Noncoding = BString_Array();
  model.Has_Atypical = atypical && model.Has_Noncoding;
  if (!model.Has_Atypical)
    for (BString_Array& m : model.Atypical) m = BString_Array();
}

std::vector<std::string> Bundled_Model_Files(const std::string& data_dir)
{
  std::vector<std::string> files;
  std::string folder = data_dir + "/models";
  DIR* d = opendir(folder.c_str());
  if (!d) return files;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".mat.gz") == 0) files.push_back(folder + "/" + name);
  }
  closedir(d);
  std::sort(files.begin(), files.end());
  return files;
}
