/*
 * Builds the three HTML pages the web view serves. Each page is a fixed head with stylesheet, the
 * navigation bar, its own body and a shared script. Page joins them once, and the result is then
 * kept for the life of the program. All live data comes from the JSON endpoints at run time: the
 * dashboard and block page read /api/blocks and follow /api/events, the block page also polls its
 * samples, and the history page reads /api/runs. The shared script must run before each body's
 * script, because it defines the token handling and the helpers those scripts call.
 */
#include "frontend/web/WebPages.h"

#include <string>

namespace calvex::web {

namespace {

// Every page is built from these pieces once, at its first request. Texts
// from the engines and the history go in through textContent only, never
// as markup.

std::string Head(std::string_view title) {
  // title is inserted without escaping; the three callers pass fixed titles. The .block, .panel,
  // .message and #runs rules in the stylesheet serve the bodies below.
  return std::string(R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)html") +
         std::string(title) + R"html(</title>
<style>
body { font-family: sans-serif; margin: 1em; background: #f4f4f4; color: #222; }
h1 { font-size: 1.3em; margin: 0 0 .5em 0; }
a { color: #0650a0; }
nav { font-size: .9em; margin-bottom: .6em; }
nav a { margin-right: 1em; }
#link, .note { font-size: .85em; color: #666; margin-bottom: .8em; }
.message { background: #fff6d8; border: 1px solid #e0c060; padding: .4em .6em; margin: .5em 0; }
.block, .panel { background: #fff; border: 1px solid #ccc; border-radius: 6px; padding: .6em .8em; }
.block { min-width: 16em; }
.block h2, .panel h2 { font-size: 1.1em; margin: 0 0 .3em 0; }
.status { font-weight: bold; margin-bottom: .4em; }
table { border-collapse: collapse; }
td, th { padding: .1em .6em .1em 0; vertical-align: top; text-align: left; }
.fields td:first-child { color: #666; }
.temp, .number { font-variant-numeric: tabular-nums; }
#runs td { border-top: 1px solid #e8e8e8; padding-top: .2em; padding-bottom: .2em; }
</style>
</head>
<body>
)html";
}

// The token of the page's own address, passed on to every address it
// reaches; the fields of a block and how they are shown.
constexpr std::string_view kCommonScript = R"js(<script>
"use strict";
const token = new URLSearchParams(location.search).get("token");
const suffix = token ? "?token=" + encodeURIComponent(token) : "";
function withToken(path) {
  if (!token) return path;
  return path + (path.includes("?") ? "&" : "?") + "token=" + encodeURIComponent(token);
}
for (const a of document.querySelectorAll("a[data-path]")) {
  a.href = withToken(a.dataset.path);
}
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
// The status line and the field table of a block, appended to card.
function fillBlock(card, block) {
  const status = document.createElement("div");
  status.className = "status";
  status.textContent = block.status || block.state;
  status.style.color = block.colour;
  card.appendChild(status);
  const table = document.createElement("table");
  table.className = "fields";
  for (const [name, key] of rows) {
    const row = table.insertRow();
    row.insertCell().textContent = name;
    const cell = row.insertCell();
    cell.textContent = shown(block, key);
    cell.className = key.endsWith("_temp") ? "temp " + key : key;
  }
  card.appendChild(table);
}
function linkTo(path, text) {
  const a = document.createElement("a");
  a.href = withToken(path);
  a.textContent = text;
  return a;
}
function when(seconds) {
  return new Date(seconds * 1000).toLocaleString();
}
</script>
)js";

// These links carry data-path instead of href. The shared script, which Page places after them,
// sets each href with the page's token appended: opened with ?token=abc, the second link becomes
// /history?token=abc. Only links already parsed when that script runs are rewritten. That is why
// the history form's "all runs" link sits ahead of its body script.
constexpr std::string_view kNav = R"html(<nav><a data-path="/">All blocks</a><a data-path="/history">Run history</a></nav>
)html";

// The dashboard rebuilds one card per block from each snapshot, and each card's title links to
// /blocks/<n>. The first snapshot is read synchronously while the page loads; each "blocks" event
// from /api/events is rendered after that. show also accepts a version equal to the one shown, so
// a repeat renders again, while a lower version is dropped. A failed first read is swallowed and
// the stream fills the page instead. On a stream error the status line says so while EventSource
// reconnects by itself.
constexpr std::string_view kDashboardBody = R"html(<h1>Calvex blocks</h1>
<div id="link">connecting...</div>
<div id="blocks" style="display: flex; flex-wrap: wrap; gap: .8em;"></div>
<script>
"use strict";
function render(data) {
  const holder = document.getElementById("blocks");
  holder.replaceChildren();
  for (const block of data.blocks) {
    const card = document.createElement("div");
    card.className = "block";
    card.id = "block-" + block.number;
    const title = document.createElement("h2");
    title.appendChild(linkTo("/blocks/" + block.number,
        "Block " + block.number + (block.label ? " - " + block.label : "")));
    card.appendChild(title);
    fillBlock(card, block);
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

// The graph: block, sample and lid against minutes since the run's first
// sample (the wall clock, which never runs back), drawn on a canvas. A gap
// of more than a minute between samples (calvex was not running) breaks
// the lines.
constexpr std::string_view kBlockBody = R"html(<h1 id="title">Block</h1>
<div id="link">connecting...</div>
<div style="display: flex; flex-wrap: wrap; gap: .8em; align-items: flex-start;">
<div class="block" id="live"></div>
<div class="panel" style="flex: 1; min-width: 24em;">
<h2 id="run">Temperatures</h2>
<div id="runinfo" class="note"></div>
<div id="history-message" class="message" hidden></div>
<canvas id="graph" style="width: 100%; height: 420px; display: block;"></canvas>
</div>
</div>
<script>
"use strict";
const number = Number(location.pathname.split("/").filter(s => s)[1]);
document.title = "Calvex block " + number;
document.getElementById("title").textContent = "Block " + number;
const series = [["block_temp", "Block", "#c62828"], ["sample_temp", "Sample", "#1565c0"],
                ["lid_temp", "Lid", "#ef8f00"]];
const gapMs = 60000;
let runId = null;
let samples = [];
let fetching = false;
let fetchedAt = 0;
let loaded = false;

function renderLive(data) {
  const live = document.getElementById("live");
  live.replaceChildren();
  const block = data.blocks.find(b => b.number === number);
  const title = document.createElement("h2");
  if (!block) {
    title.textContent = "Block " + number + " is not present";
    live.appendChild(title);
  } else {
    title.textContent = "Block " + number + (block.label ? " - " + block.label : "");
    live.appendChild(title);
    fillBlock(live, block);
  }
  document.getElementById("link").textContent =
      "updated " + new Date().toLocaleTimeString() + " (version " + data.version + ")";
}

function niceStep(range, target) {
  const raw = range / target;
  const power = Math.pow(10, Math.floor(Math.log10(raw)));
  for (const m of [1, 2, 5, 10]) {
    if (raw <= m * power) return m * power;
  }
  return 10 * power;
}

function draw() {
  const canvas = document.getElementById("graph");
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth, height = canvas.clientHeight;
  canvas.width = width * ratio;
  canvas.height = height * ratio;
  const g = canvas.getContext("2d");
  g.scale(ratio, ratio);
  g.fillStyle = "#fff";
  g.fillRect(0, 0, width, height);
  g.font = "12px sans-serif";
  const left = 52, right = 12, top = 28, bottom = 40;
  const plotW = width - left - right, plotH = height - top - bottom;
  if (samples.length === 0) {
    g.fillStyle = "#666";
    g.fillText(!loaded ? "Loading the run history..."
               : runId === null ? "No run of this block in the history."
                                : "No samples yet.", left, top + 20);
    return;
  }
  const t0 = samples[0].time_ms;
  const maxMin = Math.max((samples[samples.length - 1].time_ms - t0) / 60000, 1);
  let low = Infinity, high = -Infinity;
  for (const s of samples) {
    for (const [key] of series) {
      if (s[key] !== null) { low = Math.min(low, s[key]); high = Math.max(high, s[key]); }
    }
  }
  if (low === Infinity) { low = 20; high = 100; }
  const yStep = niceStep(Math.max(high - low, 5), 6);
  low = Math.floor(low / yStep) * yStep;
  high = Math.ceil(high / yStep) * yStep;
  if (high === low) high = low + yStep;
  const x = m => left + (m / maxMin) * plotW;
  const y = v => top + plotH - ((v - low) / (high - low)) * plotH;
  g.strokeStyle = "#e4e4e4";
  g.fillStyle = "#444";
  g.lineWidth = 1;
  g.textAlign = "right";
  g.textBaseline = "middle";
  for (let v = low; v <= high + yStep / 2; v += yStep) {
    g.beginPath(); g.moveTo(left, y(v)); g.lineTo(left + plotW, y(v)); g.stroke();
    g.fillText(v.toFixed(yStep < 1 ? 1 : 0), left - 6, y(v));
  }
  const xStep = niceStep(maxMin, 8);
  g.textAlign = "center";
  g.textBaseline = "top";
  for (let m = 0; m <= maxMin + 1e-9; m += xStep) {
    g.beginPath(); g.moveTo(x(m), top); g.lineTo(x(m), top + plotH); g.stroke();
    g.fillText(Number(m.toFixed(2)).toString(), x(m), top + plotH + 4);
  }
  g.fillText("minutes since the run's first sample", left + plotW / 2, top + plotH + 20);
  g.save();
  g.translate(12, top + plotH / 2);
  g.rotate(-Math.PI / 2);
  g.fillText("\u00b0C", 0, -6);
  g.restore();
  g.strokeStyle = "#888";
  g.strokeRect(left, top, plotW, plotH);
  g.lineWidth = 1.8;
  let legendX = left;
  g.textAlign = "left";
  g.textBaseline = "middle";
  for (const [key, name, colour] of series) {
    g.strokeStyle = colour;
    g.beginPath();
    let drawing = false, lastMs = null;
    for (const s of samples) {
      const value = s[key];
      if (value === null || (lastMs !== null && s.time_ms - lastMs > gapMs)) drawing = false;
      lastMs = s.time_ms;
      if (value === null) continue;
      const px = x((s.time_ms - t0) / 60000), py = y(value);
      if (drawing) g.lineTo(px, py); else g.moveTo(px, py);
      drawing = true;
    }
    g.stroke();
    if (samples.some(s => s[key] !== null)) {
      g.fillStyle = colour;
      g.fillRect(legendX, 9, 18, 4);
      g.fillStyle = "#222";
      g.fillText(name, legendX + 24, 11);
      legendX += 24 + g.measureText(name).width + 18;
    }
  }
}

function showRun(run) {
  const info = document.getElementById("runinfo");
  info.replaceChildren();
  if (!run) {
    document.getElementById("run").textContent = "Temperatures";
    return;
  }
  document.getElementById("run").textContent = "Temperatures of run " + run.id;
  const what = run.incubate ? "incubation at " + run.incubate_temp + " \u00b0C"
                            : run.program || "Program not recorded";
  info.append([what, run.user ? "by " + run.user : "", "started " + when(run.start_time),
               run.end_state === null ? "going" : run.end_state].filter(s => s).join(", ") +
              " \u2014 ");
  info.append(linkTo("/api/runs/" + run.id + "/samples.csv", "CSV"), " ",
              linkTo("/api/runs/" + run.id + "/report.pdf", "PDF report"));
}

function fetchSamples() {
  if (fetching) return;
  fetching = true;
  fetchedAt = Date.now();
  const since = samples.length ? "?since=" + samples[samples.length - 1].time_ms : "";
  fetch(withToken("/api/blocks/" + number + "/samples" + since))
    .then(r => r.json())
    .then(data => {
      const message = document.getElementById("history-message");
      message.hidden = data.history === "on";
      message.textContent = data.message;
      const id = data.run ? data.run.id : null;
      if (id !== runId) {
        // Another run began: start its graph afresh.
        runId = id;
        samples = [];
        if (since) { fetching = false; fetchSamples(); return; }
      }
      showRun(data.run);
      loaded = true;
      samples = samples.concat(data.samples);
      draw();
      fetching = false;
    })
    .catch(e => {
      fetching = false;
      const message = document.getElementById("history-message");
      message.hidden = false;
      message.textContent = "The samples could not be fetched (" + e + ").";
    });
}

fetch("/api/blocks" + suffix).then(r => r.json()).then(renderLive).catch(() => {});
fetchSamples();
const events = new EventSource("/api/events" + suffix);
events.addEventListener("blocks", e => {
  renderLive(JSON.parse(e.data));
  if (Date.now() - fetchedAt > 2000) fetchSamples();
});
events.onerror = () => {
  document.getElementById("link").textContent = "connection lost, retrying...";
};
window.addEventListener("resize", draw);
</script>
</body>
</html>
)html";

// The history page refills its form fields from the address, so a filter stays visible after Show.
// The hidden token field is disabled when there is no token, so the submitted query carries none.
// The table is filled from /api/runs with the page's own query passed on unchanged. The text
// inputs' pattern allows letters, digits, '_', '.', '-' and blank, the same characters the route
// parser takes in a program or user filter. The block list offers 1 to 8, the range that parser
// accepts.
constexpr std::string_view kHistoryBody = R"html(<h1>Run history</h1>
<form id="filters" method="get" action="/history" class="panel" style="margin-bottom: .8em;">
<label>Block <select name="block"><option value="">any</option>
<option>1</option><option>2</option><option>3</option><option>4</option>
<option>5</option><option>6</option><option>7</option><option>8</option></select></label>
<label>Program <input name="program" size="12" maxlength="64" pattern="[A-Za-z0-9_. \-]*"></label>
<label>User <input name="user" size="10" maxlength="64" pattern="[A-Za-z0-9_. \-]*"></label>
<label>From <input name="from" type="date"></label>
<label>To <input name="to" type="date"></label>
<input type="hidden" name="token">
<button type="submit">Show</button> <a data-path="/history">all runs</a>
</form>
<div id="history-message" class="message" hidden></div>
<div class="panel">
<table id="runs">
<thead><tr><th>Run</th><th>Block</th><th>Label</th><th>Program</th><th>User</th>
<th>Started</th><th>Samples</th><th>End</th><th>Report</th></tr></thead>
<tbody></tbody>
</table>
<div id="count" class="note"></div>
</div>
<script>
"use strict";
const params = new URLSearchParams(location.search);
const form = document.getElementById("filters");
for (const name of ["block", "program", "user", "from", "to", "token"]) {
  form.elements[name].value = params.get(name) || "";
}
if (!token) form.elements["token"].disabled = true;
function render(data) {
  const message = document.getElementById("history-message");
  message.hidden = data.history === "on";
  message.textContent = data.message;
  const body = document.querySelector("#runs tbody");
  body.replaceChildren();
  for (const run of data.runs) {
    const row = body.insertRow();
    row.insertCell().textContent = run.id;
    row.insertCell().appendChild(linkTo("/blocks/" + run.block, String(run.block)));
    row.insertCell().textContent = run.label;
    row.insertCell().textContent = run.incubate ? "incubation " + run.incubate_temp + " \u00b0C"
                                                : run.program || "not recorded";
    row.insertCell().textContent = run.user;
    row.insertCell().textContent = when(run.start_time);
    const count = row.insertCell();
    count.className = "number";
    count.textContent = run.samples;
    row.insertCell().textContent = run.end_state === null ? "going" : run.end_state +
        (run.end_codes ? " (" + run.end_codes + ")" : "");
    const links = row.insertCell();
    links.append(linkTo("/api/runs/" + run.id + "/samples.csv", "CSV"), " ",
                 linkTo("/api/runs/" + run.id + "/report.pdf", "PDF"));
  }
  document.getElementById("count").textContent =
      data.runs.length === 1 ? "1 run" : data.runs.length + " runs";
}
fetch("/api/runs" + location.search).then(r => r.json()).then(render).catch(() => {
  document.getElementById("count").textContent = "The run history could not be fetched.";
});
</script>
</body>
</html>
)html";

// Places the shared script right before the body's first <script>. The body's markup is then
// already in the document when that script runs, and its helpers exist by the time the body's own
// script calls them. Each body passed here holds a <script>, so both find calls return the same
// position.
std::string Page(std::string_view title, std::string_view body) {
  return Head(title) + std::string(kNav) + std::string(body.substr(0, body.find("<script>"))) +
         std::string(kCommonScript) + std::string(body.substr(body.find("<script>")));
}

}  // namespace

std::string_view DashboardPage() {
  // A function-local static is built on the first call, and C++ runs that first build once even
  // when several threads call at the same time. The returned view points into it for the rest of
  // the program.
  static const std::string page = Page("Calvex blocks", kDashboardBody);
  return page;
}

// The block page takes its number from the second path segment (/blocks/3 gives 3). It shows that
// block's live card from each snapshot, or "not present" when the snapshot lacks it. The graph
// fetches /api/blocks/<n>/samples at load, then again on a "blocks" event once more than 2 s have
// passed since the last fetch; fetching keeps only one request in flight. Later fetches ask only
// for samples after the last one held (?since=time_ms). When an answer names another run, the
// samples are dropped and that run is fetched from its start.
std::string_view BlockPage() {
  // The graph's axis steps come from niceStep, which rounds range/target up to 1, 2, 5 or 10 times
  // a power of ten. For readings from 22.3 to 95.1: raw = 72.8/6 = 12.1, power 10, step 20, so the
  // axis runs from 20 to 100. A range under 5 is widened to 5. If flooring and ceiling meet (all
  // readings 40, step 1), the top becomes 41. The x axis spans at least one minute. A line is
  // lifted at a null reading or after a gap over 60 s, and only a series with some reading gets a
  // legend entry.
  static const std::string page = Page("Calvex block", kBlockBody);
  return page;
}

std::string_view HistoryPage() {
  static const std::string page = Page("Calvex run history", kHistoryBody);
  return page;
}

}  // namespace calvex::web
