// Runs the player page's scripts in a context of their own, as the page runs them: ordered
// classic scripts sharing one global scope. What a script needs of the browser is given by the
// test; nothing else is there.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const sourceDir = path.resolve(__dirname, "../..");

// files: paths from the source folder; globals: what the page's scripts find as the browser's.
// Returns a function that evaluates an expression in the page and gives its value as JSON
// carries it (a plain value of the test's own, comparable with the test's objects).
function loadPage(files, globals = {}) {
  const context = vm.createContext({ console, ...globals });
  vm.runInContext("var window = globalThis;", context);
  for (const file of files) {
    const name = path.isAbsolute(file) ? file : path.join(sourceDir, file);
    vm.runInContext(fs.readFileSync(name, "utf8"), context, { filename: name });
  }
  return (expression) => {
    const json = vm.runInContext(`JSON.stringify(${expression})`, context);
    return json === undefined ? undefined : JSON.parse(json);
  };
}

// A document that keeps the page's reports to the program (bridge.js), as [kind, ...args].
function reportingDocument() {
  const document = new EventTarget();
  document.reports = [];
  document.addEventListener("gamebox-report", (event) => {
    document.reports.push(JSON.parse(event.detail));
  });
  return document;
}

module.exports = { loadPage, reportingDocument };
