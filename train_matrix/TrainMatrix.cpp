// train-matrix: estimates the six word-indexed Markov models of coding DNA
// from a genome and its annotated genes (or from the genome alone, by
// self-training with the predictor) and writes them as a model matrix or as
// the text layout that build-matrix converts.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "train_matrix/GeneSources.h"
#include "train_matrix/Genome.h"
#include "train_matrix/ModelOutput.h"
#include "train_matrix/SelfTraining.h"
#include "train_matrix/WordCounts.h"

// The models that search for genes during self-training generalise: short
// contexts, strong smoothing, so that genes missing from the current set are
// still found. The model written at the end is estimated from the final gene
// set with the -k and -s settings, sharper by default, which tells frames
// apart better inside the genes of this genome.
const int Round_Context_Cap = 7;
const double Round_Strength = 256.0;

struct Train_Options {
  const char* Genome_File = nullptr;
  const char* Gff_File = nullptr;
  const char* Table_File = nullptr;
  const char* Matrix_Out = nullptr;
  const char* Text_Out = nullptr;
  int Context_Cap = 8;
  double Strength = 4.0;
  int Rounds = 3;
  int Min_Orf_Codons = 300;
  std::string Predictor;
  std::string Data_Dir;
};

static void Print_Usage(const char* name)
{
  fprintf(stderr,
          "usage: %s [-g genes.gff3 | -t genes.tsv] [-o model.mat] [-x model.txt]\n"
          "       [-k context] [-s strength] [-r rounds] [-L codons] [-z zelkan] [-d data dir]\n"
          "       genome.fa[.gz]\n"
          "  -g  annotated genes as GFF3 (CDS lines)      -t  annotated genes as a gene table\n"
          "      without -g or -t the models are self-trained with the predictor\n"
          "  -o  write the model matrix                   -x  write the text models for build-matrix\n"
          "  -k  longest context used, 0..8 (default 8)   -s  smoothing strength > 0 (default 4)\n"
          "  -r  self-training rounds (default 3)         -L  shortest first-round ORF in codons (default 300)\n"
          "  -z  predictor program (default: zelkan next to this program)\n"
          "  -d  data directory for the predictor (default: $ZELKAN_DIR, else the data directory of the build)\n",
          name);
}

[[noreturn]] static void Fail(const std::string& message)
{
  fprintf(stderr, "ERROR:  %s\n", message.c_str());
  exit(1);
}

static bool Parse_Int(const char* text, int low, int high, int& value)
{
  char* end;
  long v = strtol(text, &end, 10);
  if (end == text || *end != 0 || v < low || v > high) return false;
  value = (int)v;
  return true;
}

static bool Parse_Positive(const char* text, double& value)
{
  char* end;
  double v = strtod(text, &end);
  if (end == text || *end != 0 || !(v > 0) || v > 1e12) return false;
  value = v;
  return true;
}

static bool Is_File(const std::string& path, bool executable)
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return !executable || access(path.c_str(), X_OK) == 0;
}

static void Report_Tally(const Gene_Tally& t)
{
  fprintf(stderr, "%d genes annotated, %d used for training", t.Read, t.Used);
  if (t.Flagged) fprintf(stderr, "; left out: %d pseudo, partial or joined", t.Flagged);
  if (t.Bad_Frame) fprintf(stderr, "%s %d with a length not a multiple of 3 or an in-frame stop",
                           t.Flagged ? "," : "; left out:", t.Bad_Frame);
  if (t.Outside) fprintf(stderr, ", %d beyond the end of their sequence", t.Outside);
  if (t.Unknown_Record) fprintf(stderr, ", %d on sequences missing from the FASTA file", t.Unknown_Record);
  fprintf(stderr, "\n");
}

static void Train_Models(const std::vector<Genome_Record>& records, const std::vector<Gene>& genes,
                         int context_cap, double strength, Word_Counts& counts,
                         std::vector<std::vector<float>>& models)
{
  counts.Clear();
  std::vector<uint8_t> sense;
  long bases = 0;
  for (const Gene& g : genes) {
    Gene_Sense_Digits(records[g.Record], g, sense);
    Count_Gene_Words(sense.data(), (int)sense.size(), counts);
    bases += (long)sense.size();
  }
  for (int m = 0; m < Model_Count; m++)
    Estimate_Model(counts.Counts[m].data(), context_cap, strength, models[m].data());
  fprintf(stderr, "Models estimated from %zu genes (%ld nuc.)\n", genes.size(), bases);
}

static bool Same_Genes(const std::vector<Gene>& a, const std::vector<Gene>& b)
{
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); k++)
    if (a[k].Left != b[k].Left || a[k].Right != b[k].Right || a[k].Reverse != b[k].Reverse) return false;
  return true;
}

struct Scratch_Dir {
  std::string Path;
  std::vector<std::string> Files;
  ~Scratch_Dir()
  {
    for (const std::string& f : Files) unlink(f.c_str());
    if (!Path.empty()) rmdir(Path.c_str());
  }
  std::string File(const char* name)
  {
    Files.push_back(Path + "/" + name);
    return Files.back();
  }
};

// Self-training; returns an empty text on success, else the reason of the
// failure (after the scratch files are removed).
static std::string Self_Train(const std::vector<Genome_Record>& records, const Train_Options& opt,
                              Word_Counts& counts, std::vector<std::vector<float>>& models)
{
  std::string exe_dir = Program_Directory();
  std::string predictor = opt.Predictor;
  if (predictor.empty()) {
    for (const char* guess : {"/zelkan", "/../driver/zelkan"})
      if (Is_File(exe_dir + guess, true)) {
        predictor = exe_dir + guess;
        break;
      }
    if (predictor.empty()) return "self-training needs the predictor zelkan; name it with -z";
  } else if (!Is_File(predictor, true)) {
    return "cannot run the predictor " + predictor;
  }
  std::vector<std::string> env;
  std::string data_dir = opt.Data_Dir;
  if (data_dir.empty() && !getenv("ZELKAN_DIR")) {
    for (const char* guess : {"/data", "/../data", "/../share/zelkan"})
      if (Is_File(exe_dir + guess + "/Zelkan.par", false)) {
        data_dir = exe_dir + guess;
        break;
      }
  }
  if (!data_dir.empty()) env.push_back("ZELKAN_DIR=" + data_dir);

  Scratch_Dir scratch;
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/train-matrix-XXXXXX";
  if (!mkdtemp(&pattern[0])) return "cannot create a scratch directory in " + std::string(tmp && *tmp ? tmp : "/tmp");
  scratch.Path = pattern;
  std::string fasta = scratch.File("genome.fa"), matrix = scratch.File("model.mat");
  std::string list = scratch.File("genes.txt"), log = scratch.File("zelkan.log");
  if (!Write_Fasta_Record(fasta.c_str(), records[0])) return "cannot write " + fasta;

  std::vector<Gene> genes;
  Find_Long_Orfs(records[0], 0, opt.Min_Orf_Codons, genes);
  fprintf(stderr, "Self-training on %s: %zu open reading frames of %d codons or more\n", records[0].Id.c_str(),
          genes.size(), opt.Min_Orf_Codons);
  if (genes.size() < 10) return "too few long open reading frames to start self-training (try a smaller -L)";
  Train_Models(records, genes, Round_Context_Cap, Round_Strength, counts, models);

  for (int round = 1; round <= opt.Rounds; round++) {
    if (!Write_Matrix_File(matrix.c_str(), models)) return "cannot write " + matrix;
    std::string error;
    int status = Run_Program(predictor, {"-R", "-m", matrix, fasta}, list.c_str(), log.c_str(), env, error);
    if (status != 0) {
      std::string why = error;
      if (status > 0) {
        why = predictor + " ended with status " + std::to_string(status);
        FILE* in = fopen(log.c_str(), "r");
        char line[512];
        while (in && fgets(line, sizeof line, in))
          if (strstr(line, "ERROR") || strstr(line, "usage")) {
            line[strcspn(line, "\n")] = 0;
            why += ": " + std::string(line);
            break;
          }
        if (in) fclose(in);
      }
      return why;
    }
    std::vector<Gene> predicted;
    if (!Read_Gene_List(list.c_str(), 0, predicted, error)) return error;
    Gene_Tally tally;
    Keep_Clean_Genes(records, predicted, tally);
    fprintf(stderr, "Round %d: %d complete genes predicted\n", round, tally.Used);
    if (predicted.size() < 10) return "the predictor found too few genes to train on";
    std::sort(predicted.begin(), predicted.end(), [](const Gene& a, const Gene& b) {
      return a.Left != b.Left ? a.Left < b.Left : a.Right < b.Right;
    });
    if (Same_Genes(predicted, genes)) {
      fprintf(stderr, "Gene set unchanged, stopping\n");
      break;
    }
    genes.swap(predicted);
    Train_Models(records, genes, Round_Context_Cap, Round_Strength, counts, models);
  }
  // The model written out serves the genes found, in this genome.
  Train_Models(records, genes, opt.Context_Cap, opt.Strength, counts, models);
  return std::string();
}

int main(int argc, char** argv)
{
  Train_Options opt;
  int errors = 0, c;
  while ((c = getopt(argc, argv, "g:t:o:x:k:s:r:L:z:d:h")) != -1) {
    switch (c) {
      case 'g': opt.Gff_File = optarg; break;
      case 't': opt.Table_File = optarg; break;
      case 'o': opt.Matrix_Out = optarg; break;
      case 'x': opt.Text_Out = optarg; break;
      case 'k': errors += !Parse_Int(optarg, 0, Longest_Context, opt.Context_Cap); break;
      case 's': errors += !Parse_Positive(optarg, opt.Strength); break;
      case 'r': errors += !Parse_Int(optarg, 0, 100, opt.Rounds); break;
      case 'L': errors += !Parse_Int(optarg, 1, 100000, opt.Min_Orf_Codons); break;
      case 'z': opt.Predictor = optarg; break;
      case 'd': opt.Data_Dir = optarg; break;
      default: errors++; break;
    }
  }
  if (optind + 1 != argc) errors++;
  else opt.Genome_File = argv[optind];
  if (!opt.Matrix_Out && !opt.Text_Out) errors++;
  if (opt.Gff_File && opt.Table_File) errors++;
  if (errors) {
    Print_Usage(argv[0]);
    return 1;
  }

  std::vector<Genome_Record> records;
  std::string error;
  fprintf(stderr, "Loading genome...");
  fflush(stderr);
  if (!Read_Genome(opt.Genome_File, records, error)) {
    fprintf(stderr, "\n");
    Fail(error);
  }
  size_t total = 0;
  for (const auto& r : records) total += r.Digits.size();
  fprintf(stderr, "done (%zu record%s, %zu nuc.)\n", records.size(), records.size() == 1 ? "" : "s", total);

  Word_Counts counts;
  std::vector<std::vector<float>> models(Model_Count, std::vector<float>(Matrix_Entries));
  if (opt.Gff_File || opt.Table_File) {
    std::vector<Gene> genes;
    Gene_Tally tally;
    bool ok = opt.Gff_File ? Read_Gff3(opt.Gff_File, records, genes, tally, error)
                           : Read_Gene_Table(opt.Table_File, records, genes, tally, error);
    if (!ok) Fail(error);
    Keep_Clean_Genes(records, genes, tally);
    Report_Tally(tally);
    if (genes.empty()) Fail("no usable gene to train on");
    Train_Models(records, genes, opt.Context_Cap, opt.Strength, counts, models);
  } else {
    std::string failure = Self_Train(records, opt, counts, models);
    if (!failure.empty()) Fail(failure);
  }

  if (opt.Matrix_Out && !Write_Matrix_File(opt.Matrix_Out, models)) Fail(std::string("cannot write ") + opt.Matrix_Out);
  if (opt.Text_Out && !Write_Text_Models(opt.Text_Out, models)) Fail(std::string("cannot write ") + opt.Text_Out);
  return 0;
}
