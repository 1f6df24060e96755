// Prints every user table of an Access file as JSON through the npm package mdb-reader, an
// independent reader: {"password": ..., "tables": {name: [row, ...]}}, binary values as
// {"hex": "..."}. Usage: node mdb-reader-dump.mjs FILE
import MDBReader from "mdb-reader";
import { readFileSync } from "node:fs";

const reader = new MDBReader(readFileSync(process.argv[2]));
const out = { password: reader.getPassword(), tables: {} };
for (const name of reader.getTableNames()) {
  out.tables[name] = reader.getTable(name).getData().map((row) =>
    Object.fromEntries(Object.entries(row).map(([k, v]) =>
      [k, Buffer.isBuffer(v) ? { hex: v.toString("hex") } : v])));
}
process.stdout.write(JSON.stringify(out) + "\n");
