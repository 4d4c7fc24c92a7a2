// The launch of a child program on the terminal the presenter has handed over.
#pragma once

#include <signal.h>
#include <spawn.h>

#include <string_view>

namespace vsf {

class ChildProgram {
  public:
    // Prepared at start-up, so that a launch allocates nothing: found are the signal
    // dispositions and mask the presenter started with, which the child gets back.
    void prepare(const struct sigaction (&found)[NSIG], const sigset_t& found_mask);

    // Runs path with the parameter line split at blanks into arguments, and waits for it; a
    // bare name is looked for in the current directory only. A start failure is not reported.
    // interrupted(context) runs each time a signal cuts the wait short.
    void run(std::string_view path, std::string_view parameters, void (*interrupted)(void*),
             void* context) const;

  private:
    posix_spawn_file_actions_t actions_;
    sigset_t defaults_;  // every signal not ignored at start-up: the child gets its default
    sigset_t mask_;
};

}  // namespace vsf
