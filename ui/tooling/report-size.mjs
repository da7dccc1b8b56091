// Prints what dist/ costs once packed: every file's size as served and Brotli-compressed at the
// highest quality (as the packer stores it), and the totals. Figures only; nothing is asserted.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const dist = new URL("../dist/", import.meta.url).pathname;
const files = readdirSync(dist, { recursive: true, withFileTypes: true })
  .filter((entry) => entry.isFile())
  .map((entry) => join(entry.parentPath, entry.name))
  .sort();
if (files.length === 0) {
  console.error("dist/ is empty: run `npm run build` first");
  process.exit(1);
}

const kb = (bytes) => (bytes / 1024).toFixed(1).padStart(8);
let served = 0;
let stored = 0;
for (const file of files) {
  const bytes = readFileSync(file);
  const packed = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  served += bytes.length;
  stored += packed;
  console.log(`${kb(bytes.length)} KB ${kb(packed)} KB br  ${relative(dist, file)}`);
}
console.log(`${kb(served)} KB ${kb(stored)} KB br  total of ${files.length} files`);
