// Opens a PDF with pdf.js and walks every page's operator list and the outline; prints what pdf.js warned
// about and exits non-zero when it could not read the file.
//   node pdfjs-check.mjs <pdfjs-dist folder> <file.pdf>
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import path from "node:path";

// Every outline item with a destination must lead to a page of the document.
async function walkOutline(doc, items) {
  for (const item of items ?? []) {
    const dest = typeof item.dest === "string" ? await doc.getDestination(item.dest) : item.dest;
    if (typeof item.dest === "string" && !Array.isArray(dest)) {
      problems.push(`outline item "${item.title}" names a missing destination`);
    } else if (Array.isArray(dest)) {
      await doc.getPageIndex(dest[0]);
    }
    await walkOutline(doc, item.items);
  }
}

const [distFolder, file] = process.argv.slice(2);
const problems = [];
const originalWarn = console.warn;
console.warn = (...args) => problems.push(args.join(" "));
console.log = (...args) => problems.push(args.join(" "));
const pdfjs = await import(pathToFileURL(path.join(distFolder, "legacy/build/pdf.mjs")).href);
try {
  const doc = await pdfjs.getDocument({ data: new Uint8Array(readFileSync(file)), verbosity: 1,
                                        isEvalSupported: false, useSystemFonts: false }).promise;
  for (let n = 1; n <= doc.numPages; ++n) {
    const page = await doc.getPage(n);
    await page.getOperatorList();
  }
  await walkOutline(doc, await doc.getOutline());
  await doc.destroy();
} catch (error) {
  problems.push(`error: ${error.message}`);
}
console.warn = originalWarn;
// Not about the file: fonts pdf.js would fetch, and (on an older Node.js) drawing it cannot
// set up, which these checks do not use.
const serious = problems.filter(
  (p) => !/standardFontDataUrl|Unable to load font data|Cannot polyfill|Cannot access the `require` function|Cannot load "@napi-rs\/canvas"/.test(p));
if (serious.length) {
  process.stdout.write(serious.join("\n") + "\n");
  process.exit(1);
}
