// The launch of a child program on the terminal the presenter has handed over, run as a shell
// runs a foreground job: in a process group of its own that has the terminal's foreground
// while it runs, stopped and continued along with the presenter, and ended whole.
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
    // bare name is looked for in the current directory only. A file the system cannot start that
    // is no binary (a script without a "#!" line) runs with /bin/sh, as a shell runs it. A start
    // failure is not reported.
    // interrupted(context) runs each time a signal wakes the wait.
    //
    // Meanwhile: when the child stops (Ctrl-Z), the presenter stops too, with the terminal as
    // found, so that its shell takes over; continued, it gives the child the terminal back and
    // continues it. A stop sent to the presenter goes to the child's group. A terminating signal
    // that comes from outside (ending_signal) goes to the child's group, which then has
    // child_grace_ms to end before it is killed.
    //
    // Afterwards what is left in the child's group (a process it left reading the terminal in
    // the background) is hung up and, child_grace_ms later, killed, as the kernel does when a
    // session's terminal goes away, and the presenter has the terminal's foreground again.
    // A terminating signal that came is left in signals::tty.ending_signal for the caller.
    void run(std::string_view path, std::string_view parameters, void (*interrupted)(void*),
             void* context) const;

  private:
    // Starts the child in a process group of its own; false when it could not start. A script
    // without an interpreter line runs with /bin/sh, whose path goes into argv[-1], a slot the
    // caller leaves free.
    bool spawn(char* file, char** argv, pid_t& child) const;
    // The child stopped: the presenter stops with it, then continues it.
    void stop_along(pid_t child) const;

    posix_spawn_file_actions_t actions_;
    sigset_t defaults_;  // every signal not ignored at start-up: the child gets its default
    sigset_t mask_;
    bool actions_ready_ = false;  // actions_ holds the file actions below
    bool others_closed_ = false;  // the spawn closes every descriptor above the standard streams
    bool stops_ignored_ = false;  // SIGTSTP was ignored at start-up: there is no job control
    bool child_takes_terminal_ = false;  // the spawn makes the child the foreground itself
};

}  // namespace vsf
