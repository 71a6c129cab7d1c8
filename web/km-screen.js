"use strict";
// The cabinet's screen for a logged-in browser: the view (one picture asked
// for at a time, the next once the last is shown), a tap on it sent as the
// cabinet's click in its 1024 x 700 screen, the download of a stored
// capture by date and number, the files the cabinet stages for this browser
// (polled, fetched one by one) and the clock set to this computer's time.
// Every command goes with the login's credentials (KM.command).

(function () {
  var ScreenWidth = 1024;
  var ScreenHeight = 700;
  var PictureGapMs = 100;   // pause after each picture shown
  var RetryMs = 1000;       // after a picture that did not come
  var StagedPollMs = 2000;  // how often the staged files are asked for
  var shownUrl = null;

  function $(id) {
    return document.getElementById(id);
  }

  function say(text) {
    $("status").textContent = text;
  }

  function loggedIn() {
    return KM.credentials() !== null;
  }

  // ---- the view ----

  function showPicture(blob) {
    return new Promise(function (resolve, reject) {
      var url = URL.createObjectURL(blob);
      var img = $("screen");
      img.onload = function () {
        if (shownUrl) URL.revokeObjectURL(shownUrl);
        shownUrl = url;
        resolve();
      };
      img.onerror = function () {
        URL.revokeObjectURL(url);
        reject(new Error("no picture"));
      };
      img.src = url;
    });
  }

  function nextPicture() {
    if (!loggedIn()) return;
    KM.command("stream.cgi")
      .then(function (response) {
        if (!response.ok) throw new Error("HTTP " + response.status);
        return response.blob();
      })
      .then(function (blob) {
        // Before the cabinet's first picture the answer is empty.
        return blob.size > 0 ? showPicture(blob) : Promise.reject(new Error("empty"));
      })
      .then(
        function () {
          setTimeout(nextPicture, PictureGapMs);
        },
        function () {
          setTimeout(nextPicture, RetryMs);
        }
      );
  }

  // A tap on the view is a tap on the cabinet's screen at the same point.
  function tap(event) {
    var img = $("screen");
    var rect = img.getBoundingClientRect();
    if (rect.width <= 0 || rect.height <= 0) return;
    var x = Math.floor(((event.clientX - rect.left) * ScreenWidth) / rect.width);
    var y = Math.floor(((event.clientY - rect.top) * ScreenHeight) / rect.height);
    x = Math.min(Math.max(x, 0), ScreenWidth - 1);
    y = Math.min(Math.max(y, 0), ScreenHeight - 1);
    KM.command("mousedown.cgi?x=" + x + "&y=" + y).catch(function () {
      say("The cabinet does not answer.");
    });
  }

  // ---- downloads ----

  // The name of the Content-Disposition line, else the fallback.
  function attachmentName(response, fallback) {
    var line = response.headers.get("Content-Disposition") || "";
    var match = /filename="([^"]*)"/.exec(line);
    return match && match[1] ? match[1] : fallback;
  }

  function saveBlob(blob, name) {
    var url = URL.createObjectURL(blob);
    var link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () {
      URL.revokeObjectURL(url);
    }, 60000);
    say("Saved " + name + " (" + blob.size + " bytes).");
  }

  // A file answer is saved; a text answer ("Error", "busy...") is shown.
  function takeFile(response, fallback) {
    var type = response.headers.get("Content-Type") || "";
    if (!response.ok || type.indexOf("text/plain") === 0) {
      return Promise.resolve(KM.answerOf(response)).then(function (text) {
        say(text);
        return false;
      });
    }
    var name = attachmentName(response, fallback);
    return response.blob().then(function (blob) {
      saveBlob(blob, name);
      return true;
    });
  }

  function download(event) {
    event.preventDefault();
    var parts = /^(\d{4})-(\d{2})-(\d{2})$/.exec($("dl-date").value);
    var number = parseInt($("dl-number").value, 10);
    if (!parts || !(number >= 1)) {
      say("Choose a date and a number.");
      return;
    }
    var query =
      "dl.cgi?mode=image&year=" + Number(parts[1]) + "&month=" + Number(parts[2]) + "&day=" + Number(parts[3]) +
      "&number=" + number;
    $("dl-submit").disabled = true;
    say("");
    KM.command(query)
      .then(function (response) {
        return takeFile(response, "capture");
      })
      .catch(function () {
        say("The cabinet does not answer.");
      })
      .then(function () {
        $("dl-submit").disabled = false;
      });
  }

  // The cabinet answers "1" while a staged file waits for this browser;
  // each is fetched once.
  function pollStaged() {
    if (!loggedIn()) return;
    KM.command("dl.cgi")
      .then(KM.answerOf)
      .then(function (text) {
        if (text !== "1") return false;
        return KM.command("dl.cgi?mode=dl").then(function (response) {
          return takeFile(response, "download");
        });
      })
      .catch(function () {
        return false;
      })
      .then(function (fetched) {
        setTimeout(pollStaged, fetched ? 0 : StagedPollMs);
      });
  }

  // ---- the clock ----

  function setClock() {
    var now = new Date();
    var query =
      "dt.cgi?Year=" + now.getFullYear() + "&Month=" + (now.getMonth() + 1) + "&Day=" + now.getDate() +
      "&Hour=" + now.getHours() + "&Minute=" + now.getMinutes() + "&Second=" + now.getSeconds();
    KM.command(query)
      .then(KM.answerOf)
      .then(function (text) {
        say(text === "Success" ? "The cabinet's clock is set." : "The clock was not set: " + text);
      })
      .catch(function () {
        say("The cabinet does not answer.");
      });
  }

  document.addEventListener("DOMContentLoaded", function () {
    $("screen").addEventListener("click", tap);
    $("download").addEventListener("submit", download);
    $("set-clock").addEventListener("click", setClock);
    var today = new Date();
    $("dl-date").value =
      today.getFullYear() + "-" + String(today.getMonth() + 1).padStart(2, "0") + "-" +
      String(today.getDate()).padStart(2, "0");
  });

  document.addEventListener("km-logged-in", function (event) {
    document.body.classList.add("viewing");
    // Only the admin sets the clock.
    $("clock").hidden = event.detail !== "admin";
    nextPicture();
    pollStaged();
  });
})();
