// The CGI commands of a logged-in browser: the request line names them
// anywhere ("/cgi-bin/login.cgi?LoginID=..."), and the first command of the
// table whose name occurs in the line answers. A line that names none gets
// no answer.
#include <string.h>

#include "KMWeb.h"

namespace km {

namespace {

using CgiHandler = void (*)(KMWebRemote& remote, std::string_view requestLine);

// "login.cgi": the login itself was the request; it answers only once the
// credentials were accepted.
void LoginCgi(KMWebRemote& remote, std::string_view) { remote.SendText("OK"); }

struct CgiCommand {
  const char* name;
  CgiHandler handler;
};

// In order of precedence: a line naming two commands runs the earlier one.
// The screen view and the remote click stand ahead of "login.cgi"; the
// downloads, the clock and the update after it.
const CgiCommand Commands[] = {
    {"login.cgi", &LoginCgi},
};

}  // namespace

void KMWebRemote::DispatchCgi(std::string_view requestLine) {
  for (const CgiCommand& c : Commands) {
    if (requestLine.find(c.name) != std::string_view::npos) {
      c.handler(*this, requestLine);
      return;
    }
  }
}

}  // namespace km
