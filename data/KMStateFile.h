// The settings file "./storage/sd/data/state.xml": every setting, the ten
// capture presets, the six filter-slot names and the wanted lens and filter
// positions, 96 elements in a fixed order, read at start-up and whenever the
// settings screen is shown, written whole after every change.
#pragma once

namespace km {

constexpr const char StateFilePath[] = "./storage/sd/data/state.xml";

namespace KMState {

// Reads the settings file into the values. A key that is missing takes its
// read default ("sleep" 0, "netssid" "Bandscope9K", "iris" the iris
// maximum, several keys their current value); after the load "mouse" is
// false whatever the file held, and values that index a table (filter
// slots, save type, zoom steps, exposure levels) are brought into their
// range. The start-up load also sets "net" true and "netmode" 1, so the
// cabinet starts as its access point; a reload (the settings screen's)
// takes them as stored, so that it does not undo the network screen's
// choice. A missing or unreadable file changes nothing and returns false; a
// load stamps the activity tick.
enum class LoadMoment { StartUp, Reload };
bool Load(LoadMoment moment);
// The first call of the run is the start-up load, every later one a reload.
bool Load();

// Writes every value to the settings file, whole (a temporary file, then a
// rename: a failed or interrupted write leaves the old file). Saves from
// different threads take turns. False, with a log line, when the file could
// not be written. Stamps the activity tick either way.
bool Save();

// The factory defaults, then Save. The language and the save folder stay;
// the focus follows the table of zoom step 0.
void ResetToDefaults();

}  // namespace KMState

}  // namespace km
