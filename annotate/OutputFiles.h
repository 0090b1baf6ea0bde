// Output files that appear only when complete: each is written under a
// temporary name in the output folder and renamed at the end. If the program
// stops before, the temporary files (and an output folder it created) go away.
#pragma once
#include <cstdio>
#include <string>

// Creates the folder when missing (remembered, so that a failed run removes
// it again). False with a reason when it cannot be made or written to.
bool Prepare_Output_Folder(const std::string& dir, std::string& error);

struct Output_File {
  std::string Final, Temp;
  FILE* Stream = nullptr;
};

// Opens dir/name under a temporary name. False with a reason.
bool Open_Output(const std::string& dir, const std::string& name, Output_File& out, std::string& error);
// Writes text; false on a failed write.
bool Write_Output(Output_File& out, const std::string& text);
// Flushes and closes the temporary file. False with a reason.
bool Finish_Output(Output_File& out, std::string& error);
// Renames the finished file onto its final name. False with a reason.
bool Commit_Output(Output_File& out, std::string& error);

// The run succeeded: nothing is removed at exit any more.
void Keep_Outputs();
