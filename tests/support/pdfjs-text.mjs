// Prints the text pdf.js extracts from every page, one text item a line.
//   node pdfjs-text.mjs <pdfjs-dist folder> <file.pdf>
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import path from "node:path";

const [distFolder, file] = process.argv.slice(2);
// pdf.js talks through the console (that it cannot set up drawing, for one); only the text
// is printed. What it finds wrong with a file, pdfjs-check.mjs reports.
console.log = console.warn = () => {};
const pdfjs = await import(pathToFileURL(path.join(distFolder, "legacy/build/pdf.mjs")).href);
const doc = await pdfjs.getDocument({ data: new Uint8Array(readFileSync(file)), verbosity: 0,
                                      isEvalSupported: false, useSystemFonts: false }).promise;
for (let n = 1; n <= doc.numPages; ++n) {
  const page = await doc.getPage(n);
  const content = await page.getTextContent();
  for (const item of content.items) process.stdout.write(item.str + "\n");
}
await doc.destroy();
