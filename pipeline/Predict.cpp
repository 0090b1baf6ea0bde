#include "pipeline/Predict.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/DataFile.h"
#include "common/Fatal.h"
#include "expectation/ForwardBackward.h"
#include "model/AtypicalScores.h"
#include "model/NoncodingScores.h"
#include "parse/Parse.h"
#include "plot/Plot.h"
#include "signals/Energy.h"
#include "signals/Similarity.h"
#include "signals/StartScores.h"

void Load_Model_Matrix(const char* name, BString_Array models[3], bool announce)
{
  FILE* f = Open_Data_File(name, "rb");
  if (announce) {
    fprintf(stderr, "Loading Markov model...");
    fflush(stderr);
  }
  for (int k = 0; k < 3; k++) {
    models[k] = BString_Array(f);
    if (announce) fprintf(stderr, "(O%d", models[k].Order());
    if (models[k].Alphabet_Size == 5) {
      if (announce) fprintf(stderr, ", N res.) ");
    } else {
      models[k].Add_N_Letter();
      if (announce) fprintf(stderr, ") ");
    }
    if (announce) fflush(stderr);
  }
  fclose(f);
  if (announce) fprintf(stderr, "done\n");
  // The word indices of the coding scores are computed once for all three models.
  for (int k = 1; k < 3; k++) {
    if (models[k].Max_Str_Len != models[0].Max_Str_Len || models[k].Alphabet_Size != models[0].Alphabet_Size) {
      fprintf(stderr, "ERROR:  The models of %s differ in word length or alphabet size\n", name);
      exit(1);
    }
  }
}

static void Announce(const RunParameters& par, const char* text)
{
  if (par.Quiet) return;
  fputs(text, stderr);
  fflush(stderr);
}

void Score_Start_Arrays(const DNASeq& seq, const RunParameters& par, const Predict_Request& request, Prediction& out)
{
  if (par.Simple_Starts) Simple_Start_Scores(seq, out.BF.data(), out.BR.data(), 0.1);
  else if (request.Energy_Tables_Ready) Score_Starts(seq, out.BF.data(), out.BR.data(), par.Start_Scale, par.RBS_Constant);
  else Locate_RBS(seq, out.BF.data(), out.BR.data(), par.Start_Scale, par.RBS_Constant);
}

// What the parse needs to make its inputs block by block: the coding scorer,
// and the start settings, or whole start arrays already made.
struct Streamed_Inputs {
  const Coding_Scorer* Scorer;
  double Start_Scale, RBS_Constant;
  const float* BF;  // null: starts scored per block
  const float* BR;
};

static void Fill_Parse_Inputs(const void* context, int from, int to, float* const coding[7], float* bf, float* br)
{
  const Streamed_Inputs& in = *static_cast<const Streamed_Inputs*>(context);
  const DNASeq& seq = *in.Scorer->Seq;
  Score_Coding_Range(*in.Scorer, from, std::min(to, seq.Length), coding);
  if (in.BF) {
    std::copy(in.BF + from, in.BF + to, bf);
    std::copy(in.BR + from, in.BR + to, br);
  } else {
    Score_Start_Range(seq, from, to, bf, br, in.Start_Scale, in.RBS_Constant);
  }
}

// The parse alone, its inputs made as it goes: the same path and messages
// without whole-sequence arrays of coding scores and start values.
static void Predict_Streamed(const DNASeq& seq, const BString_Array models[3], const RunParameters& par,
                             Prediction& out, const Predict_Request& request)
{
  Streamed_Inputs in;
  in.Start_Scale = par.Start_Scale;
  in.RBS_Constant = par.RBS_Constant;
  in.BF = in.BR = nullptr;
  Announce(par, "Locating possible RBS...");
  if (par.Simple_Starts) {
    const int n = seq.Length;
    Assign_Large(out.BF, (size_t)n + 1, 0.0f);
    Assign_Large(out.BR, (size_t)n + 1, 0.0f);
    Simple_Start_Scores(seq, out.BF.data(), out.BR.data(), 0.1);
    in.BF = out.BF.data();
    in.BR = out.BR.data();
  } else if (!request.Energy_Tables_Ready) {
    Load_Energy_Tables();
  }
  Announce(par, "done\n");
  Announce(par, "Computing coding probabilities...");
  Coding_Scorer scorer;
  Prepare_Coding_Scorer(seq, models, par.Noncoding_Bias, scorer);
  in.Scorer = &scorer;
  Announce(par, "done\n");
  Parse_Input_Blocks source;
  source.Fill = Fill_Parse_Inputs;
  source.Context = &in;
  out.Path = Find_Optimal_Parse(seq, source, par, &out.Total, request.Shifts);
}

// The coding scores held as entries and whole start arrays, as the parse reads them.
struct Entry_Inputs {
  const Coding_Entries* Entries;
  const float* BF;
  const float* BR;
};

// The start values of every position: given with the request, or scored here.
static void Prepare_Start_Arrays(const DNASeq& seq, const RunParameters& par, const Predict_Request& request,
                                 Prediction& out)
{
  const int n = seq.Length;
  if (request.Starts_Given) {
    ZK_CHECK(out.BF.size() == (size_t)n + 1 && out.BR.size() == (size_t)n + 1, "Predict", "Predict_Sequence");
  } else {
    Assign_Large(out.BF, (size_t)n + 1, 0.0f);
    Assign_Large(out.BR, (size_t)n + 1, 0.0f);
    Announce(par, "Locating possible RBS...");
    Score_Start_Arrays(seq, par, request, out);
    Announce(par, "done\n");
  }
}

// Where the forward-backward pass leaves the shift posteriors: the
// prediction's arrays when the request wants them, else nowhere.
static void Shift_Posterior_Arrays(int n, const Predict_Request& request, Prediction& out, float*& insertion,
                                   float*& deletion)
{
  insertion = deletion = nullptr;
  if (!request.Shift_Posteriors) return;
  Assign_Large(out.Insertion, (size_t)n + 1, 0.0f);
  Assign_Large(out.Deletion, (size_t)n + 1, 0.0f);
  insertion = out.Insertion.data();
  deletion = out.Deletion.data();
}

static void Fill_From_Entries(const void* context, int from, int to, float* const coding[7], float* bf, float* br)
{
  const Entry_Inputs& in = *static_cast<const Entry_Inputs*>(context);
  Entry_Scores_Range(*in.Entries, from, std::min(to, in.Entries->Scorer.Seq->Length), coding);
  std::copy(in.BF + from, in.BF + to, bf);
  std::copy(in.BR + from, in.BR + to, br);
}

// The parse and the forward-backward pass on coding scores held as model
// entries (half the bytes of the score arrays), when no stage changes or
// reads the scores themselves: the same path, posteriors and messages.
static void Predict_From_Entries(const DNASeq& seq, const BString_Array models[3], const RunParameters& par,
                                 Prediction& out, const Predict_Request& request)
{
  const int n = seq.Length;
  Prepare_Start_Arrays(seq, par, request, out);
  Announce(par, "Computing coding probabilities...");
  Coding_Entries entries;
  Compute_Coding_Entries(seq, models, par.Noncoding_Bias, entries);
  Announce(par, "done\n");

  Entry_Inputs in{&entries, out.BF.data(), out.BR.data()};
  Parse_Input_Blocks source;
  source.Fill = Fill_From_Entries;
  source.Context = &in;
  out.Path = Find_Optimal_Parse(seq, source, par, &out.Total, request.Shifts);

  float *insertion, *deletion;
  Shift_Posterior_Arrays(n, request, out, insertion, deletion);
  Run_Forward_Backward(seq, entries, out.BF.data(), out.BR.data(), out.Path.data(), par, insertion, deletion,
                       request.Shifts);
}

void Predict_Sequence(const DNASeq& seq, const BString_Array models[3], const RunParameters& par, Prediction& out,
                      const Predict_Request& request)
{
  const int n = seq.Length;
  // When nothing but the parse reads the coding scores and start values, the
  // parse makes them a block at a time as it goes.
  const bool streamed = !request.Scores_Wanted && !request.Starts_Given && !par.Expectation_Wanted &&
                        !request.Shift_Posteriors && !par.Plots_Wanted && par.Hit_File.empty() &&
                        !request.Frame_Bonuses && !request.Noncoding && !request.Atypical;
  if (streamed) {
    Predict_Streamed(seq, models, par, out, request);
    return;
  }
  // The forward-backward pass is wanted and reads the scores as the parse
  // does, and no other stage reads or changes them.
  const bool from_entries = (par.Expectation_Wanted || request.Shift_Posteriors) && !request.Scores_Wanted &&
                            !par.Plots_Wanted && par.Hit_File.empty() && !request.Frame_Bonuses &&
                            !request.Noncoding && !request.Atypical;
  if (from_entries) {
    Predict_From_Entries(seq, models, par, out, request);
    return;
  }
  Prepare_Start_Arrays(seq, par, request, out);

  out.Scores.Allocate_Unset(n);
  Announce(par, "Computing coding probabilities...");
  Compute_Coding_Scores(seq, models, out.Scores, par.Noncoding_Bias, request.Threads);
  if (request.Noncoding) Score_Noncoding_Words(seq, *request.Noncoding, par.Noncoding_Bias, out.Scores);
  if (request.Atypical) {
    CodingScores atypical;
    atypical.Allocate_Unset(n);
    Compute_Coding_Scores(seq, request.Atypical, atypical, 0, request.Threads);
    Mix_Atypical_Scores(seq, out.Scores, atypical, request.Atypical_Per_Base, par.TGA_Is_Sense, request.Threads);
  }
  for (auto& c : out.Scores.C) c[n] = 0;
  Announce(par, "done\n");

  if (par.Plots_Wanted)
    Setup_Plot_Pages(par.Plot_Width, par.Plot_Height, par.Offset, par.Range_From, par.Range_To, par.Plot_Overlap,
                     par.Plot_Length, par.Plot_Base.c_str());

  if (!par.Hit_File.empty())
    Apply_Similarity_Hits(par.Hit_File.c_str(), par.Hit_File_Tabular, n, out.Scores, par.Hit_Pseudo_Count,
                          par.Plots_Wanted);

  // The bonuses hold for the parse and the forward-backward pass only; the
  // scores they cover are kept and put back afterwards, bit for bit.
  std::vector<float> covered;
  if (request.Frame_Bonuses)
    for (const Frame_Bonus& b : *request.Frame_Bonuses) {
      float* c = out.Scores.C[b.Frame_Index].data();
      for (int p = std::max(0, b.Left); p <= std::min(n - 1, b.Right); p++) {
        covered.push_back(c[p]);
        c[p] += b.Score;
      }
    }
  out.Path = Find_Optimal_Parse(seq, out.Scores, out.BF.data(), out.BR.data(), par, &out.Total, request.Shifts);

  if (par.Plots_Wanted && (par.Plot_Mask & (64 | 128))) Plot_GC(seq, par.Window, par.Plot_Mask);

  if (par.Expectation_Wanted || request.Shift_Posteriors) {
    float *insertion, *deletion;
    Shift_Posterior_Arrays(n, request, out, insertion, deletion);
    Run_Forward_Backward(seq, out.Scores, out.BF.data(), out.BR.data(), out.Path.data(), par, insertion, deletion,
                         request.Shifts);
  }

  if (request.Frame_Bonuses) {
    // Backwards, so that where bonuses overlap the first kept value is put back last.
    size_t k = covered.size();
    const std::vector<Frame_Bonus>& bonuses = *request.Frame_Bonuses;
    for (size_t j = bonuses.size(); j-- > 0;) {
      const Frame_Bonus& b = bonuses[j];
      float* c = out.Scores.C[b.Frame_Index].data();
      for (int p = std::min(n - 1, b.Right); p >= std::max(0, b.Left); p--) c[p] = covered[--k];
    }
  }

  if (par.Plots_Wanted) {
    if (par.Plot_Mask & 1) Plot_Parse(out.Path.data(), n);
    if (par.Plot_Mask & 2) Plot_Coding_Curves(out.Scores, n, par.Window, par.Norm_Mode);
    Plot_Signals(seq, out.BF.data(), out.BR.data(), par.Start_Scale, par.Plot_Mask, par.TGA_Is_Sense);
  }
}
