// An assembly read whole: every FASTA record, plain or gzip/bgzip compressed,
// kept as its letters for the outputs and turned into the stores that the
// predictor and the trainer read.
#pragma once
#include <string>
#include <vector>

#include "sequence/DNASeq.h"
#include "training/Genome.h"

struct Assembly_Record {
  std::string Name;     // first word of the header line
  std::string Comment;  // the rest of the header line
  std::string Letters;  // the sequence as written, line breaks removed
  int Bases = 0;        // letters that are A, C, G or T (either case)
  int Unknown = 0;      // characters that are no nucleotide letter (read as n)
};

// Reads every record. False with a one-line reason naming the file (or the
// record) when the file cannot be read, is empty, is not FASTA, or holds a
// record without a name or without a single A, C, G or T.
bool Read_Assembly(const char* path, std::vector<Assembly_Record>& records, std::string& error);

// The sequence store of a record, coded as the predictor's own FASTA reader
// codes the same letters (white space dropped, other characters read as n).
DNASeq Record_Sequence(const Assembly_Record& record);

// The record as base digits for training.
Genome_Record Record_Digits(const Assembly_Record& record);
