// A long record predicted in overlapping pieces, side by side: each piece is
// parsed on its own, and neighbouring parses are joined at a base where they
// agree, well inside both, so that the genes read off the joined parse are
// those of a parse of the whole record.
#pragma once
#include <cstdint>
#include <vector>

#include "annotate/GeneCalls.h"
#include "pipeline/Predict.h"

// Bases Start .. Start + Length - 1 of a record of n bases. Every piece
// starts at a multiple of 3 and ends where n - (Start + Length) is one, so
// the frames of a piece are the record's frames. Core_Left .. Core_Right - 1
// is the stretch the piece stands for before joining.
struct Record_Piece {
  int Start, Length;
  int Core_Left, Core_Right;
};

// Bases of overlap added on either side of each core, and how far from the
// cores' boundary a join is sought: a parse settles on the genes of the whole
// record within a few genes of its ends.
const int Piece_Margin = 12000;
const int Join_Reach = 5000;
// Both parses must agree on every base this near the join, and read it as
// intergenic.
const int Join_Agreement = 1000;

// Cores of equal length, none longer than max_core (one piece for n <=
// max_core), each widened by margin bases on both sides within the record.
std::vector<Record_Piece> Overlapping_Pieces(int n, int max_core, int margin = Piece_Margin);

// The base nearest to the boundary of the cores of two neighbouring pieces
// (left.Core_Right) at which their parses (StatePaths of Length + 1 entries
// over each piece) may be joined: within reach of the boundary, intergenic in
// both and with both in the same state over the agreement span around it;
// -1 when there is none.
int Join_Point(const Record_Piece& left, const unsigned char* left_path, const Record_Piece& right,
               const unsigned char* right_path, int reach = Join_Reach, int agreement = Join_Agreement);

// The genes of a piece's parse in record coordinates.
void Piece_Gene_Calls(const unsigned char* path, const Record_Piece& piece, std::vector<Gene_Call>& genes);

// The frameshift scores a parse takes beside the constant one: insertion and
// deletion scores and gene-end bars per base (n + 1 entries each, or none),
// and coding bonuses by frame.
struct Shift_Arrays {
  std::vector<float> Insertion, Deletion;
  std::vector<uint8_t> End_Block;
  std::vector<Frame_Bonus> Bonuses;
};

// The share of a record's arrays (of a record of record_length bases) that a
// piece of n bases beginning at start takes: entries start .. start + n, and
// the bonuses that reach into it, moved to the piece's positions and frames.
void Slice_Shift_Arrays(const Shift_Arrays& whole, int record_length, int start, int n, Shift_Arrays& out);
