/*
 * Each command runs through the shell inside a fresh temporary directory, with its three standard
 * streams redirected to hidden files there, which are read back into the result. Zelkan only
 * builds the environment prefix and hands over to Command. The directory and all in it go when the
 * Scratch object is destroyed.
 */
#include "E2EHarness.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

static std::string Slurp(const std::string& path)
{
  // A file that cannot be opened reads as an empty string, not as an error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Scratch::Scratch()
{
  char tmpl[] = "/tmp/zelkan-e2e-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  dir = tmpl;
}

Scratch::~Scratch()
{
  std::string cmd = "rm -rf '" + dir + "'";
  (void)!system(cmd.c_str());
}

void Scratch::Write(const std::string& name, const std::string& text) const
{
  std::ofstream out(Path(name), std::ios::binary);
  out << text;
}

std::string Scratch::Read(const std::string& name) const { return Slurp(Path(name)); }

bool Scratch::Exists(const std::string& name) const
{
  struct stat st;
  return stat(Path(name).c_str(), &st) == 0;
}

RunResult Scratch::Command(const std::string& command_line, const std::string& input) const
{
  Write(".stdin", input);
  std::string cmd = "cd '" + dir + "' && " + command_line + " < .stdin > .stdout 2> .stderr";
  int raw = system(cmd.c_str());
  RunResult r;
  // A signal death is reported the way shells do it, for example 134 for signal 6.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.out = Read(".stdout");
  r.err = Read(".stderr");
  return r;
}

RunResult Scratch::Zelkan(const std::string& args, const std::string& input, const char* data_dir) const
{
  // A null data_dir removes the variable, so a value inherited from the caller cannot leak in.
  std::string env = data_dir ? std::string("ZELKAN_DIR='") + data_dir + "' " : std::string("env -u ZELKAN_DIR ");
  return Command(env + ZELKAN_PROGRAM + " " + args, input);
}

std::string Fixture_Path(const std::string& name) { return std::string(FIXTURE_DIR) + "/" + name; }
std::string Fixture(const std::string& name) { return Slurp(Fixture_Path(name)); }
