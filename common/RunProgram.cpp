/*
 * Builds the argument list, environment and file actions, starts the child with posix_spawn and
 * blocks until it ends. The pointer arrays borrow their text from the parameters and env_text,
 * which must stay unchanged until the spawn returns. A result of 0 or more is the child's own
 * status; -1 comes with a text in error.
 */
#include "common/RunProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

int Run_Program(const std::string& program, const std::vector<std::string>& args, const char* out_path,
                const char* err_path, const std::vector<std::string>& extra_env, std::string& error,
                bool search_path)
{
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> env_text;
  for (char** e = environ; *e; e++) {
    bool replaced = false;
    for (const std::string& x : extra_env) {
      size_t eq = x.find('=');
      // The comparison takes in the '=', so an entry PATH=/bin replaces PATH=... but leaves
      // PATHS=... alone.
      if (strncmp(*e, x.c_str(), eq + 1) == 0) replaced = true;
    }
    if (!replaced) env_text.push_back(*e);
  }
  for (const std::string& x : extra_env) env_text.push_back(x);
  // Pointers are taken once env_text is complete, since a later push_back could move its strings.
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Actions run in the order added, so descriptor 1 is already on out_path when it is duplicated.
  if (err_path)
    posix_spawn_file_actions_addopen(&actions, 2, err_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  else
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  int rc = search_path ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data())
                       : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error = "cannot run " + program + ": " + strerror(rc);
    // posix_spawn returns its error number; it goes into errno last, after the string work, for
    // callers that test for ENOENT.
    errno = rc;
    return -1;
  }
  int status;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      error = "lost track of " + program + ": " + strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  error = program + " was stopped by signal " + std::to_string(WTERMSIG(status));
  return -1;
}
