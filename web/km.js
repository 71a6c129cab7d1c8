"use strict";
// The cabinet's pages. The login: the account and password go to the
// cabinet as a Basic Authorization header with every command; the
// credentials live in this page's memory only (no cookie, no storage), so a
// reload logs out. The cabinet's refusals are shown as it words them.

var KM = (function () {
  var credentials = null; // "Basic ..." once the cabinet accepted them
  var account = "";

  function $(id) {
    return document.getElementById(id);
  }

  // Base64 of the UTF-8 bytes of the text.
  function base64(text) {
    var bytes = new TextEncoder().encode(text);
    var binary = "";
    for (var i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
    return btoa(binary);
  }

  // One CGI command with the given credentials. Nothing is ever sent with the
  // browser's own stored credentials, and a refusal never raises the
  // browser's login dialog.
  function command(name, authorization) {
    return fetch("/cgi-bin/" + name, {
      method: "GET",
      credentials: "omit",
      cache: "no-store",
      headers: { Authorization: authorization }
    });
  }

  function say(text) {
    $("message").textContent = text;
  }

  function chosenAccount() {
    return $("account-guest").checked ? "guest" : "admin";
  }

  function loggedIn(name) {
    $("login").hidden = true;
    $("cabinet").hidden = false;
    $("welcome").textContent = "Logged in as " + name + ".";
    // Only the admin may update the cabinet.
    $("update-form").hidden = name !== "admin";
    // The screen view and the commands of km-screen.js start here.
    document.dispatchEvent(new CustomEvent("km-logged-in", { detail: name }));
  }

  // The text of an answer, or how it was refused.
  function answerOf(response) {
    if (response.status === 401) return "401 UNAUTHORIZED";
    return response.text().then(function (text) {
      return response.ok ? text : "HTTP " + response.status;
    });
  }

  // The software update: upload mode on, the package posted as the only
  // part of the body, upload mode off (also after a failure), the
  // cabinet's answer shown once its check and the package's script ended.
  function update(event) {
    event.preventDefault();
    var file = $("package").files[0];
    if (!file || !credentials) return;
    var body = new FormData();
    body.append("file", file, "update.tar.gz");
    var authorization = credentials;
    var answer = "";
    $("update").disabled = true;
    $("update-answer").textContent = "";
    command("updatefw.cgi?mode=1", authorization)
      .then(answerOf)
      .then(function (text) {
        if (text !== "OK") return text;
        return fetch("/cgi-bin/update.cgi", {
          method: "POST",
          credentials: "omit",
          cache: "no-store",
          headers: { Authorization: authorization },
          body: body
        }).then(answerOf);
      })
      .then(
        function (text) {
          answer = text;
        },
        function () {
          answer = "The cabinet does not answer.";
        }
      )
      .then(function () {
        return command("updatefw.cgi", authorization).catch(function () {});
      })
      .then(function () {
        $("update-answer").textContent = answer;
        $("update").disabled = false;
      });
  }

  function login(event) {
    event.preventDefault();
    var name = chosenAccount();
    var password = $("password").value;
    var authorization = "Basic " + base64(name + ":" + password);
    $("password").value = "";
    $("submit").disabled = true;
    say("");
    command("login.cgi", authorization)
      .then(function (response) {
        // The 401 page has no length and ends only when the cabinet closes
        // the connection: its status is enough.
        if (response.status === 401) return "401 UNAUTHORIZED";
        return response.text().then(function (text) {
          return response.ok ? text : "HTTP " + response.status;
        });
      })
      .then(function (answer) {
        if (answer === "OK") {
          credentials = authorization;
          account = name;
          loggedIn(name);
        } else {
          say(answer);
        }
      })
      .catch(function () {
        say("The cabinet does not answer.");
      })
      .then(function () {
        $("submit").disabled = false;
      });
  }

  function showVersion() {
    fetch("/version.txt", { credentials: "omit", cache: "no-store" })
      .then(function (response) {
        return response.ok ? response.text() : "";
      })
      .then(function (text) {
        $("version").textContent = text.split(/\r?\n/)[0];
      })
      .catch(function () {});
  }

  document.addEventListener("DOMContentLoaded", function () {
    $("login").addEventListener("submit", login);
    $("update-form").addEventListener("submit", update);
    showVersion();
  });

  return {
    // For the commands of the other pages: the credentials in force, or null.
    credentials: function () {
      return credentials;
    },
    account: function () {
      return account;
    },
    command: function (name) {
      return credentials ? command(name, credentials) : Promise.reject(new Error("not logged in"));
    },
    answerOf: answerOf
  };
})();
