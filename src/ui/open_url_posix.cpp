#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "ui/open_url.h"

namespace kestrave::ui {

Status open_url(const std::string& url) {
  // A short-lived child forks the opener and exits at once, so the opener is
  // re-parented to init and nobody has to wait for the browser.
  const pid_t child = fork();
  if (child < 0) return Error("cannot open the link", Error::from_errno(errno));
  if (child == 0) {
    // Only fork, exec and _exit here: the parent has other threads.
    if (fork() == 0) {
      char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()),
                            nullptr};
      execvp("xdg-open", argv);
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Error("cannot open the link", Error::from_errno(errno));
  }
  return {};
}

}  // namespace kestrave::ui
