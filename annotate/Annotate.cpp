// zelkan-annotate: genes and frameshifts of a whole assembly in one command.
// Every record is predicted with the same engine and settings as zelkan; the
// model is self-trained on the assembly (or given, or for inputs too small to
// train on, chosen per record among the bundled ones), and the results are
// written as GFF3, protein and gene FASTA, a frameshift table, the corrected
// assembly and a summary.
#include <getopt.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "annotate/Assembly.h"
#include "annotate/GapGenes.h"
#include "annotate/GeneCalls.h"
#include "annotate/Models.h"
#include "annotate/OutputFiles.h"
#include "annotate/Outputs.h"
#include "annotate/Pieces.h"
#include "annotate/ShiftReview.h"
#include "annotate/StartArrays.h"
#include "annotate/StartLearning.h"
#include "common/DataFile.h"
#include "common/Fatal.h"
#include "common/HelpVersion.h"
#include "common/RunSettings.h"
#include "common/Version.h"
#include "evidence/Diamond.h"
#include "evidence/LongReads.h"
#include "evidence/ShiftEvidence.h"
#include "pipeline/Predict.h"
#include "plot/Plot.h"
#include "signals/Energy.h"
#include "signals/StartScores.h"
#include "signals/StartSignal.h"
#include "training/ModelOutput.h"
#include "training/SelfTraining.h"

namespace {

// Inputs shorter than this are not self-trained: each record gets the
// bundled model that explains it best.
const long long Min_Training_Length = 20000;
// Self-training stops once a round changes no more than this share of the genes.
const double Training_Stop_Fraction = 0.03;
// The first self-training round lowers the non-coding score by this many
// nats per base, to take in genes unlike the long open reading frames.
const double First_Round_Bias = 0.04;
// Genes of that lowered round which the plain round drops train the final
// model too when an open reading frame that long would arise by chance in
// the genome with at most this probability (S. aureus, poor in G and C: 183
// nt or more; E. coli 300, M. tuberculosis 561): the final model scores best
// the genes it was estimated from, and the long genes the plain round loses
// are mostly real, the short ones mostly not.
const double First_Round_Keep_Chance = 0.01;
// Rounds of self-training: the lowered one and one with the plain score, after
// which the gene set hardly changes (a third round moves ~1 % of the genes and
// no figure of accuracy).
const int Training_Rounds = 2;
// Added at every base to the scores of the atypical coding models where they
// are weighed against the genome's own and non-coding DNA over an open
// reading frame: a small prior in their favour, as the atypical genes
// missing from the gene set they were estimated from are the ones sought.
// The long dropped genes of the first round widen the atypical gene set, so
// the prior is a little smaller than it was without them.
const double Atypical_Per_Base = 0.0375;
// Reach, in bases, over which the posterior of a frameshift call is summed.
const int Posterior_Reach = 10;
// A called frameshift rests on a protein alignment that shows a shift of the
// same kind this near.
const int Evidence_Reach = 10;
// The review of the final genes. A shift at most 45 bases from a gene's 3'
// end whose frame before it meets its own stop codon within 3 kb is undone
// (the gene ends at that stop): the parse shifts out of a long gene a few
// codons before its end as readily as it reads on past a stop. Without
// protein evidence, at most 60 bases: the parse also leaves one of two genes
// that overlap tail to tail that far before its end (with proteins, the
// alignments' tails carry the 45). A shift at
// most 60 bases from the 5' end whose frame after it holds a start codon
// within 90 bases of it is undone too (the gene starts there): the parse
// borrows a start codon of another frame when its own frame has none close,
// a few codons up and sometimes as many as fifteen.
// With protein evidence the start codon may lie 240 bases away: the shifts
// that the proteins show are kept anyway, and on the planted genomes the
// longer reach ab initio undid a true shift as often as a false one.
// Downstream of the shift the gene's own start codon may lie 300 bases away
// ab initio (the gene then starts later): where the frame after a shift so
// near the 5' end holds no start codon close, the parse reached back for one
// across a shift, and on the planted genomes no true shift was undone. Not on
// a long-read draft, whose errors near a gene's 5' end are as real as any.
const int Review_Max_Head = 60;
const int Review_Max_Start_Reach = 90, Review_Max_Start_Reach_Proteins = 240;
const int Review_Max_Start_Reach_Downstream = 300;
const int Review_Max_End_Reach = 3000;
const int Review_Max_Tail = 45, Review_Max_Tail_Ab_Initio = 60;
// Genes taken up in the stretches that the final parse leaves without genes:
// the best gene of an open reading frame there whose coding log-odds and log
// start probability add up to 2 nats or more (the parse asks for about the
// cost of a gene, 5, and more where genes overlap), overlapping the genes of
// the parse by at most 60 bases. Chosen on E. coli, M. tuberculosis, M.
// jannaschii and S. aureus: a handful of short genes each, nearly all real.
const double Gap_Gene_Min_Score = 2;
const int Gap_Gene_Max_Overlap = 60;
// The assembly's own coding models are smoothed (strength 16) so that genes
// unlike the training set still read as coding; they read a shift's way out
// of a damaged gene more readily too, so with them a shift of the final
// parse costs this much more than the parameter file's figure: clean false
// calls and recall of planted errors as before, taken over E. coli, M.
// tuberculosis, M. jannaschii and S. aureus.
const double Own_Model_Extra_Shift_Cost = 0.5;

struct Annotate_Options {
  std::string Input, Outdir, Model_File, Param_File = "Zelkan.par";
  int Genetic_Code = 11;
  int Threads = 0;
  bool Posteriors = false, Plots = false, Force = false, Quiet = false;
  bool Self_Train = false, Bundled = false;  // the model choice forced either way
  std::string Proteins, Protein_Hits;  // protein database to search, or hits searched elsewhere
  std::string Starts;  // start signal file of an earlier self-trained run
  bool Long_Reads = false;
  double Final_Shift_Score = 0;  // frameshift score of the final ab initio parse; 0: the parameter file's
};

[[noreturn]] void Fail(const std::string& message)
{
  fflush(stdout);
  fprintf(stderr, "ERROR:  %s\n", message.c_str());
  exit(1);
}

void Print_Help(FILE* out)
{
  fprintf(out,
          "usage: zelkan-annotate [options] ASSEMBLY -o OUTDIR\n"
          "Genes and frameshifts of every record of a FASTA file (plain or gzip).\n"
          "  -o, --outdir DIR        output folder (created when missing)\n"
          "      --model FILE        use this model matrix instead of self-training\n"
          "  -g, --genetic-code N    11 (default) or 4 (TGA read as tryptophan)\n"
          "      --tga-sense         the same as -g 4\n"
          "      --threads N         records predicted on N threads (default: all cores)\n"
          "      --posteriors        posterior probability of every frameshift call\n"
          "      --plots             PNG plot pages of every record in OUTDIR/plots\n"
          "      --force             replace outputs that exist already\n"
          "      --param FILE        parameter file (default: the bundled Zelkan.par)\n"
          "      --self-train        self-train even on a small input\n"
          "      --bundled-model     no self-training: each record gets the bundled model that fits it best\n"
          "      --proteins DB       align the proteins of DB (FASTA or DIAMOND .dmnd) to the assembly with\n"
          "                          diamond blastx and use their frameshifts as evidence\n"
          "      --protein-hits FILE the same with hits searched elsewhere (12 tabular columns and cigar)\n"
          "      --long-reads        frameshift scores for long-read assemblies (missing bases in homopolymers)\n"
          "      --starts FILE       score starts with this learned start signal (starts.tsv of a self-trained run)\n"
          "      --frameshift-score N  a frameshift costs N in the final parse (default: the parameter file's 20,\n"
          "                          and 0.5 more with a self-trained or given model)\n"
          "  -q, --quiet             no progress messages\n"
          "      --help, --version\n"
          "Outputs: genes.gff3 proteins.faa genes.fna frameshifts.tsv corrected.fna summary.tsv\n"
          "and model.mat when the model was self-trained.\n");
}

bool Parse_Whole_Int(const char* text, int low, int high, int& value)
{
  char* end;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (end == text || *end != 0 || errno || v < low || v > high) return false;
  value = (int)v;
  return true;
}

bool Parse_Number(const char* text, double low, double high, double& value)
{
  char* end;
  errno = 0;
  const double v = strtod(text, &end);
  if (end == text || *end != 0 || errno || !(v >= low && v <= high)) return false;
  value = v;
  return true;
}

void Read_Options(int argc, char** argv, Annotate_Options& opt)
{
  enum {
    Opt_Model = 256, Opt_Tga, Opt_Threads, Opt_Posteriors, Opt_Plots, Opt_Force, Opt_Param, Opt_Help, Opt_Version,
    Opt_Self_Train, Opt_Bundled, Opt_Proteins, Opt_Protein_Hits, Opt_Long_Reads,
    Opt_Starts, Opt_Shift_Score
  };
  static const option Long_Options[] = {
      {"outdir", required_argument, nullptr, 'o'},     {"model", required_argument, nullptr, Opt_Model},
      {"genetic-code", required_argument, nullptr, 'g'}, {"tga-sense", no_argument, nullptr, Opt_Tga},
      {"threads", required_argument, nullptr, Opt_Threads}, {"posteriors", no_argument, nullptr, Opt_Posteriors},
      {"plots", no_argument, nullptr, Opt_Plots},      {"force", no_argument, nullptr, Opt_Force},
      {"param", required_argument, nullptr, Opt_Param}, {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, Opt_Help},        {"version", no_argument, nullptr, Opt_Version},
      {"self-train", no_argument, nullptr, Opt_Self_Train}, {"bundled-model", no_argument, nullptr, Opt_Bundled},
      {"proteins", required_argument, nullptr, Opt_Proteins}, {"protein-hits", required_argument, nullptr, Opt_Protein_Hits},
      {"long-reads", no_argument, nullptr, Opt_Long_Reads}, {"starts", required_argument, nullptr, Opt_Starts},
      {"frameshift-score", required_argument, nullptr, Opt_Shift_Score}, {nullptr, 0, nullptr, 0}};
  int c;
  opterr = 0;
  while ((c = getopt_long(argc, argv, ":o:g:q", Long_Options, nullptr)) != -1) {
    switch (c) {
      case 'o': opt.Outdir = optarg; break;
      case Opt_Model: opt.Model_File = optarg; break;
      case 'g':
        if (!Parse_Whole_Int(optarg, 1, 99, opt.Genetic_Code) || (opt.Genetic_Code != 11 && opt.Genetic_Code != 4))
          Fail(std::string("genetic code ") + optarg + " is not supported (11 or 4)");
        break;
      case Opt_Tga: opt.Genetic_Code = 4; break;
      case Opt_Threads:
        if (!Parse_Whole_Int(optarg, 1, 1024, opt.Threads)) Fail(std::string("--threads needs a number from 1 to 1024, not ") + optarg);
        break;
      case Opt_Posteriors: opt.Posteriors = true; break;
      case Opt_Plots: opt.Plots = true; break;
      case Opt_Force: opt.Force = true; break;
      case Opt_Param: opt.Param_File = optarg; break;
      case 'q': opt.Quiet = true; break;
      case Opt_Self_Train: opt.Self_Train = true; break;
      case Opt_Bundled: opt.Bundled = true; break;
      case Opt_Proteins: opt.Proteins = optarg; break;
      case Opt_Protein_Hits: opt.Protein_Hits = optarg; break;
      case Opt_Long_Reads: opt.Long_Reads = true; break;
      case Opt_Starts: opt.Starts = optarg; break;
      case Opt_Shift_Score: {
        double cost = 0;
        if (!Parse_Number(optarg, 1, 999, cost))
          Fail(std::string("--frameshift-score needs a cost from 1 to 999, not ") + optarg);
        opt.Final_Shift_Score = -cost;
        break;
      }
      case Opt_Help:
        Print_Help(stdout);
        exit(fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1);
      case Opt_Version:
        Print_Version("zelkan-annotate");
        exit(fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1);
      case ':': Fail(std::string("option ") + argv[optind - 1] + " needs a value");
      default: Fail(std::string("unknown option ") + argv[optind - 1] + " (see --help)");
    }
  }
  if (optind == argc) Fail("no assembly given (usage: zelkan-annotate [options] ASSEMBLY -o OUTDIR)");
  if (argc - optind > 1) Fail("more than one assembly given");
  opt.Input = argv[optind];
  if (opt.Outdir.empty()) Fail("no output folder given (-o OUTDIR)");
  if ((opt.Self_Train || opt.Bundled) && !opt.Model_File.empty()) Fail("--model cannot go with --self-train or --bundled-model");
  if (opt.Self_Train && opt.Bundled) Fail("--self-train and --bundled-model exclude each other");
  if (!opt.Proteins.empty() && !opt.Protein_Hits.empty()) Fail("--proteins and --protein-hits exclude each other");
  if (opt.Final_Shift_Score < 0 && (opt.Long_Reads || !opt.Proteins.empty() || !opt.Protein_Hits.empty()))
    Fail("--frameshift-score is for runs without --proteins, --protein-hits and --long-reads");
  if (opt.Threads == 0) opt.Threads = std::max(1u, std::thread::hardware_concurrency());
}

const char* const Output_Names[] = {"genes.gff3", "proteins.faa", "genes.fna", "frameshifts.tsv",
                                    "corrected.fna", "summary.tsv", "model.mat", "starts.tsv"};

// Everything the outputs need of one record.
struct Record_Result {
  int Length = 0;
  double GC = 0;
  std::string Model;
  std::vector<Gene_Report> Genes;
  int Shift_Count = 0;
  std::vector<const Evidence_Shift*> Confirmed;  // protein frameshifts the parse took
};

struct Run_State {
  const Annotate_Options* Opt;
  const std::vector<Assembly_Record>* Records;
  // Whether any record holds a letter other than A, C, G, T: only then do
  // the trained coding models need their tables for words with N.
  bool Ambiguous_Letters = true;
  RunParameters Par;
  std::vector<Coding_Model> Bundled;  // loaded when a record needs a choice
  std::mutex Plot_Lock;
  // Start probabilities of every record, scored once: they do not depend on the model.
  std::vector<std::vector<float>> Starts_Forward, Starts_Reverse;
  // Protein evidence of every record, when given.
  std::vector<Record_Evidence> Evidence;
  // Threads each final prediction may use for its coding scores: the run's
  // threads shared among the records predicted side by side.
  int Final_Threads = 1;
  // The start signal learned or given, and the binding energies of every
  // start codon under its pattern (kept so that a new fit with the same
  // pattern costs no second energy pass).
  bool Signal_Set = false;
  Start_Signal Signal;
  std::string Energy_Pattern;
  std::vector<std::vector<float>> Energy_Forward, Energy_Reverse;
  // The long-read error model of the final parse.
  Long_Read_Errors Errors;
};

// Coding against non-coding log-odds of a gene, in nats, from the scores of
// a parse of the bases start .. start + n - 1 (n = 0: all the scores hold);
// 0 for a gene that reaches past them.
double Gene_Score(const Gene_Call& g, const CodingScores& scores, int start = 0, int n = 0)
{
  double sum = 0;
  for (const Gene_Fragment& f : g.Fragments) {
    if (n > 0 && (f.Left < start || f.Right >= start + n)) return 0;
    const int k = f.Frame > 0 ? f.Frame - 1 : 2 - f.Frame;
    const float* c = scores.C[k].data() - start;
    const float* nc = scores.C[6].data() - start;
    for (int p = f.Left; p <= f.Right; p++) sum += (double)c[p] - nc[p];
  }
  return sum;
}

// The frameshift scores of the final parse over a sequence of n bases (the
// letters of a record, or of a stretch of it that begins at start): those of
// protein evidence or of long reads. Training rounds and the choice of a
// model keep the constant. False when the constant holds throughout.
bool Prepare_Shift_Arrays(const Run_State& run, const std::string& letters, int index, const RunParameters& par,
                          Shift_Arrays& out)
{
  if (!run.Opt->Long_Reads && run.Evidence.empty()) return false;
  const int n = (int)letters.size();
  if (run.Opt->Long_Reads) {
    Long_Read_Shift_Scores(letters, par.FS_Penalty, out.Insertion, out.Deletion, run.Errors);
  } else {
    out.Insertion.assign((size_t)n + 1, (float)par.FS_Penalty);
    out.Deletion.assign((size_t)n + 1, (float)par.FS_Penalty);
  }
  out.End_Block.clear();
  out.Bonuses.clear();
  if (!run.Evidence.empty()) {
    Apply_Evidence(run.Evidence[index], n, out.Insertion, out.Deletion, out.End_Block);
    for (const Aligned_Frame& f : run.Evidence[index].Frames)
      out.Bonuses.push_back(Frame_Bonus{f.Left, f.Right, f.Frame_Index, Evidence_Coding_Bonus});
  }
  return true;
}

void Use_Shift_Arrays(Shift_Arrays& arrays, Shift_Scores& shifts, Predict_Request& request)
{
  shifts.Insertion = arrays.Insertion.data();
  shifts.Deletion = arrays.Deletion.data();
  if (!arrays.End_Block.empty()) shifts.End_Block = arrays.End_Block.data();
  if (!arrays.Bonuses.empty()) request.Frame_Bonuses = &arrays.Bonuses;
  request.Shifts = &shifts;
}

// Predicts record number index, or its stretch seq that begins at start,
// with one model, on the start probabilities scored once for the record.
// Only the final prediction (final) computes posteriors and draws plots, and
// it takes the record's start probabilities over instead of copying them.
// A first pass (first_pass) scores frameshifts as the final parse does, but
// neither takes the start probabilities over nor computes posteriors. A piece
// of the final prediction comes with its share of the record's frameshift
// scores (piece_shifts) and is predicted on one thread.
void Predict_Record(Run_State& run, const Assembly_Record& record, int index, int start, const DNASeq& seq,
                    const Coding_Model& model, bool final, Prediction& pred, double noncoding_bias = 0,
                    bool first_pass = false, Shift_Arrays* piece_shifts = nullptr)
{
  RunParameters par = run.Par;
  par.Noncoding_Bias += noncoding_bias;
  const int n = seq.Length;
  Predict_Request request;
  request.Energy_Tables_Ready = true;
  request.Shift_Posteriors = final && run.Opt->Posteriors;
  request.Starts_Given = true;
  request.Noncoding = model.Has_Noncoding ? &model.Noncoding : nullptr;
  if (model.Has_Atypical) {
    request.Atypical = model.Atypical;
    request.Atypical_Per_Base = Atypical_Per_Base;
  }
  if (final || first_pass) request.Threads = run.Final_Threads;
  Shift_Arrays own;
  Shift_Scores shifts;
  auto prepare_shifts = [&](const RunParameters& p) {
    if (piece_shifts) Use_Shift_Arrays(*piece_shifts, shifts, request);
    else if ((final || first_pass) && Prepare_Shift_Arrays(run, record.Letters, index, p, own))
      Use_Shift_Arrays(own, shifts, request);
  };
  if (final) {
    pred.BF.swap(run.Starts_Forward[index]);
    pred.BR.swap(run.Starts_Reverse[index]);
  } else {
    const float* f = run.Starts_Forward[index].data() + start;
    const float* r = run.Starts_Reverse[index].data() + start;
    pred.BF.assign(f, f + n + 1);
    pred.BR.assign(r, r + n + 1);
  }
  if (final && run.Opt->Plots) {
    std::string safe = record.Name;
    for (char& ch : safe)
      if (ch == '/' || ch == '\\') ch = '_';
    par.Plots_Wanted = true;
    par.Plot_Base = run.Opt->Outdir + "/plots/" + safe;
    Adjust_For_Length(par, n);
    prepare_shifts(par);
    std::lock_guard<std::mutex> hold(run.Plot_Lock);
    Predict_Sequence(seq, model.Models, par, pred, request);
    Save_Plot_Pages();
    return;
  }
  Adjust_For_Length(par, n);
  prepare_shifts(par);
  Predict_Sequence(seq, model.Models, par, pred, request);
}

// The evidence columns of the frameshift table.
std::string Evidence_Columns(const char* kind, const Evidence_Shift* e)
{
  if (!e) return std::string(kind) + "\t.\t.\t.";
  char identity[32];
  snprintf(identity, sizeof identity, "%.1f", e->Identity);
  return std::string(kind) + "\t" + e->Protein + "\t" + identity + "\t" + std::to_string(e->Protein_Position);
}

// A gene read off a parse, after the review, in record coordinates, with the
// left end the parse gave it and its score.
struct Scored_Call {
  Gene_Call Call;
  int Called_Left = 0;
  double Score = 0;
};

// The genes of a prediction of a piece of a record (or of all of it), each
// reviewed: shifts that only move a gene's end or its start are undone. With
// gap_genes, the stretches left without genes are searched for genes that
// come close to paying for themselves (see GapGenes.h), on the record's start
// probabilities starts_forward and starts_reverse. A long-read draft keeps
// the shifts near a gene's start that the review undoes elsewhere.
void Scored_Calls(const Assembly_Record& record, const Prediction& pred, const Record_Piece& piece,
                  bool tga_is_sense, const Record_Evidence* evidence, bool gap_genes, bool long_reads,
                  const float* starts_forward, const float* starts_reverse, std::vector<Scored_Call>& out)
{
  std::vector<Gene_Call> calls;
  Piece_Gene_Calls(pred.Path.data(), piece, calls);
  Shift_Review_Settings review;
  review.TGA_Is_Sense = tga_is_sense;
  review.Max_Head = Review_Max_Head;
  review.Max_Start_Reach = evidence ? Review_Max_Start_Reach_Proteins : Review_Max_Start_Reach;
  if (!evidence && !long_reads) review.Max_Start_Reach_Downstream = Review_Max_Start_Reach_Downstream;
  review.Max_End_Reach = Review_Max_End_Reach;
  review.Max_Tail = evidence ? Review_Max_Tail : Review_Max_Tail_Ab_Initio;
  if (evidence) {
    // A shift that a protein alignment shows stays, however near the gene's end.
    review.Keep = [](const Shift_Site& x, const void* context) {
      return Evidence_Near(*(const Record_Evidence*)context, x.Position, x.Insertion, Evidence_Reach) != nullptr;
    };
    review.Keep_Context = evidence;
    review.Protein_Starts = evidence->Protein_Starts;
  }
  out.clear();
  std::vector<Gene_Call> one;
  for (Gene_Call& g : calls) {
    const int called_left = g.Left;
    one.clear();
    one.push_back(std::move(g));
    Review_Shifts(one, record.Letters, review);
    for (Gene_Call& reviewed : one) {
      Scored_Call c;
      c.Called_Left = called_left;
      c.Call = std::move(reviewed);
      c.Score = Gene_Score(c.Call, pred.Scores, piece.Start, piece.Length);
      out.push_back(std::move(c));
    }
  }
  if (!gap_genes) return;
  Gap_Gene_Settings gaps;
  gaps.Min_Score = Gap_Gene_Min_Score;
  gaps.Max_Overlap = Gap_Gene_Max_Overlap;
  gaps.TGA_Is_Sense = tga_is_sense;
  Gap_Gene_Scores scores;
  for (int k = 0; k < 7; k++) scores.Coding[k] = pred.Scores.C[k].data() - piece.Start;
  scores.From = piece.Start;
  scores.To = piece.Start + piece.Length;
  scores.Start_Forward = starts_forward;
  scores.Start_Reverse = starts_reverse;
  std::vector<Gene_Call> all;
  for (const Scored_Call& c : out) all.push_back(c.Call);
  const size_t before = all.size();
  Add_Gap_Genes(record.Letters, scores, gaps, all);
  for (size_t k = before; k < all.size(); k++) {
    Scored_Call c;
    c.Called_Left = all[k].Left;
    c.Call = std::move(all[k]);
    c.Score = Gene_Score(c.Call, pred.Scores, piece.Start, piece.Length);
    out.push_back(std::move(c));
  }
}

// The reports of a record's genes, in the order of their ends as reviewed;
// the posteriors of their shifts come from a prediction of the whole record
// (whole), when it has them.
void Report_Genes(const Assembly_Record& record, std::vector<Scored_Call>& calls, const Prediction* whole, int n,
                  const Record_Evidence* evidence, Record_Result& out)
{
  std::stable_sort(calls.begin(), calls.end(), [](const Scored_Call& x, const Scored_Call& y) {
    const Gene_Call &a = x.Call, &b = y.Call;
    if (a.Left != b.Left) return a.Left < b.Left;
    if (a.Right != b.Right) return a.Right < b.Right;
    return !a.Reverse && b.Reverse;
  });
  out.Genes.clear();
  out.Confirmed.clear();
  out.Shift_Count = 0;
  int number = 0;
  for (Scored_Call& c : calls) {
    Gene_Report r;
    r.Score = c.Score;
    if (whole && !whole->Insertion.empty()) {
      for (const Shift_Site& x : c.Call.Shifts) {
        const std::vector<float>& post = x.Insertion ? whole->Insertion : whole->Deletion;
        double sum = 0;
        for (int p = std::max(0, x.Position - Posterior_Reach); p <= std::min(n, x.Position + Posterior_Reach); p++)
          sum += post[p];
        r.Posterior.push_back(std::min(1.0, sum));
      }
    }
    if (evidence) {
      for (const Shift_Site& x : c.Call.Shifts) {
        const Evidence_Shift* e = Evidence_Near(*evidence, x.Position, x.Insertion, Evidence_Reach);
        if (e) out.Confirmed.push_back(e);
        r.Evidence.push_back(Evidence_Columns(e ? "both" : "model", e));
      }
    }
    r.Call = std::move(c.Call);
    r.Id = record.Name + "_" + std::to_string(++number);
    out.Shift_Count += (int)r.Call.Shifts.size();
    out.Genes.push_back(std::move(r));
  }
}

// Runs fn(k, worker) for every item k on the run's threads; worker (0 .. threads
// - 1) names the thread, so that each can keep its own working storage.
template <typename Fn>
void For_Each_Record(int threads, size_t count, Fn fn)
{
  std::atomic<size_t> next{0};
  auto work = [&](int worker) {
    for (size_t k; (k = next.fetch_add(1)) < count;) fn(k, worker);
  };
  const int extra = (int)std::min<size_t>(count, (size_t)threads) - 1;
  std::vector<std::thread> pool;
  for (int t = 0; t < extra; t++) pool.emplace_back(work, t + 1);
  work(0);
  for (std::thread& t : pool) t.join();
}

// Self-training rounds predict pieces of at most this many bases side by
// side; genes cut by a piece boundary are left out of that round's training
// set. The pieces depend on the record lengths only, so the models do not
// depend on the number of threads.
const int Training_Piece = 500000;

// Frameshifts per Mb in the first self-training round of --long-reads from
// which on the genes broken by them train too, in that round and the later
// ones: drafts simulated with one error per 3 kb show 88-164, the clean
// genomes 3-36.
const double Broken_Training_Rate = 60;
// A model that has learned the fragments of broken genes reads the draft's
// own shifts back readily, true and false alike, so the long-read scores of
// the training rounds and of the final parse make every shift cost this many
// nats more than the starting figures say (on the simulated draft of E. coli,
// 31.6 % of the errors found at 6.7 false calls per Mb instead of 38.7 % at
// 14.0).
const double Long_Read_Extra_Cost = 2;

struct Training_Piece_Ref {
  int Record, Start, Length;
};

// Every record cut into pieces of equal length, none longer than
// Training_Piece, so that the threads finish a round together.
std::vector<Training_Piece_Ref> Training_Pieces(const std::vector<Assembly_Record>& records)
{
  std::vector<Training_Piece_Ref> pieces;
  for (size_t k = 0; k < records.size(); k++) {
    const int n = (int)records[k].Letters.size();
    const int count = (n + Training_Piece - 1) / Training_Piece;
    const int length = count ? (n + count - 1) / count : 0;
    for (int start = 0; start < n; start += length)
      pieces.push_back(Training_Piece_Ref{(int)k, start, std::min(length, n - start)});
  }
  return pieces;
}

// Long-read parses of pieces score frameshifts as the final parse does.
// Protein evidence lies in record coordinates: with it, the scores are made
// once per record (Records) and each piece takes its share (one slice per
// thread).
struct Piece_Shift_Scores {
  std::vector<Shift_Arrays> Records, Slices;
};

void Prepare_Piece_Shifts(const Run_State& run, Piece_Shift_Scores& out)
{
  const std::vector<Assembly_Record>& records = *run.Records;
  out.Slices.resize(run.Opt->Threads);
  if (!run.Opt->Long_Reads || run.Evidence.empty()) return;
  out.Records.resize(records.size());
  For_Each_Record(run.Opt->Threads, records.size(), [&](size_t k, int) {
    Prepare_Shift_Arrays(run, records[k].Letters, (int)k, run.Par, out.Records[k]);
  });
}

// Predicts one piece (its letters copied into part) as a training round
// does, on the thread worker.
void Predict_Piece(Run_State& run, const Training_Piece_Ref& piece, const Coding_Model& model, double noncoding_bias,
                   Piece_Shift_Scores& scores, int worker, Assembly_Record& part, DNASeq& seq, Prediction& pred)
{
  const std::vector<Assembly_Record>& records = *run.Records;
  part.Name = records[piece.Record].Name;
  part.Letters = records[piece.Record].Letters.substr(piece.Start, piece.Length);
  seq = Record_Sequence(part);
  Shift_Arrays* share = nullptr;
  if (!scores.Records.empty()) {
    Slice_Shift_Arrays(scores.Records[piece.Record], (int)records[piece.Record].Letters.size(), piece.Start,
                       piece.Length, scores.Slices[worker]);
    share = &scores.Slices[worker];
  }
  Predict_Record(run, part, piece.Record, piece.Start, seq, model, false, pred, noncoding_bias, run.Opt->Long_Reads,
                 share);
}

struct Training_Round {
  Run_State* Run;
  std::vector<Training_Piece_Ref> Pieces;
  std::vector<Prediction> Reused;  // one per thread, kept from round to round
  int Broken_Train = -1;            // whether broken genes train: -1 until the first round says
};

bool Predict_Training_Round(const std::vector<std::vector<float>>& probs, double noncoding_bias,
                            std::vector<Gene>& genes, std::string&, void* context)
{
  Training_Round& round = *(Training_Round*)context;
  Run_State& run = *round.Run;
  Coding_Model model;
  Coding_Model_From_Probabilities(probs, model, run.Opt->Threads, run.Ambiguous_Letters);
  std::vector<std::vector<Gene>> found(round.Pieces.size()), broken(round.Pieces.size());
  std::vector<long> shifts(round.Pieces.size(), 0);
  // One prediction per thread, reused from piece to piece: its arrays are
  // made once instead of once per piece and round.
  std::vector<Prediction>& reused = round.Reused;
  reused.resize(run.Opt->Threads);
  const bool long_reads = run.Opt->Long_Reads;
  Piece_Shift_Scores piece_shifts;
  Prepare_Piece_Shifts(run, piece_shifts);
  For_Each_Record(run.Opt->Threads, round.Pieces.size(), [&](size_t k, int worker) {
    const Training_Piece_Ref& piece = round.Pieces[k];
    Assembly_Record part;
    DNASeq seq;
    Prediction& pred = reused[worker];
    Predict_Piece(run, piece, model, noncoding_bias, piece_shifts, worker, part, seq, pred);
    std::vector<Gene_Call> calls;
    Call_Genes(pred.Path.data(), seq.Length, calls);
    if (long_reads) {
      // A draft of long reads breaks a quarter of its genes: they train in
      // their frames, fragment by fragment, once the shifts that only move a
      // gene's end are undone.
      Shift_Review_Settings review;
      review.TGA_Is_Sense = run.Par.TGA_Is_Sense;
      Review_Shifts(calls, part.Letters, review);
      for (const Gene_Call& g : calls) {
        shifts[k] += (long)g.Shifts.size();
        // The fragments of a broken gene must each read as coding on their own.
        bool agree = true;
        if (g.Fragments.size() > 1)
          for (const Gene_Fragment& f : g.Fragments) {
            Gene_Call one;
            one.Fragments.push_back(f);
            agree &= Gene_Score(one, pred.Scores) > 0;
          }
        if (!agree) continue;
        for (const Training_Stretch& t : Training_Stretches(g, seq.Length))
          (g.Complete() ? found[k] : broken[k])
              .push_back(Gene{piece.Record, piece.Start + t.Left, piece.Start + t.Right, t.Reverse});
      }
      return;
    }
    for (const Gene_Call& g : calls)
      if (g.Complete()) found[k].push_back(Gene{piece.Record, piece.Start + g.Left, piece.Start + g.Right, g.Reverse});
  });
  for (auto& f : found) genes.insert(genes.end(), f.begin(), f.end());
  if (!run.Opt->Long_Reads) return true;
  // Broken genes train only on an assembly that the round's parse finds full
  // of frameshifts: on a clean genome they are the parse's own mistakes,
  // which training would make a habit.
  long shift_total = 0, bases = 0;
  for (long x : shifts) shift_total += x;
  for (const Training_Piece_Ref& piece : round.Pieces) bases += piece.Length;
  const double rate = bases > 0 ? (double)shift_total / ((double)bases / 1e6) : 0;
  if (round.Broken_Train < 0) round.Broken_Train = rate >= Broken_Training_Rate;
  const bool take = round.Broken_Train == 1;
  if (take)
    for (auto& b : broken) genes.insert(genes.end(), b.begin(), b.end());
  if (!run.Opt->Quiet)
    fprintf(stderr, "%.1f frameshifts per Mb: the genes they break %s\n", rate, take ? "train in their fragments" : "do not train");
  return true;
}

// Scores the starts of every record with the signal: the energies of its
// pattern first, when the energies held are of another pattern.
void Apply_Start_Signal(Run_State& run, const Start_Signal& signal)
{
  const std::vector<Assembly_Record>& records = *run.Records;
  const size_t count = records.size();
  const bool new_pattern = run.Energy_Pattern != signal.Pattern;
  if (new_pattern) {
    run.Energy_Forward.resize(count);
    run.Energy_Reverse.resize(count);
  }
  // Both strands of every record side by side: the energies of a new
  // pattern, then the start probabilities.
  For_Each_Record(run.Opt->Threads, 2 * count, [&](size_t k, int) {
    DNASeq seq = Record_Sequence(records[k / 2]);
    const int strand = k % 2 ? -1 : +1;
    std::vector<float>& e = (k % 2 ? run.Energy_Reverse : run.Energy_Forward)[k / 2];
    if (new_pattern) Start_Energies(seq, signal.Pattern, strand, e);
    std::vector<float>& starts = k % 2 ? run.Starts_Reverse[k / 2] : run.Starts_Forward[k / 2];
    starts.assign((size_t)seq.Length + 1, 0.0f);
    Starts_From_Energies(seq, e.data(), strand, signal, starts.data());
  });
  run.Energy_Pattern = signal.Pattern;
  run.Signal = signal;
  run.Signal_Set = true;
}

struct Start_Learning {
  Run_State* Run;
  const std::vector<Genome_Record>* Genome;
  const Training_Round* Round;
  // A long-read draft learns the signal of each round's genes but scores
  // its training rounds by the parameter file: Deferred holds that a
  // signal waits for the final prediction.
  bool Deferred = false;
};

// After a self-training round: the start signal of the round's genes scores
// the starts of the next round and of the final prediction.
void Learn_Starts_After_Round(std::vector<Gene>& genes, void* context)
{
  Start_Learning& learning = *(Start_Learning*)context;
  Run_State& run = *learning.Run;
  // The parameter file's start scores, as a start signal.
  Start_Signal reference;
  reference.Pattern = Current_RBS_Pattern();
  reference.Codon_Weight[0] = 0.8 * run.Par.Start_Scale;
  reference.Codon_Weight[1] = reference.Codon_Weight[2] = 0.1 * run.Par.Start_Scale;
  reference.RBS_Exponent = std::log(run.Par.RBS_Constant);
  // The pattern is chosen once, on the first round's genes; later rounds
  // refit the weights and the exponent only, on the energies already held.
  const std::vector<std::string> patterns = run.Signal_Set || learning.Deferred
                                                ? std::vector<std::string>{run.Signal.Pattern}
                                                : Candidate_Patterns();
  Start_Signal signal;
  Learn_Start_Signal(*learning.Genome, genes, run.Par.TGA_Is_Sense, patterns, reference, signal, run.Opt->Threads);
  if (!run.Opt->Quiet)
    fprintf(stderr, "Start signal: pattern %s, ATG %.4g, GTG %.4g, TTG %.4g, RBS exponent %.4g\n",
            signal.Pattern.c_str(), signal.Codon_Weight[0], signal.Codon_Weight[1], signal.Codon_Weight[2],
            signal.RBS_Exponent);
  // On a draft of long reads (its broken genes train) the training rounds
  // keep the parameter file's start scores: under the learned signal the
  // rounds' genes train a model that reads over more of the errors (on the
  // simulated E. coli draft, with the final model given and the same start
  // scores, 26.9 % of the errors found against 31.1 %). The signal scores
  // the final prediction only.
  if (learning.Round->Broken_Train == 1) {
    run.Signal = signal;
    learning.Deferred = true;
    return;
  }
  Apply_Start_Signal(run, signal);
  // The self-trained genes' starts are mostly too short: a gene whose open
  // reading frame holds a likelier start upstream trains from there.
  const int moved = Move_Starts_Upstream(*learning.Genome, run.Starts_Forward, run.Starts_Reverse,
                                         run.Par.TGA_Is_Sense, Start_Fit_Reach, genes);
  if (!run.Opt->Quiet) fprintf(stderr, "Starts moved upstream: %d genes\n", moved);
}

// Reads a start signal file (plain text, as a self-trained run writes it).
bool Read_Start_Signal_File(const std::string& path, Start_Signal& signal, std::string& error)
{
  FILE* f = fopen(path.c_str(), "r");
  if (!f) {
    error = "cannot read start signal " + path + ": " + strerror(errno);
    return false;
  }
  std::string text;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20)) text.append(buf, got);
  const bool failed = ferror(f);
  fclose(f);
  if (failed || text.size() >= (1u << 20)) {
    error = "cannot read start signal " + path + (failed ? "" : ": too large to be one");
    return false;
  }
  return Parse_Start_Signal(text, "start signal " + path, signal, error);
}

void Say(const Annotate_Options& opt, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Say(const Annotate_Options& opt, const char* format, ...)
{
  if (opt.Quiet) return;
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fflush(stderr);
}

std::string Describe_Errors(const Long_Read_Errors& e)
{
  char text[160];
  snprintf(text, sizeof text, "deletions %.3f, runs 1-2/3/4/5+ x%.3g/%.3g/%.3g/%.3g, score %+.2f nats", e.Deletion_Share,
           e.Enrichment[0], e.Enrichment[1], e.Enrichment[2], e.Enrichment[3], e.Rate_Shift);
  return text;
}

// The long-read error model re-estimated from the frameshifts that a first
// parse of the whole assembly, with the trained model, calls: their share
// of missing bases, their runs against the runs of the assembly, and their
// number per Mb. The parse reads the pieces of the training rounds side by
// side, so that a long record neither waits for one thread nor holds the
// arrays of its whole length.
void Estimate_Long_Read_Errors(Run_State& run, const Coding_Model& model)
{
  const std::vector<Training_Piece_Ref> pieces = Training_Pieces(*run.Records);
  std::vector<Error_Census> census(pieces.size());
  Piece_Shift_Scores piece_shifts;
  Prepare_Piece_Shifts(run, piece_shifts);
  std::vector<Prediction> reused(run.Opt->Threads);
  For_Each_Record(run.Opt->Threads, pieces.size(), [&](size_t k, int worker) {
    Assembly_Record part;
    DNASeq seq;
    Predict_Piece(run, pieces[k], model, 0, piece_shifts, worker, part, seq, reused[worker]);
    std::vector<Gene_Call> calls;
    Call_Genes(reused[worker].Path.data(), seq.Length, calls);
    Shift_Review_Settings review;
    review.TGA_Is_Sense = run.Par.TGA_Is_Sense;
    Review_Shifts(calls, part.Letters, review);
    Count_Error_Places(part.Letters, census[k]);
    for (const Gene_Call& g : calls)
      for (const Shift_Site& x : g.Shifts) Count_Error_Call(part.Letters, x.Position, x.Insertion, census[k]);
  });
  Error_Census all;
  for (const Error_Census& c : census) {
    for (int r = 0; r < Run_Classes; r++) {
      all.Insertions[r] += c.Insertions[r];
      all.Deletions[r] += c.Deletions[r];
      all.Insertion_Places[r] += c.Insertion_Places[r];
      all.Deletion_Places[r] += c.Deletion_Places[r];
    }
    all.Bases += c.Bases;
  }
  double calls = 0;
  for (int r = 0; r < Run_Classes; r++) calls += all.Insertions[r] + all.Deletions[r];
  run.Errors = Estimate_Long_Read_Errors(all, run.Errors);
  Say(*run.Opt, "Long-read errors re-estimated from %.0f frameshifts of a first parse: %s\n", calls,
      Describe_Errors(run.Errors).c_str());
}

std::string Format_GC(double gc)
{
  char buf[32];
  snprintf(buf, sizeof buf, "%.2f", gc * 100);
  return buf;
}


// Frameshifts that a close homolog's alignment shows but the parse did not
// take, after the record's other rows: gene "." unless a gene of the
// protein's strand covers the place.
void Append_Protein_Only_Rows(std::string& out, const Assembly_Record& record, const Record_Evidence& evidence,
                              const Record_Result& result)
{
  for (const Evidence_Shift& e : evidence.Shifts) {
    if (e.Identity < Protein_Only_Min_Identity) continue;
    if (std::find(result.Confirmed.begin(), result.Confirmed.end(), &e) != result.Confirmed.end()) continue;
    std::string gene = ".";
    for (const Gene_Report& g : result.Genes)
      if (g.Call.Reverse == e.Reverse && g.Call.Left <= e.Position && e.Position <= g.Call.Right) gene = g.Id;
    Append_Shift_Row(out, record, Shift_Site{e.Position, e.Insertion}, gene, ".", Evidence_Columns("protein", &e));
  }
}

// The protein evidence of every record: hits of a search run here or read
// from a file, sorted to their records. Hits of names the assembly does not
// hold are left out with a message.
void Load_Protein_Evidence(const Annotate_Options& opt, const std::vector<Assembly_Record>& records,
                           std::vector<Record_Evidence>& evidence)
{
  std::vector<Protein_Hit> hits;
  std::string error, source;
  if (!opt.Proteins.empty()) {
    std::vector<Search_Record> query;
    for (const Assembly_Record& r : records) query.push_back(Search_Record{&r.Name, &r.Letters});
    double seconds = 0;
    Say(opt, "Aligning the proteins of %s (diamond blastx, %d thread%s)...", opt.Proteins.c_str(), opt.Threads,
        opt.Threads == 1 ? "" : "s");
    if (!Search_Proteins(query, opt.Proteins, opt.Outdir, opt.Threads, hits, &seconds, error)) Fail(error);
    Say(opt, "done: %zu hits in %.1f s\n", hits.size(), seconds);
    source = "diamond hits of " + opt.Proteins;
  } else {
    if (!Read_Protein_Hits(opt.Protein_Hits, hits, error)) Fail(error);
    source = "protein hits " + opt.Protein_Hits;
  }
  std::map<std::string, size_t> index;
  for (size_t k = 0; k < records.size(); k++) index.emplace(records[k].Name, k);
  std::vector<std::vector<const Protein_Hit*>> by_record(records.size());
  size_t elsewhere = 0;
  for (const Protein_Hit& h : hits) {
    auto it = index.find(h.Query);
    if (it == index.end()) elsewhere++;
    else by_record[it->second].push_back(&h);
  }
  if (elsewhere) Say(opt, "%zu protein hits name no record of %s and are left out\n", elsewhere, opt.Input.c_str());
  evidence.resize(records.size());
  size_t shifts = 0;
  for (size_t k = 0; k < records.size(); k++) {
    if (!Collect_Evidence(by_record[k], (int)records[k].Letters.size(), evidence[k], error)) Fail(source + " " + error);
    shifts += evidence[k].Shifts.size();
  }
  Say(opt, "Protein evidence: %zu frameshifts\n", shifts);
}

// The models' word tables and the arrays of each piece are a few megabytes
// each and read all over: on pages of 4 kB the run spends a sixth of its time
// on page faults and address translation. Before anything else is held, the
// heap is grown once, by more than the run will hold at its peak (about 100
// bytes per base of the input, which a compressed file holds four times
// over), and that stretch is asked for huge pages; what the run allocates
// later comes from it. Memory is taken only where it is written.
void Reserve_Huge_Heap(const std::string& input)
{
  struct stat st;
  long long bases = 0;
  if (stat(input.c_str(), &st) == 0) {
    const bool compressed = input.size() > 3 && input.compare(input.size() - 3, 3, ".gz") == 0;
    bases = (long long)st.st_size * (compressed ? 4 : 1);
  }
  // Up to 1 GB: beyond it the heap grows on ordinary pages.
  const int bytes = (int)std::min<long long>((64LL << 20) + 100 * bases, 1LL << 30);
  char* before = (char*)sbrk(0);
  mallopt(M_TOP_PAD, bytes);
  // Through a volatile pointer, so that the compiler does not drop the pair.
  void* volatile grow = malloc(2 << 20);
  char* after = (char*)sbrk(0);
  free(grow);
  mallopt(M_TOP_PAD, 128 << 10);
  if (before != (char*)-1 && after > before) Advise_Huge_Pages(before, (size_t)(after - before));
}

}  // namespace

int main(int argc, char** argv)
{
  std::set_new_handler([] { Out_Of_Memory("malloc"); });
  // The rounds of self-training and the final prediction allocate the same
  // large per-position arrays again and again: keeping freed memory in the
  // process spares the kernel zeroing fresh pages for each of them.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  // The run's threads take their arrays from the one heap that huge pages
  // back (see Reserve_Huge_Heap) rather than from arenas of their own; they
  // allocate seldom, in large blocks.
  mallopt(M_ARENA_MAX, 1);
  Annotate_Options opt;
  Read_Options(argc, argv, opt);
  Reserve_Huge_Heap(opt.Input);

  // The bundled models lie in the data directory, beside the parameter file and the energy tables.
  const std::string data_dir = Data_Directory();

  std::string error;
  if (!opt.Force)
    for (const char* name : Output_Names) {
      std::string path = opt.Outdir + "/" + name;
      if (access(path.c_str(), F_OK) == 0) Fail(path + " exists already (use --force to replace it)");
    }
  if (!opt.Model_File.empty() && access(opt.Model_File.c_str(), R_OK) != 0)
    Fail("cannot read model " + opt.Model_File + ": " + strerror(errno));
  Start_Signal given_signal;
  if (!opt.Starts.empty() && !Read_Start_Signal_File(opt.Starts, given_signal, error)) Fail(error);

  std::vector<Assembly_Record> records;
  if (!Read_Assembly(opt.Input.c_str(), records, error)) Fail(error);
  long long total = 0, acgt = 0;
  for (const Assembly_Record& r : records) {
    total += (long long)r.Letters.size();
    acgt += r.Bases;
  }
  if (!Prepare_Output_Folder(opt.Outdir, error)) Fail(error);
  Coding_Model model;
  if (!opt.Model_File.empty()) {
    if (!Read_Coding_Model(opt.Model_File, model, error)) Fail(error);
    model.Name = "given";
  }
  Say(opt, "%s: %zu record%s, %lld nt\n", opt.Input.c_str(), records.size(), records.size() == 1 ? "" : "s", total);
  for (const Assembly_Record& r : records)
    if (r.Unknown) Say(opt, "Record %s: %d characters that are no nucleotide letter read as n\n", r.Name.c_str(), r.Unknown);

  Run_State run;
  run.Opt = &opt;
  run.Records = &records;
  run.Ambiguous_Letters = false;
  for (const Assembly_Record& r : records) run.Ambiguous_Letters |= r.Bases != (long long)r.Letters.size();
  RunParameters& par = run.Par;
  par.Param_File = opt.Param_File;
  Read_Parameter_File(par, false);
  if (par.FS_Penalty <= -1000) par.FS_Penalty = -INFINITY;
  par.TGA_Is_Sense = opt.Genetic_Code == 4;
  par.Quiet = true;
  Load_Energy_Tables();
  Prepare_Start_Scoring();
  if (!opt.Proteins.empty() || !opt.Protein_Hits.empty()) Load_Protein_Evidence(opt, records, run.Evidence);
  if (opt.Plots) {
    std::string plots = opt.Outdir + "/plots";
    if (mkdir(plots.c_str(), 0777) != 0 && errno != EEXIST) Fail("cannot create " + plots + ": " + strerror(errno));
  }

  // Start probabilities of every record.
  run.Starts_Forward.resize(records.size());
  run.Starts_Reverse.resize(records.size());
  // A single large record is scored in pieces on every thread; an assembly
  // of many records record by record.
  const int pieces_per_record = records.size() == 1 ? opt.Threads : 1;
  if (opt.Starts.empty()) {
    For_Each_Record(opt.Threads, records.size(), [&](size_t k, int) {
      Score_Record_Starts(records[k], run.Par, pieces_per_record, run.Starts_Forward[k], run.Starts_Reverse[k]);
    });
  } else {
    Apply_Start_Signal(run, given_signal);
  }

  // The model.
  bool choose_per_record = false;
  std::vector<std::vector<float>> trained;
  if (!opt.Model_File.empty()) {
    // Read before any work, with the other checks of the command line.
  } else if (opt.Self_Train || (!opt.Bundled && total >= Min_Training_Length)) {
    std::vector<Genome_Record> genome;
    genome.reserve(records.size());
    for (const Assembly_Record& r : records) genome.push_back(Record_Digits(r));
    Self_Training_Settings settings;
    settings.TGA_Is_Sense = par.TGA_Is_Sense;
    settings.Announce = !opt.Quiet;
    trained.assign(Model_Count, std::vector<float>(Matrix_Entries));
    settings.Stop_Fraction = Training_Stop_Fraction;
    settings.First_Round_Bias = First_Round_Bias;
    settings.First_Round_Keep_Chance = First_Round_Keep_Chance;
    settings.Rounds = Training_Rounds;
    settings.Train_Noncoding = true;
    settings.Train_Atypical = true;
    Training_Round round{&run, {}, {}, -1};
    Start_Learning learning{&run, &genome, &round};
    // A parameter file whose start scale gives the starts no height keeps
    // them so.
    if (opt.Starts.empty() && par.Start_Scale > 0) {
      settings.After_Round = Learn_Starts_After_Round;
      settings.After_Round_Context = &learning;
    }
    if (opt.Long_Reads) run.Errors.Rate_Shift = -Long_Read_Extra_Cost;
    round.Pieces = Training_Pieces(records);
    std::string failure;
    {
      // The word counts (about 15 MB) go once the models are estimated.
      Word_Counts counts;
      failure = Self_Train(genome, settings, Predict_Training_Round, &round, counts, trained);
    }
    if (failure.empty() && learning.Deferred) Apply_Start_Signal(run, run.Signal);
    if (failure.empty()) {
      Coding_Model_From_Probabilities(trained, model, opt.Threads, run.Ambiguous_Letters);
      model.Name = "self-trained";
    } else {
      Say(opt, "Self-training not possible (%s): each record gets the bundled model that fits it best\n", failure.c_str());
      trained.clear();
      choose_per_record = true;
      if (run.Signal_Set && opt.Starts.empty()) {
        // The bundled models go with the start scores of the parameter file.
        Prepare_Start_Scoring();
        For_Each_Record(opt.Threads, records.size(), [&](size_t k, int) {
          Score_Record_Starts(records[k], run.Par, pieces_per_record, run.Starts_Forward[k], run.Starts_Reverse[k]);
        });
        run.Signal_Set = false;
      }
    }
  } else if (opt.Bundled) {
    choose_per_record = true;
  } else {
    Say(opt, "%lld nt are too few to train on (%lld or more are needed): each record gets the bundled model that fits it best\n",
        total, Min_Training_Length);
    choose_per_record = true;
  }
  if (choose_per_record) {
    for (const std::string& file : Bundled_Model_Files(data_dir)) {
      Coding_Model m;
      if (!Read_Coding_Model(file, m, error)) Fail(error);
      std::string name = file.substr(file.rfind('/') + 1);
      m.Name = name.substr(0, name.size() - 7);
      run.Bundled.push_back(std::move(m));
    }
    if (run.Bundled.empty()) Fail("no bundled model found in " + (data_dir.empty() ? std::string("the data directory") : data_dir + "/models"));
  }

  // What only training needed goes before the predictions, whose arrays take
  // its place: the binding energies kept for refits of the start signal, and
  // the trained models' probabilities, written to model.mat now.
  std::vector<std::vector<float>>().swap(run.Energy_Forward);
  std::vector<std::vector<float>>().swap(run.Energy_Reverse);
  run.Energy_Pattern.clear();
  const bool self_trained = !trained.empty();
  Output_File model_file;
  if (self_trained) {
    if (!Open_Output(opt.Outdir, "model.mat", model_file, error)) Fail(error);
    fclose(model_file.Stream);
    model_file.Stream = nullptr;
    if (!Write_Matrix_File(model_file.Temp.c_str(), trained)) Fail("cannot write " + model_file.Final);
    std::vector<std::vector<float>>().swap(trained);
  }

  run.Final_Threads = std::max(1, opt.Threads / (int)records.size());
  // The final parse may weigh frameshifts on a scale of its own; the training
  // rounds keep the parameter file's. With the assembly's own model, trained
  // here or earlier, a shift costs a little more (see Own_Model_Extra_Shift_Cost).
  if (opt.Final_Shift_Score < 0)
    run.Par.FS_Penalty = opt.Final_Shift_Score;
  else if (!choose_per_record && !opt.Long_Reads && opt.Proteins.empty() && opt.Protein_Hits.empty())
    run.Par.FS_Penalty -= Own_Model_Extra_Shift_Cost;
  if (opt.Long_Reads && !choose_per_record) Estimate_Long_Read_Errors(run, model);

  // Every record. A record longer than a training piece is predicted in
  // overlapping pieces that are joined afterwards, and all pieces and records
  // are shared out among the threads; posteriors and plots need the whole
  // record at once.
  Say(opt, "Predicting genes on %zu record%s (%d thread%s)...", records.size(), records.size() == 1 ? "" : "s",
      opt.Threads, opt.Threads == 1 ? "" : "s");
  std::vector<Record_Result> results(records.size());
  std::vector<std::vector<Record_Piece>> layout(records.size());
  struct Final_Item {
    int Record, Piece;  // Piece -1: the whole record
  };
  std::vector<Final_Item> items;
  const bool pieces_allowed = !choose_per_record && !opt.Posteriors && !opt.Plots;
  for (size_t k = 0; k < records.size(); k++) {
    const int n = (int)records[k].Letters.size();
    if (pieces_allowed && n > Training_Piece) layout[k] = Overlapping_Pieces(n, Training_Piece);
    if (layout[k].size() < 2) layout[k].clear();
    if (layout[k].empty()) items.push_back(Final_Item{(int)k, -1});
    for (size_t j = 0; j < layout[k].size(); j++) items.push_back(Final_Item{(int)k, (int)j});
  }
  auto evidence_of = [&](size_t k) { return run.Evidence.empty() ? nullptr : &run.Evidence[k]; };
  // Genes in the stretches the parse leaves empty, with the assembly's own
  // model, self-trained or given (the bundled ones fit it less well; on a
  // long-read draft such stretches are mostly the pieces of broken genes).
  const bool gap_genes = !choose_per_record && !opt.Long_Reads;
  // A record's composition (its pieces score non-coding DNA by it) and
  // frameshift scores, worked out once for all its pieces.
  std::vector<std::array<double, 4>> composition(records.size());
  std::vector<Shift_Arrays> record_shifts(records.size());
  For_Each_Record(opt.Threads, records.size(), [&](size_t k, int) {
    if (layout[k].empty()) return;
    DNASeq seq = Record_Sequence(records[k]);
    results[k].Length = seq.Length;
    results[k].GC = seq.Composition[Base_G] + seq.Composition[Base_C];
    std::copy(seq.Composition, seq.Composition + 4, composition[k].begin());
    Prepare_Shift_Arrays(run, records[k].Letters, (int)k, run.Par, record_shifts[k]);
  });
  auto predict_whole = [&](size_t k) {
    const Assembly_Record& record = records[k];
    DNASeq seq = Record_Sequence(record);
    Record_Result& out = results[k];
    out.Length = seq.Length;
    out.GC = seq.Composition[Base_G] + seq.Composition[Base_C];
    Prediction pred;
    if (!choose_per_record) {
      Predict_Record(run, record, (int)k, 0, seq, model, true, pred);
      out.Model = model.Name;
    } else {
      // The bundled model under which the record's best parse is likeliest.
      size_t best = 0;
      double best_total = -INFINITY;
      for (size_t m = 0; m < run.Bundled.size(); m++) {
        Prediction probe;
        Predict_Record(run, record, (int)k, 0, seq, run.Bundled[m], false, probe);
        if (probe.Total > best_total) best_total = probe.Total, best = m;
      }
      Predict_Record(run, record, (int)k, 0, seq, run.Bundled[best], true, pred);
      out.Model = run.Bundled[best].Name;
    }
    std::vector<Scored_Call> calls;
    Scored_Calls(record, pred, Record_Piece{0, seq.Length, 0, seq.Length}, run.Par.TGA_Is_Sense, evidence_of(k),
                 gap_genes, opt.Long_Reads, pred.BF.data(), pred.BR.data(), calls);
    Report_Genes(record, calls, &pred, seq.Length, evidence_of(k), out);
  };
  // Each thread keeps its prediction's arrays from piece to piece.
  std::vector<Prediction> reused(opt.Threads);
  std::vector<Shift_Arrays> slices(opt.Threads);
  std::vector<std::vector<unsigned char>> piece_paths(items.size());
  std::vector<std::vector<Scored_Call>> piece_calls(items.size());
  For_Each_Record(opt.Threads, items.size(), [&](size_t i, int worker) {
    const Final_Item& item = items[i];
    if (item.Piece < 0) {
      predict_whole(item.Record);
      return;
    }
    const Assembly_Record& record = records[item.Record];
    const Record_Piece& piece = layout[item.Record][item.Piece];
    Assembly_Record part;
    part.Name = record.Name;
    part.Letters = record.Letters.substr(piece.Start, piece.Length);
    DNASeq seq = Record_Sequence(part);
    std::copy(composition[item.Record].begin(), composition[item.Record].end(), seq.Composition);
    Shift_Arrays* shifts = nullptr;
    if (!record_shifts[item.Record].Insertion.empty()) {
      Slice_Shift_Arrays(record_shifts[item.Record], (int)record.Letters.size(), piece.Start, piece.Length,
                         slices[worker]);
      shifts = &slices[worker];
    }
    Prediction& pred = reused[worker];
    Predict_Record(run, part, item.Record, piece.Start, seq, model, false, pred, 0, false, shifts);
    piece_paths[i] = pred.Path;
    Scored_Calls(record, pred, piece, run.Par.TGA_Is_Sense, evidence_of(item.Record), gap_genes, opt.Long_Reads,
                 run.Starts_Forward[item.Record].data(), run.Starts_Reverse[item.Record].data(), piece_calls[i]);
  });
  // The pieces of a record joined: each stands for the genes whose parse
  // begins between its joins with its neighbours. Where two neighbours never
  // agree, the record is predicted whole.
  for (size_t i = 0; i < items.size();) {
    const int k = items[i].Record;
    const size_t count = layout[k].size();
    if (count == 0) {
      i++;
      continue;
    }
    std::vector<int> joins;
    for (size_t j = 0; j + 1 < count; j++) {
      const int p = Join_Point(layout[k][j], piece_paths[i + j].data(), layout[k][j + 1], piece_paths[i + j + 1].data());
      if (p < 0) break;
      joins.push_back(p);
    }
    results[k].Model = model.Name;
    if (joins.size() + 1 == count) {
      std::vector<Scored_Call> calls;
      for (size_t j = 0; j < count; j++) {
        const int low = j == 0 ? INT_MIN : joins[j - 1], high = j + 1 == count ? INT_MAX : joins[j];
        for (Scored_Call& c : piece_calls[i + j])
          if (c.Called_Left >= low && c.Called_Left < high) calls.push_back(std::move(c));
      }
      Report_Genes(records[k], calls, nullptr, results[k].Length, evidence_of(k), results[k]);
    } else {
      Say(opt, "\nRecord %s: its pieces do not agree, predicted whole...", records[k].Name.c_str());
      run.Final_Threads = opt.Threads;
      predict_whole(k);
    }
    i += count;
  }
  Say(opt, "done\n");
  if (choose_per_record)
    for (size_t k = 0; k < records.size(); k++)
      Say(opt, "Record %s: bundled model %s\n", records[k].Name.c_str(), results[k].Model.c_str());

  // The outputs, in input order.
  const bool tga = par.TGA_Is_Sense;
  std::vector<Output_File> files;
  auto open_output = [&](const char* name) -> Output_File& {
    files.emplace_back();
    if (!Open_Output(opt.Outdir, name, files.back(), error)) Fail(error);
    return files.back();
  };
  files.reserve(9);
  Output_File& gff = open_output("genes.gff3");
  Output_File& faa = open_output("proteins.faa");
  Output_File& fna = open_output("genes.fna");
  Output_File& tsv = open_output("frameshifts.tsv");
  Output_File& cor = open_output("corrected.fna");
  Output_File& sum = open_output("summary.tsv");
  bool written = true;
  std::string text = "##gff-version 3\n";
  for (size_t k = 0; k < records.size(); k++)
    text += "##sequence-region " + Gff_Seqid(records[k].Name) + " 1 " + std::to_string(results[k].Length) + "\n";
  written &= Write_Output(gff, text);
  const bool with_evidence = !run.Evidence.empty();
  written &= Write_Output(tsv, with_evidence ? "#record\tposition\tkind\tgene\tcontext\thomopolymer\tposterior\tevidence\t"
                                               "protein\tidentity\tprotein_position\n"
                                             : "#record\tposition\tkind\tgene\tcontext\thomopolymer\tposterior\n");
  size_t gene_total = 0, shift_total = 0;
  for (size_t k = 0; k < records.size() && written; k++) {
    const Assembly_Record& record = records[k];
    const Record_Result& r = results[k];
    const std::string seqid = Gff_Seqid(record.Name);
    std::string g, a, f, t, c;
    std::vector<Shift_Site> shifts;
    for (const Gene_Report& gene : r.Genes) {
      Append_Gff3_Gene(g, seqid, r.Length, gene, tga);
      const std::string description = Fasta_Description(record.Name, gene);
      Append_Fasta(a, gene.Id, description, Gene_Protein(record.Letters, gene.Call, r.Length, tga));
      Append_Fasta(f, gene.Id, description, Gene_Bases(record.Letters, gene.Call));
      Append_Shift_Rows(t, record, gene);
      shifts.insert(shifts.end(), gene.Call.Shifts.begin(), gene.Call.Shifts.end());
    }
    if (with_evidence) Append_Protein_Only_Rows(t, record, run.Evidence[k], r);
    Append_Corrected_Record(c, record, shifts);
    written &= Write_Output(gff, g) && Write_Output(faa, a) && Write_Output(fna, f) && Write_Output(tsv, t) &&
               Write_Output(cor, c);
    gene_total += r.Genes.size();
    shift_total += r.Shift_Count;
  }
  text = std::string("## zelkan-annotate ") + Zelkan_Version + "\n";
  text += "## input\t" + opt.Input + "\n";
  text += "## records\t" + std::to_string(records.size()) + "\n";
  text += "## length\t" + std::to_string(total) + "\n";
  text += "## model\t" + (opt.Model_File.empty() ? (choose_per_record ? std::string("bundled, chosen per record")
                                                                      : std::string("self-trained, written to model.mat"))
                                                  : "given: " + opt.Model_File) + "\n";
  text += "## genetic_code\t" + std::to_string(opt.Genetic_Code) + "\n";
  char numbers[256];
  snprintf(numbers, sizeof numbers, "## frameshift_score\t%g\n## gene_penalty\t%g\n## overlap_factor\t%g\n",
           par.FS_Penalty, par.Gene_Penalty, par.Overlap_Factor);
  text += numbers;
  text += "## posteriors\t" + std::string(opt.Posteriors ? "yes" : "no") + "\n";
  if (!opt.Proteins.empty()) text += "## proteins\t" + opt.Proteins + "\n";
  if (!opt.Protein_Hits.empty()) text += "## protein_hits\t" + opt.Protein_Hits + "\n";
  if (opt.Long_Reads) text += "## long_reads\tyes\n## long_read_errors\t" + Describe_Errors(run.Errors) + "\n";
  if (!opt.Starts.empty()) text += "## starts\tgiven: " + opt.Starts + "\n";
  else if (run.Signal_Set && self_trained) text += "## starts\tlearned, written to starts.tsv\n";
  text += "## genes\t" + std::to_string(gene_total) + "\n## frameshifts\t" + std::to_string(shift_total) + "\n";
  text += "#record\tlength\tgc\tmodel\tgenes\tframeshifts\n";
  for (size_t k = 0; k < records.size(); k++) {
    const Record_Result& r = results[k];
    text += records[k].Name + "\t" + std::to_string(r.Length) + "\t" + Format_GC(r.GC) + "\t" + r.Model + "\t" +
            std::to_string(r.Genes.size()) + "\t" + std::to_string(r.Shift_Count) + "\n";
  }
  written &= Write_Output(sum, text);
  if (!written) Fail("cannot write the outputs in " + opt.Outdir + ": " + strerror(errno));
  for (Output_File& out : files)
    if (!Finish_Output(out, error)) Fail(error);
  if (self_trained && run.Signal_Set && opt.Starts.empty()) {
    Output_File& starts = open_output("starts.tsv");
    if (!Write_Output(starts, Start_Signal_Text(run.Signal)) || !Finish_Output(starts, error))
      Fail(error.empty() ? "cannot write " + starts.Final : error);
  }
  for (Output_File& out : files)
    if (!Commit_Output(out, error)) Fail(error);
  if (self_trained && !Commit_Output(model_file, error)) Fail(error);
  Keep_Outputs();
  Say(opt, "%zu genes, %zu frameshifts; outputs in %s\n", gene_total, shift_total, opt.Outdir.c_str());
  return 0;
}
