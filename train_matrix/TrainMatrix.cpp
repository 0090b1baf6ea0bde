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

#include "common/DataFile.h"
#include "common/HelpVersion.h"
#include "training/GeneSources.h"
#include "training/Genome.h"
#include "training/ModelOutput.h"
#include "training/SelfTraining.h"
#include "training/WordCounts.h"

// The defaults stand for options left out. The const char pointers are null when not given and
// otherwise point into argv, so nothing here frees them. An empty Predictor or Data_Dir leaves the
// choice to Self_Train_With_Predictor.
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
  int Genetic_Code = 11;  // 4: TGA reads tryptophan
  std::string Predictor;
  std::string Data_Dir;
  // Records after the six coding models in the matrix: the non-coding model,
  // and then the atypical coding models.
  bool Noncoding = false, Atypical = false;
};

static void Print_Usage(const char* name)
{
  fprintf(stderr,
          "usage: %s [-g genes.gff3 | -t genes.tsv] [-o model.mat] [-x model.txt]\n"
          "       [-k context] [-s strength] [-r rounds] [-L codons] [-c code] [-z zelkan] [-d data dir]\n"
          "       genome.fa[.gz]\n"
          "  -g  annotated genes as GFF3 (CDS lines)      -t  annotated genes as a gene table\n"
          "      without -g or -t the models are self-trained with the predictor\n"
          "  -o  write the model matrix                   -x  write the text models for build-matrix\n"
          "  -k  longest context used, 0..8 (default 8)   -s  smoothing strength > 0 (default 4)\n"
          "  -r  self-training rounds (default 3)         -L  shortest first-round ORF in codons (default 300)\n"
          "  -c  genetic code 11 (default) or 4 (TGA read as tryptophan)\n"
          "  -z  predictor program (default: zelkan next to this program)\n"
          "  -d  data directory for the predictor (default: $ZELKAN_DIR, else the data directory of the build)\n"
          "  --noncoding  also the non-coding model (7th record of -o)\n"
          "  --atypical   also it and the atypical coding models (records 7 to 10 of -o)\n",
          name);
}

// exit() runs no destructors of local objects, so this must not be called while a Scratch_Dir is
// alive, or its files stay on disk. Self_Train_With_Predictor therefore returns its reason as
// text, and main calls Fail afterwards.
[[noreturn]] static void Fail(const std::string& message)
{
  fprintf(stderr, "ERROR:  %s\n", message.c_str());
  exit(1);
}

// The whole text must be a number: "" and "12x" are refused. On failure value is left untouched. A
// number too large for long is clamped by strtol and then fails the range test.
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
  // Written as !(v > 0) because a NaN compares false with everything and would pass a test of v <=
  // 0. The upper limit also stops infinity.
  if (end == text || *end != 0 || !(v > 0) || v > 1e12) return false;
  value = v;
  return true;
}

// The S_ISREG test matters for programs too, since a directory usually has its execute bit set and
// would pass access() alone.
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
  // The first reason printed opens the list: with Flagged 0 and Bad_Frame 1 the text is "; left
  // out: 1 with a length...", with Flagged 2 it continues with ", 1 with a length...".
  if (t.Bad_Frame) fprintf(stderr, "%s %d with a length not a multiple of 3 or an in-frame stop",
                           t.Flagged ? "," : "; left out:", t.Bad_Frame);
  if (t.Outside) fprintf(stderr, ", %d beyond the end of their sequence", t.Outside);
  if (t.Unknown_Record) fprintf(stderr, ", %d on sequences missing from the FASTA file", t.Unknown_Record);
  fprintf(stderr, "\n");
}

// Owns a temporary directory and removes it at the end of its scope. The files go first, because
// rmdir only removes an empty directory. An empty Path means that no directory was made. A copy
// would delete the same files a second time, so others hold a pointer to it.
struct Scratch_Dir {
  std::string Path;
  std::vector<std::string> Files;
  ~Scratch_Dir()
  {
    for (const std::string& f : Files) unlink(f.c_str());
    if (!Path.empty()) rmdir(Path.c_str());
  }
  // Only registers the name for removal and returns the full path; the file itself is created by
  // whoever writes it. A registered file that never came into being just makes unlink fail, which
  // is ignored.
  std::string File(const char* name)
  {
    Files.push_back(Path + "/" + name);
    return Files.back();
  }
};

// A self-training round run by the predictor program, one record at a time.
struct Program_Round {
  std::string Predictor;
  std::vector<std::string> Env;
  // Borrowed from the frame of Self_Train_With_Predictor, which outlives the rounds.
  Scratch_Dir* Scratch;
  const std::vector<Genome_Record>* Records;
  std::vector<std::string> Fasta;  // one file per record
  bool TGA_Is_Sense;
};

// The callback that Self_Train is given for prediction: it saves the current models, runs the
// predictor on each record's FASTA file and reads the printed genes back. The first failure ends
// the round with false and a reason in error.
static bool Run_Predictor_Round(const std::vector<std::vector<float>>& models, double noncoding_bias,
                                std::vector<Gene>& genes, std::string& error, void* context)
{
  Program_Round& r = *(Program_Round*)context;
  // These three names must match the ones registered in Self_Train_With_Predictor. A file under
  // another name would be left behind and keep rmdir from removing the directory. They are reused
  // for each record and round.
  std::string matrix = r.Scratch->Path + "/model.mat", list = r.Scratch->Path + "/genes.txt",
              log = r.Scratch->Path + "/zelkan.log";
  if (!Write_Matrix_File(matrix.c_str(), models)) {
    error = "cannot write " + matrix;
    return false;
  }
  for (size_t k = 0; k < r.Fasta.size(); k++) {
    std::vector<std::string> args = {"-R", "-m", matrix, r.Fasta[k]};
    // Options are inserted at the front so that the FASTA path stays last. This -d is the
    // predictor's own switch, not the data directory of this program's -d, which travels as
    // ZELKAN_DIR in Env.
    if (r.TGA_Is_Sense) args.insert(args.begin(), "-d");
    // The value is joined to its letter, with the six decimals of std::to_string: a bias of 0.5
    // gives "-i0.500000".
    if (noncoding_bias > 0) args.insert(args.begin(), "-i" + std::to_string(noncoding_bias));
    int status = Run_Program(r.Predictor, args, list.c_str(), log.c_str(), r.Env, error);
    if (status != 0) {
      // A status of -1 comes with a reason already set by Run_Program. Only a positive one needs a
      // message built here, from the first log line that holds "ERROR" or "usage".
      if (status > 0) {
        error = r.Predictor + " ended with status " + std::to_string(status);
        FILE* in = fopen(log.c_str(), "r");
        char line[512];
        while (in && fgets(line, sizeof line, in))
          if (strstr(line, "ERROR") || strstr(line, "usage")) {
            line[strcspn(line, "\n")] = 0;
            error += ": " + std::string(line);
            break;
          }
        if (in) fclose(in);
      }
      return false;
    }
    // The list has to be read before the next record's run overwrites it. The index k ties the
    // genes to their entry in the records, as Fasta is filled in the same order.
    if (!Read_Gene_List(list.c_str(), (int)k, genes, error)) return false;
  }
  return true;
}

// Self-training with the predictor program; returns an empty text on success,
// else the reason of the failure (after the scratch files are removed).
static std::string Self_Train_With_Predictor(const std::vector<Genome_Record>& records, const Train_Options& opt,
                                             Word_Counts& counts, std::vector<std::vector<float>>& models)
{
  std::string exe_dir = Program_Directory();
  std::string predictor = opt.Predictor;
  if (predictor.empty()) {
    // Looks beside this program first, then in a sibling directory named driver: a program in
    // build/train finds build/driver/zelkan.
    for (const char* guess : {"/zelkan", "/../driver/zelkan"})
      if (Is_File(exe_dir + guess, true)) {
        predictor = exe_dir + guess;
        break;
      }
    if (predictor.empty()) return "self-training needs the predictor zelkan; name it with -z";
  } else if (!Is_File(predictor, true)) {
    // A name given with -z is taken as a path, without a search through PATH, so a bare "zelkan"
    // means a file in the current directory.
    return "cannot run the predictor " + predictor;
  }
  std::vector<std::string> env;
  // The predictor reads the data of -d, else this program's own (ZELKAN_DIR,
  // else the data bundled beside it).
  const std::string data_dir = opt.Data_Dir.empty() ? Data_Directory() : opt.Data_Dir;
  if (!data_dir.empty()) env.push_back("ZELKAN_DIR=" + data_dir);

  // Declared before anything that can fail below, so every later return removes what was written
  // so far.
  Scratch_Dir scratch;
  const char* tmp = getenv("TMPDIR");
  // mkdtemp overwrites the six X in place, hence the writable buffer. A TMPDIR that is set but
  // empty counts as unset.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/train-matrix-XXXXXX";
  if (!mkdtemp(&pattern[0])) return "cannot create a scratch directory in " + std::string(tmp && *tmp ? tmp : "/tmp");
  scratch.Path = pattern;
  // Registered before they exist, so that they are removed even if a round breaks off halfway.
  scratch.File("model.mat");
  scratch.File("genes.txt");
  scratch.File("zelkan.log");
  Program_Round round{predictor, env, &scratch, &records, {}, opt.Genetic_Code == 4};
  // The sequences do not change between rounds, so each record is written once, as record0.fa,
  // record1.fa and so on.
  for (size_t k = 0; k < records.size(); k++) {
    std::string name = "record" + std::to_string(k) + ".fa";
    round.Fasta.push_back(scratch.File(name.c_str()));
    if (!Write_Fasta_Record(round.Fasta.back().c_str(), records[k])) return "cannot write " + round.Fasta.back();
  }

  Self_Training_Settings settings;
  settings.Rounds = opt.Rounds;
  settings.Min_Orf_Codons = opt.Min_Orf_Codons;
  settings.TGA_Is_Sense = opt.Genetic_Code == 4;
  settings.Context_Cap = opt.Context_Cap;
  settings.Strength = opt.Strength;
  settings.Announce = true;
  // The matrix records are told apart by position, so the atypical models in records 8 to 10 need
  // the non-coding model in record 7 before them.
  settings.Train_Noncoding = opt.Noncoding || opt.Atypical;
  settings.Train_Atypical = opt.Atypical;
  return Self_Train(records, settings, Run_Predictor_Round, &round, counts, models);
}

// A colon marks a letter that takes a value. The same string goes to Answer_Help_Or_Version and to
// getopt_long, so a new option is added here and in the switch of main.
static const char* const Option_String = "g:t:o:x:k:s:r:L:c:z:d:h";

static const char Help[] =
    "usage: train-matrix [options] -o model.mat genome.fa[.gz]\n"
    "Estimates the Markov models of coding DNA that zelkan reads, from a genome and\n"
    "its annotated genes or, without annotation, by self-training with zelkan.\n"
    "\n"
    "  -g file   annotated genes as GFF3 (CDS lines)\n"
    "  -t file   annotated genes as a gene table\n"
    "  -o file   write the model matrix (what zelkan -m reads)\n"
    "  -x file   write the six models as text, the input of build-matrix\n"
    "  -k n      longest context used, 0 to 8 letters (default 8)\n"
    "  -s x      smoothing strength, > 0 (default 4)\n"
    "  -r n      self-training rounds (default 3)\n"
    "  -L n      shortest first-round open reading frame, in codons (default 300)\n"
    "  -c n      genetic code: 11 (default) or 4, where TGA reads tryptophan\n"
    "  -z file   the predictor used for self-training (default: zelkan beside this program)\n"
    "  -d dir    data directory of the predictor (default: $ZELKAN_DIR, else the bundled data)\n"
    "  --noncoding  write the model of non-coding DNA, estimated from the stretches\n"
    "            outside the genes, as a seventh record of -o (as zelkan-annotate does)\n"
    "  --atypical   write it and, as records eight to ten, coding models of the genes\n"
    "            poor in G and C at third codon positions\n"
    "  -h        the short usage text, on standard error\n"
    "  --help    this text\n"
    "  --version the version\n"
    "\n"
    "At least one of -o and -x is needed; -x holds the six coding models only.\n"
    "See train-matrix(1).\n";

// Checks the whole command line, loads the genome, fills the models from annotated genes or by
// self-training, and writes the outputs last. A failed training therefore leaves existing output
// files as they were.
int main(int argc, char** argv)
{
  Answer_Help_Or_Version(argc, argv, Option_String, "train-matrix", Help);
  Train_Options opt;
  int errors = 0, c;
  // Values from 256 up cannot collide with the character codes that getopt_long returns for the
  // short options.
  enum { Opt_Noncoding = 256, Opt_Atypical };
  static const option Long_Options[] = {{"noncoding", no_argument, nullptr, Opt_Noncoding},
                                        {"atypical", no_argument, nullptr, Opt_Atypical},
                                        {nullptr, 0, nullptr, 0}};
  // Errors are counted instead of ending the loop, so the usage text appears once, before the
  // genome is loaded.
  while ((c = getopt_long(argc, argv, Option_String, Long_Options, nullptr)) != -1) {
    switch (c) {
      case Opt_Noncoding: opt.Noncoding = true; break;
      case Opt_Atypical: opt.Atypical = true; break;
      case 'g': opt.Gff_File = optarg; break;
      case 't': opt.Table_File = optarg; break;
      case 'o': opt.Matrix_Out = optarg; break;
      case 'x': opt.Text_Out = optarg; break;
      case 'k': errors += !Parse_Int(optarg, 0, Longest_Context, opt.Context_Cap); break;
      case 's': errors += !Parse_Positive(optarg, opt.Strength); break;
      case 'r': errors += !Parse_Int(optarg, 0, 100, opt.Rounds); break;
      case 'L': errors += !Parse_Int(optarg, 1, 100000, opt.Min_Orf_Codons); break;
      case 'c':
        // The range test alone would let through codes such as 2, which are refused by the second
        // test.
        if (!Parse_Int(optarg, 1, 99, opt.Genetic_Code) || (opt.Genetic_Code != 11 && opt.Genetic_Code != 4)) errors++;
        break;
      case 'z': opt.Predictor = optarg; break;
      case 'd': opt.Data_Dir = optarg; break;
      // The letter h has no case of its own and lands here with unknown options: usage text and
      // status 1.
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
    // Ends the unfinished "Loading genome..." line so that the error message starts on its own.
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
    // The readers do not compare positions with the sequence lengths, so this has to come before
    // training. It also sets Used, which the report prints.
    Keep_Clean_Genes(records, genes, tally, opt.Genetic_Code == 4);
    Report_Tally(tally);
    if (genes.empty()) Fail("no usable gene to train on");
    Train_Models(records, genes, opt.Context_Cap, opt.Strength, counts, models, true);
    // Only the two switches are set; the remaining settings keep their defaults, as no rounds are
    // run here.
    Self_Training_Settings extra;
    extra.Train_Noncoding = opt.Noncoding || opt.Atypical;
    extra.Train_Atypical = opt.Atypical;
    Train_Extra_Models(records, genes, extra, counts, models);
  } else {
    std::string failure = Self_Train_With_Predictor(records, opt, counts, models);
    if (!failure.empty()) Fail(failure);
  }

  if (opt.Matrix_Out && !Write_Matrix_File(opt.Matrix_Out, models)) Fail(std::string("cannot write ") + opt.Matrix_Out);
  // The text output holds the six coding models only. The extra records are cut off after the
  // matrix is written; doing it earlier would lose them from -o.
  models.resize(Model_Count);
  if (opt.Text_Out && !Write_Text_Models(opt.Text_Out, models)) Fail(std::string("cannot write ") + opt.Text_Out);
  return 0;
}
