// km_passwd: sets the password of a web account of the cabinet.
//
//   km_passwd admin|guest [access file]
//
// Reads the new password from standard input (asked twice without echo on a
// terminal, else the first line) and writes its salted hash into the access
// file, "./storage/app/access.xml" of the working folder unless another is
// named. The other account keeps its password. Exit status 0 on success.
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "KMWebAccess.h"

namespace {

bool ReadLine(std::string& line) {
  line.clear();
  int c;
  while ((c = fgetc(stdin)) != EOF && c != '\n') line.push_back(char(c));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return c != EOF || !line.empty();
}

// Reads one line from the terminal without echo.
bool AskHidden(const char* prompt, std::string& line) {
  fputs(prompt, stderr);
  fflush(stderr);
  termios saved{};
  const bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool ok = ReadLine(line);
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    fputs("\n", stderr);
  }
  return ok;
}

int Usage() {
  fputs("usage: km_passwd admin|guest [access file]\n"
        "Reads the new password from standard input and stores its hash.\n",
        stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return Usage();
  const km::WebAccount account = km::KMWebAccess::AccountByName(argv[1]);
  if (account == km::WebAccount::None) return Usage();
  const std::string path = argc == 3 ? argv[2] : km::KMWebAccess::AccessFilePath;

  std::string password;
  if (isatty(STDIN_FILENO)) {
    std::string again;
    if (!AskHidden("New password: ", password) || !AskHidden("Once more: ", again)) return 1;
    if (password != again) {
      fputs("km_passwd: the two passwords differ; nothing changed\n", stderr);
      return 1;
    }
  } else if (!ReadLine(password)) {
    fputs("km_passwd: no password on standard input; nothing changed\n", stderr);
    return 1;
  }
  std::string error;
  const bool ok = km::KMWebAccess::SetPassword(account, password, path, &error);
  std::fill(password.begin(), password.end(), '\0');
  if (!ok) {
    fprintf(stderr, "km_passwd: %s; nothing changed\n", error.c_str());
    return 1;
  }
  fprintf(stderr, "km_passwd: the password of %s is set in %s\n", argv[1], path.c_str());
  return 0;
}
