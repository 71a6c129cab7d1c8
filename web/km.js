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
    // The screen view and the commands of km-screen.js start here.
    document.dispatchEvent(new CustomEvent("km-logged-in", { detail: name }));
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
    }
  };
})();
