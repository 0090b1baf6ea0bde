// A start signal learned on one genome: which stretch of the 16S rRNA tail the
// upstream regions pair with, how strongly the pairing counts, and how often
// each start codon begins a gene. Start probabilities are then
// weight(codon) / (1 + e^rbs_exponent * e^(energy / RT)), energies worked out
// once per pattern and kept, so that a new fit costs no second energy pass.
#pragma once
#include <string>
#include <vector>

#include "sequence/DNASeq.h"

// The bases around a start codon that the context terms read: this many
// before its first base and after its last.
const int Context_Before = 20, Context_After = 12;
const int Context_Length = Context_Before + Context_After;
// Upstream stretches like the Shine-Dalgarno core: none, or 3 to 6 letters
// of it, each at one of five distances to the start codon.
const int Motif_Lengths = 4, Motif_Distances = 5, Motif_Classes = 1 + Motif_Lengths * Motif_Distances;

struct Start_Signal {
  std::string Pattern;  // rRNA tail written 3' to 5', 6 to 11 letters
  double Codon_Weight[3] = {0, 0, 0};  // ATG, GTG, TTG
  double RBS_Exponent = 0;
  // Learned beside the pairing, absent from the signals of earlier runs:
  // log-odds, genes' starts against all start codons, of each base at the
  // positions around the codon, and of the longest upstream stretch of the
  // Shine-Dalgarno core by its length and its distance to the codon. They
  // multiply the start probability by e^(sum of the terms).
  bool Has_Context = false;
  float Context[Context_Length][4] = {};
  float Motif[Motif_Classes] = {};
  // Two start codons in a row of one reading frame share one binding site:
  // with the context terms, the upstream one, when it sits well for the site
  // (Tandem_Start), starts a gene at least as likely as the downstream one.
  // Absent from the signals of earlier runs.
  bool Tandem_Starts = false;
  // With the context terms, a start codon with no binding site before it
  // (see Has_Binding_Site) starts a gene with this share of its weight (ATG,
  // GTG, TTG; ATG's is always 1); 1 in the signals of earlier runs.
  double Share_Without_Site[3] = {1, 1, 1};
};

// Whether a motif class (see Motif_Class) is a binding site: a stretch of 4
// to 6 letters of the Shine-Dalgarno core 5 to 15 bases before the codon.
bool Has_Binding_Site(int motif_class);

// Whether the upstream codon of two start codons in a row (codes of their
// first bases, the upstream codon's motif class) takes the start probability
// of the downstream one when that is higher: the same codon or an ATG, with a
// stretch of the Shine-Dalgarno core 5 to 15 bases before it. The spacing
// learned over all genes favours the downstream codon, farther from the
// site, but a ribosome placed well for the first codon starts there.
bool Tandem_Start(int upstream_motif, int upstream_code, int downstream_code);

// The class (0: none) of the best Shine-Dalgarno-like stretch in the
// Context_Before letters before a start codon, and the sum of the context
// terms for the Context_Length letters around it (lower case; other letters
// count nothing).
int Motif_Class(const char* before);
double Context_Term(const Start_Signal& signal, const char* context);
double Context_Term(const Start_Signal& signal, const char* context, int motif_class);

// A start codon of a training gene's open reading frame: the gene, its codon
// (0 ATG, 1 GTG, 2 TTG), the 14 bases that end 3 before it (lower case, empty when
// they run off the record) and whether the gene starts there.
struct Start_Candidate {
  int Group;  // the gene: its candidates follow each other
  int Codon;
  std::string Window;
  bool Chosen;
  std::string Context;  // Context_Length letters around the codon, n off the record
};

// Stretches of the 16S tails of bacteria and archaea tried as patterns.
std::vector<std::string> Candidate_Patterns();

// The signal under which the chosen starts are likeliest, each against the
// other start codons of its gene's open reading frame. Tries every pattern.
// The weights are then scaled to give the chosen starts the mean log start
// probability that the reference signal gives them. The energy tables must
// be loaded; the patterns are tried on up to `threads` threads, with the same
// result on any number. With context, the context terms are learned too
// (the candidates must carry their contexts), against the contexts of
// background start codons when given.
void Fit_Start_Signal(const std::vector<Start_Candidate>& candidates, const std::vector<std::string>& patterns,
                      const Start_Signal& reference, Start_Signal& signal, int threads = 1, bool context = false,
                      const std::vector<std::string>* background = nullptr);

// Binding energies (kcal/mol) of the windows of every start codon of one
// strand, one entry per start codon in the order the strand is read (a
// twentieth of the bases or so), 4.0 where the window runs off the sequence.
// Threads may work out energies side by side, each with its own pattern.
void Start_Energies(const DNASeq& seq, const std::string& pattern, int strand, std::vector<float>& energies);

// Start probabilities of both strands from the energies of Start_Energies,
// or of one strand (BF for +1, BR for -1), at the indices of the start arrays
// (BF: first base + 3; BR: first base - 2); other entries 0.
void Starts_From_Energies(const DNASeq& seq, const float* EF, const float* ER, const Start_Signal& signal, float* BF,
                          float* BR);
void Starts_From_Energies(const DNASeq& seq, const float* energies, int strand, const Start_Signal& signal,
                          float* starts);

// The signal as text ("pattern", "atg", "gtg", "ttg", "rbs_exponent" lines
// after a "#" comment; "tandem", "gtg_without_site", "ttg_without_site",
// "context" and "motif" lines when they count) and back. The writer rounds the values; Round_Trip
// gives the values the written file will be read as.
std::string Start_Signal_Text(const Start_Signal& signal);
bool Parse_Start_Signal(const std::string& text, const std::string& name, Start_Signal& signal, std::string& error);
void Round_Trip(Start_Signal& signal);
