// Self-training on an unannotated genome: a first gene set of long open
// reading frames, then rounds of prediction with the current model.
#pragma once
#include <string>
#include <vector>

#include "common/RunProgram.h"
#include "training/GeneSources.h"
#include "training/WordCounts.h"

// The models that search for genes during self-training generalise: short
// contexts, strong smoothing, so that genes missing from the current set are
// still found. The model kept at the end is estimated from the final gene set
// with the final settings, sharper by default, which tell frames apart better
// inside the genes of this genome.
const int Round_Context_Cap = 7;
const double Round_Strength = 256.0;

struct Self_Training_Settings {
  int Rounds = 3;
  int Min_Orf_Codons = 300;
  int Context_Cap = 8;     // of the final model
  double Strength = 16.0;  // of the final model
  bool TGA_Is_Sense = false;
  bool Announce = true;    // progress on standard error
  // Stop once no more than this share of the genes changed in a round (0:
  // only when the gene set is unchanged).
  double Stop_Fraction = 0;
  // The first round predicts with the non-coding score lowered by this many
  // nats per base, so that genes the long open reading frames do not
  // resemble (atypical composition, short) enter the gene set; the later
  // rounds predict with the plain score and prune what does not hold up.
  double First_Round_Bias = 0;
  // Genes of that first round which the later rounds dropped (no gene of the
  // last round ends at their stop) train the final model too when an open
  // reading frame of their length would arise by chance, in DNA of the
  // genome's base composition, with no more than this probability (0: none;
  // see Chance_Orf_Length). The lowered round takes in genes of unusual
  // composition that the plain rounds lose again; its long ones are mostly
  // real, its short ones mostly not, and what is long depends on how rare
  // stop codons are in the genome.
  double First_Round_Keep_Chance = 0;
  // Also estimate a model of non-coding DNA from the stretches outside the
  // final genes, as a seventh model after the six coding ones.
  bool Train_Noncoding = false;
  // Also estimate coding models of the final genes whose composition at
  // third codon positions lies more than Atypical_Spread standard deviations
  // below the genes' mean (see Select_Atypical_Genes), as records eight to
  // ten; only with the non-coding model.
  bool Train_Atypical = false;
  double Atypical_Spread = 1.0;
  // Called with every round's gene set before the next round predicts (the
  // start signal is learned there).
  void (*After_Round)(std::vector<Gene>& genes, void* context) = nullptr;
  void* After_Round_Context = nullptr;
};

// Context and smoothing of the atypical coding models: their genes are few.
const int Atypical_Context_Cap = 5;
const double Atypical_Strength = 16.0;
const size_t Min_Atypical_Genes = 10;

// Context and smoothing of the non-coding model: intergenic DNA is scarce
// (a tenth of a genome), so its contexts are short.
const int Noncoding_Context_Cap = 4;
const double Noncoding_Strength = 16.0;

// One round of prediction with the current six models, the non-coding score
// lowered by noncoding_bias nats per base: the complete, unbroken genes
// predicted on every record (Gene::Record set). False with a reason in error
// when the prediction failed.
typedef bool (*Predict_Round)(const std::vector<std::vector<float>>& models, double noncoding_bias,
                              std::vector<Gene>& genes, std::string& error, void* context);

// Estimates the six models from the words of the genes.
// predictor_models_only: only models 0, 1, 2, the ones the predictor reads.
void Train_Models(const std::vector<Genome_Record>& records, const std::vector<Gene>& genes, int context_cap,
                  double strength, Word_Counts& counts, std::vector<std::vector<float>>& models, bool announce,
                  bool predictor_models_only = false);

// Estimates the non-coding model from the stretches of the records that no
// gene covers.
void Train_Noncoding_Model(const std::vector<Genome_Record>& records, const std::vector<Gene>& genes,
                           std::vector<float>& model, bool announce);

// After the six coding models of genes: the non-coding model of the
// stretches outside them when settings ask for it, then the atypical coding
// models when settings ask for them too and at least Min_Atypical_Genes
// genes are atypical.
void Train_Extra_Models(const std::vector<Genome_Record>& records, const std::vector<Gene>& genes,
                        const Self_Training_Settings& settings, Word_Counts& counts,
                        std::vector<std::vector<float>>& models);

// The genes of first that no gene of last ends at the stop of (same record,
// strand and stop), at least min_length bases long, in the order of first.
void Dropped_Genes(const std::vector<Gene>& first, const std::vector<Gene>& last, int min_length,
                   std::vector<Gene>& dropped);

// The shortest gene, in bases with its stop codon, whose stretch of sense
// codons has no more than probability chance of holding no stop codon in a
// frame of random DNA with the records' share of G and C (the same on both
// strands). Stop codons TAA, TAG and TGA, or TAA and TAG when TGA is sense.
int Chance_Orf_Length(const std::vector<Genome_Record>& records, double chance, bool tga_is_sense);

// The genes whose share of G and C at third codon positions (stop codon
// left out) lies more than spread standard deviations below the mean of all
// genes: genes of another composition, such as those taken in by transfer.
void Select_Atypical_Genes(const std::vector<Genome_Record>& records, const std::vector<Gene>& genes, double spread,
                           std::vector<Gene>& atypical);

// Self-training on every record together: long open reading frames first,
// then rounds of prediction until the gene set no longer changes. Returns an
// empty text on success (models hold the final model, with the non-coding
// one and the three atypical ones appended when settings ask for them), else
// the reason.
std::string Self_Train(const std::vector<Genome_Record>& records, const Self_Training_Settings& settings,
                       Predict_Round predict, void* context, Word_Counts& counts,
                       std::vector<std::vector<float>>& models);

// The longest open reading frame ending at each stop codon of both strands
// (start codons ATG, GTG, TTG; from the first start after the previous stop
// in the same frame), of at least min_codons codons before the stop. Where
// such frames overlap by more than 60 bases the longer one is kept.
void Find_Long_Orfs(const Genome_Record& record, int record_index, int min_codons, std::vector<Gene>& genes,
                    bool tga_is_sense = false);

// Reads a gene list as the predictor prints it and returns its complete,
// unbroken genes: lines "  from to frame" with no fragment mark (genes that
// reach an end of the sequence or end at a frameshift are left out).
// Positions are 1-based; frames +1..+3 are forward, -1..-3 reverse.
bool Read_Gene_List(const char* path, int record_index, std::vector<Gene>& genes, std::string& error);

// Directory of the running program (from /proc/self/exe), without the final '/'.
std::string Program_Directory();
