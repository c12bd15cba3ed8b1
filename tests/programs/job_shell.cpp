// The job control of an interactive shell, for the stop and continue tests:
//   job_shell PROGRAM [ARGS...]
// runs PROGRAM in a process group of its own in the foreground of the
// terminal, as a shell runs a job, and ends with its status (128 + n for a
// signal). Without such a parent in the same session the program's process
// group is orphaned, and the kernel drops the stop signals it sends itself.
// The shell never touches the terminal; a stopped job stays stopped until
// someone continues it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: job_shell PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    // A shell in the background of its own terminal must not be stopped by it.
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    const pid_t job = fork();
    if (job < 0) return 127;
    if (job == 0) {
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpgrp());
        signal(SIGTTOU, SIG_DFL);
        signal(SIGTTIN, SIG_DFL);
        signal(SIGTSTP, SIG_DFL);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    setpgid(job, job);  // whichever of the two runs first
    tcsetpgrp(STDIN_FILENO, job);
    for (;;) {
        int status = 0;
        if (waitpid(job, &status, 0) < 0) return 127;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    }
}
