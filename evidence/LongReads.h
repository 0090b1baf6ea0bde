// Frameshift scores for assemblies of long reads, whose errors are mostly
// missing bases in homopolymer runs: the score of a shift rises with the
// length of the run it lies in, and a missing base is likelier than an extra
// one. The error model starts from figures of real nanopore assemblies and can
// be re-estimated from the frameshifts a first parse of the assembly calls.
#pragma once
#include <string>
#include <vector>

// Runs of the true sequence are told apart as 1-2, 3, 4, and 5 or more bases.
const int Run_Classes = 4;
int Run_Class(int true_run);

struct Long_Read_Errors {
  double Deletion_Share = 0.9;  // of all single-base errors
  // How much likelier an error is in a run of each class than at the average place.
  double Enrichment[Run_Classes] = {0.15, 3, 6, 10};
  // Nats added to every shift score for the overall error rate of the assembly.
  double Rate_Shift = 0;
};

// Log score added to the run's frameshift score for an extra base in a run of
// `run` equal bases of the assembly, and for a missing base next to such a run.
double Long_Read_Insertion_Bonus(int run, const Long_Read_Errors& errors = Long_Read_Errors());
double Long_Read_Deletion_Bonus(int run, const Long_Read_Errors& errors = Long_Read_Errors());

// Scores of every step (n + 1 entries) of a record of n letters: the
// frameshift score plus the bonus of the homopolymer run at the position
// (an extra base: the run holding it; a missing base: the longer run on
// either side of the gap).
void Long_Read_Shift_Scores(const std::string& letters, double shift_score, std::vector<float>& insertion,
                            std::vector<float>& deletion, const Long_Read_Errors& errors = Long_Read_Errors());

// What a first parse says about the errors of an assembly: its frameshift
// calls by kind and run class of the true sequence, and the places where an
// error of each kind could lie, by the same classes.
struct Error_Census {
  double Insertions[Run_Classes] = {}, Deletions[Run_Classes] = {};
  double Insertion_Places[Run_Classes] = {}, Deletion_Places[Run_Classes] = {};
  double Bases = 0;
};

// Adds the places of a record's letters to the census.
void Count_Error_Places(const std::string& letters, Error_Census& census);
// Adds one call at position (0-based; an extra base, or the last base before
// a missing one) of the record's letters.
void Count_Error_Call(const std::string& letters, int position, bool insertion, Error_Census& census);

// Bounds of the re-estimated model, so that a first parse of few calls (a
// clean genome) or of many false ones cannot run away with it.
struct Error_Estimate_Bounds {
  double Prior_Calls = 40;       // weight, in calls, of the starting model
  double Min_Deletion_Share = 0.5, Max_Deletion_Share = 0.97;
  double Min_Enrichment = 0.05, Max_Enrichment = 20;
  // Calls per Mb of a first parse at which the frameshift score stays as it
  // is. Fewer calls (a clean genome) raise the cost of a shift; more calls do
  // not lower it: on simulated drafts that finds more errors only at the cost
  // of as many more false calls as a lower constant score would make.
  double Reference_Rate = 40;
  double Min_Rate_Shift = -2, Max_Rate_Shift = 0;
};

// The error model re-estimated from a census: shares of the calls by kind
// and by run class, drawn towards the prior by Prior_Calls, and the overall
// rate of calls turned into a shift of every score, within the bounds.
Long_Read_Errors Estimate_Long_Read_Errors(const Error_Census& census, const Long_Read_Errors& prior,
                                           const Error_Estimate_Bounds& bounds = Error_Estimate_Bounds());
