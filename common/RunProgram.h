// Runs another program without a shell and waits for it.
#pragma once
#include <string>
#include <vector>

// Runs a program with an argument vector (no shell), standard input from
// /dev/null, standard output into out_path and standard error into err_path
// (into out_path as well when err_path is null); extra_env entries
// ("NAME=value") replace or add to the environment. With search_path a program
// name without '/' is looked up in PATH. Returns the exit status, or -1 with a
// reason in error when it could not be run (errno then says why) or was killed.
int Run_Program(const std::string& program, const std::vector<std::string>& args, const char* out_path,
                const char* err_path, const std::vector<std::string>& extra_env, std::string& error,
                bool search_path = false);
