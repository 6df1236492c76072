#include "frontend/web/WebPages.h"

namespace calvex::web {

namespace {

// Texts from the engines go in through textContent only, never as markup.
constexpr std::string_view kDashboard = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Calvex blocks</title>
<style>
body { font-family: sans-serif; margin: 1em; background: #f4f4f4; color: #222; }
h1 { font-size: 1.3em; margin: 0 0 .5em 0; }
#link { font-size: .85em; color: #666; margin-bottom: .8em; }
#blocks { display: flex; flex-wrap: wrap; gap: .8em; }
.block { background: #fff; border: 1px solid #ccc; border-radius: 6px; padding: .6em .8em; min-width: 16em; }
.block h2 { font-size: 1.1em; margin: 0 0 .3em 0; }
.status { font-weight: bold; margin-bottom: .4em; }
table { border-collapse: collapse; }
td { padding: .1em .6em .1em 0; vertical-align: top; }
td:first-child { color: #666; }
.temp { font-variant-numeric: tabular-nums; }
</style>
</head>
<body>
<h1>Calvex blocks</h1>
<div id="link">connecting...</div>
<div id="blocks"></div>
<script>
"use strict";
const query = new URLSearchParams(location.search).get("token");
const suffix = query ? "?token=" + encodeURIComponent(query) : "";
const rows = [["Program", "program"], ["User", "user"], ["Step", "step"],
              ["Step #", "step_number"], ["Cycle", "cycle"], ["Block", "block_temp"],
              ["Sample", "sample_temp"], ["Lid", "lid_temp"], ["Remaining", "time_left"]];
function shown(block, key) {
  const value = block[key];
  if (key.endsWith("_temp")) {
    return value === null ? "" : value.toFixed(1) + " \u00b0C";
  }
  return value;
}
function render(data) {
  const holder = document.getElementById("blocks");
  holder.replaceChildren();
  for (const block of data.blocks) {
    const card = document.createElement("div");
    card.className = "block";
    card.id = "block-" + block.number;
    const title = document.createElement("h2");
    title.textContent = "Block " + block.number + (block.label ? " - " + block.label : "");
    card.appendChild(title);
    const status = document.createElement("div");
    status.className = "status";
    status.textContent = block.status || block.state;
    status.style.color = block.colour;
    card.appendChild(status);
    const table = document.createElement("table");
    for (const [name, key] of rows) {
      const row = table.insertRow();
      row.insertCell().textContent = name;
      const cell = row.insertCell();
      cell.textContent = shown(block, key);
      cell.className = key.endsWith("_temp") ? "temp " + key : key;
    }
    card.appendChild(table);
    holder.appendChild(card);
  }
  document.getElementById("link").textContent =
      "updated " + new Date().toLocaleTimeString() + " (version " + data.version + ")";
}
// The first blocks are read while the page loads, so that the page is whole
// at its load event (what printing and headless browsers capture); the
// stream then keeps it live. A copy older than the one shown is dropped.
let shownVersion = -1;
function show(data) {
  if (data.version >= shownVersion) {
    shownVersion = data.version;
    render(data);
  }
}
try {
  const first = new XMLHttpRequest();
  first.open("GET", "/api/blocks" + suffix, false);
  first.send();
  if (first.status === 200) {
    show(JSON.parse(first.responseText));
  }
} catch (e) {
}
const events = new EventSource("/api/events" + suffix);
events.addEventListener("blocks", e => show(JSON.parse(e.data)));
events.onerror = () => {
  document.getElementById("link").textContent = "connection lost, retrying...";
};
</script>
</body>
</html>
)html";

}  // namespace

std::string_view DashboardPage() {
  return kDashboard;
}

}  // namespace calvex::web
