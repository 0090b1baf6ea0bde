// The stages that turn one sequence into a parse, shared by the programs that
// predict genes: model loading, start and coding scores, similarity evidence,
// the optimal parse, and the expectation and drawing stages the settings ask for.
#pragma once
#include <vector>

#include "common/RunParameters.h"
#include "model/BStrArray.h"
#include "model/CodingScores.h"
#include "parse/Parse.h"
#include "sequence/DNASeq.h"

// A score added at every base Left .. Right (0-based) to coding score array
// Frame_Index (0..2 forward frames, 3..5 reverse).
struct Frame_Bonus {
  int Left, Right;
  int Frame_Index;
  float Score;
};

// Everything a prediction leaves for the reports, per position of the sequence.
struct Prediction {
  CodingScores Scores;
  std::vector<float> BF, BR;          // start probabilities, n + 1 entries each
  std::vector<unsigned char> Path;    // the StatePath, n + 1 entries
  double Total = 0;                   // score of the optimal parse
  std::vector<float> Insertion, Deletion;  // shift posteriors, when asked for
};

// The first three models of a model matrix, widened to five letters. The
// file is looked for under its name, then in the data directory. Refuses
// models that differ in word length or alphabet (status 1).
void Load_Model_Matrix(const char* name, BString_Array models[3], bool announce);

// What Predict_Sequence does beyond the settings of the run.
struct Predict_Request {
  bool Energy_Tables_Ready = false;  // Load_Energy_Tables and Prepare_Start_Scoring done
  bool Shift_Posteriors = false;     // fill Insertion and Deletion by forward-backward
  // out.BF and out.BR already hold the start probabilities of this sequence
  // (n + 1 entries each): they do not depend on the models, so a caller that
  // predicts one sequence with several models scores its starts once.
  bool Starts_Given = false;
  // A trained model of non-coding DNA (see Score_Noncoding_Words) in place of
  // the composition of the sequence; none by default.
  const BString_Array* Noncoding = nullptr;
  // Three coding models of atypical genes (see Mix_Atypical_Scores), widened
  // as the models are, and the score added to theirs at every base; none by
  // default.
  const BString_Array* Atypical = nullptr;
  double Atypical_Per_Base = 0;
  // Frameshift scores that vary along the sequence (protein evidence, long
  // reads) for the parse and the forward-backward pass; null: the run's constant.
  const Shift_Scores* Shifts = nullptr;
  // Added to the coding scores of one frame over a stretch for the parse
  // and the forward-backward pass (protein alignments); out.Scores holds the
  // scores without them afterwards.
  const std::vector<Frame_Bonus>* Frame_Bonuses = nullptr;
  // Threads the coding scores may use; the results do not depend on it.
  int Threads = 1;
  // The caller reads out.Scores, out.BF and out.BR afterwards. Without it,
  // and when no other stage needs them, the coding scores and start values
  // are made during the parse and those arrays are left empty; when the
  // forward-backward pass alone needs them, out.Scores is left empty and
  // the pass reads the scores as model entries.
  bool Scores_Wanted = true;
};

// Fills out.BF and out.BR (n + 1 entries each, already sized) with the start
// probabilities of both strands.
void Score_Start_Arrays(const DNASeq& seq, const RunParameters& par, const Predict_Request& request, Prediction& out);

// Runs the stages on a non-empty sequence whose settings are already adjusted
// to its length. Progress goes to standard error unless par.Quiet.
void Predict_Sequence(const DNASeq& seq, const BString_Array models[3], const RunParameters& par, Prediction& out,
                      const Predict_Request& request = Predict_Request());
