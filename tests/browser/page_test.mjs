// The page of /HTML opened in a real headless Chromium: for a table of
// cases, the rows, markers and marked characters the DOM holds; that no
// script runs but the page's own, no request leaves it and nothing
// breaks its policy; the keys, the view switch and the folds; the page
// with scripts off; light and dark colours, an accessibility check of
// contrast and landmarks, and a screenshot of the README's example kept
// as an artifact and read at its marked characters.
//
//   DUOTEXT=build/duotext ARTIFACTS=dir node tests/browser/page_test.mjs
//
// Exits 77 (a skip) only where Chromium cannot start and CI is not set;
// under CI=true that is a failure.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const inCi = process.env.CI === "true";
const duotext = process.env.DUOTEXT || path.join(here, "../../build/duotext");
const artifacts = process.env.ARTIFACTS || fs.mkdtempSync(path.join(os.tmpdir(), "duotext-page-"));
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";

function skipOrFail(reason) {
  if (inCi) {
    console.error("FAIL: " + reason + " (CI=true: the browser test must run)");
    process.exit(1);
  }
  console.log("SKIP: " + reason);
  process.exit(77);
}

let puppeteer;
let axeSource;
try {
  puppeteer = (await import("puppeteer-core")).default;
  axeSource = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
} catch (error) {
  skipOrFail("puppeteer-core or axe-core missing: run `npm ci` in tests/browser (" + error.message + ")");
}

// The flags the page is read with: no network of the browser's own, a
// fresh profile, and the sandbox off only where it cannot work (as root).
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "duotext-chromium-"));
const flags = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"];
if (process.getuid && process.getuid() === 0) {
  flags.push("--no-sandbox");
}
let browser;
try {
  browser = await puppeteer.launch({
    executablePath: chromium, headless: true, args: flags, userDataDir: profile,
    defaultViewport: { width: 1280, height: 800 }, protocolTimeout: 600000,
  });
} catch (error) {
  skipOrFail("chromium cannot start: " + error.message.split("\n")[0]);
}

let passed = 0;
let failed = 0;
function check(what, condition, detail) {
  if (condition) {
    passed++;
  } else {
    failed++;
    console.error("FAIL: " + what + (detail === undefined ? "" : "\n  " + detail));
  }
}
function same(what, expected, actual) {
  const e = JSON.stringify(expected);
  const a = JSON.stringify(actual);
  check(what, e === a, "expected " + e + "\n  actual   " + a);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "duotext-pages-"));

// Writes the case's files and the page duotext makes of them.
function makePage(name, c) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir);
  const nameA = c.nameA || "a.txt";
  const nameB = c.nameB || "b.txt";
  fs.writeFileSync(path.join(dir, nameA), c.a);
  fs.writeFileSync(path.join(dir, nameB), c.b);
  const page = execFileSync(duotext, [nameA, nameB, "/H", ...(c.options || [])], {
    cwd: dir, env: { PATH: process.env.PATH, LC_ALL: c.locale || "C", TZ: "UTC" },
    maxBuffer: 1 << 28,
  });
  const file = path.join(dir, "page.html");
  fs.writeFileSync(file, page);
  return file;
}

// Opens "file" in a new tab that records every dialog, request and
// policy violation; "scripts" off disables the page's script.
async function open(file, { scripts = true, dark = false, width = 1280 } = {}) {
  const tab = await browser.newPage();
  const seen = { dialogs: [], requests: [], errors: [] };
  tab.on("dialog", async (dialog) => {
    seen.dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  tab.on("request", (request) => seen.requests.push(request.url()));
  tab.on("pageerror", (error) => seen.errors.push(String(error)));
  tab.on("console", (message) => {
    if (message.type() === "error") {
      seen.errors.push(message.text());
    }
  });
  await tab.setJavaScriptEnabled(scripts);
  await tab.setViewport({ width, height: 800 });
  await tab.emulateMediaFeatures([{ name: "prefers-color-scheme", value: dark ? "dark" : "light" }]);
  // Counted before the page runs: a violation means something of the
  // compared files tried to load or run.
  await tab.evaluateOnNewDocument(() => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.violatedDirective + " " + e.blockedURI));
  });
  await tab.goto(pathToFileURL(file).href, { waitUntil: "load", timeout: 300000 });
  return { tab, seen };
}

// What the DOM holds: each block's heading and rows (each cell's text,
// marked characters in [ ]), the folds' controls, the summary.
function readPage() {
  const cell = (td) => {
    let text = "";
    for (const node of td.childNodes) {
      text += node.nodeName === "U" ? "[" + node.textContent + "]" : node.textContent;
    }
    return text;
  };
  return {
    blocks: [...document.querySelectorAll("h2.k")].map((h) => ({
      id: h.id,
      heading: h.textContent,
      rows: [...h.nextElementSibling.querySelectorAll("tr")].map((tr) => [...tr.cells].map(cell)),
    })),
    folds: [...document.querySelectorAll("main details > summary")].map((s) => s.textContent),
    context: [...document.querySelectorAll("main details tr:not(.h)")].map((tr) => [...tr.cells].map(cell)),
    summary: document.getElementById("summary-text").textContent,
    scripts: document.scripts.length,
    images: document.images.length,
    title: document.title,
    names: [...document.querySelectorAll("dd .name")].map((n) => n.textContent),
  };
}

const readme = {
  a: "Apples\nBread\nButter\nCheese\nEggs\nFlour\nGrapes\nMilk\nOats\nRice\n",
  b: "Apples\nBread\nButtermilk\nCheddar\nEggs\nFlour\nHoney\nGrapes\nMilk\nOats\nRye\nSalt\n",
  options: ["/L:2"],
};
const manyA = [];
const manyB = [];
for (let i = 0; i < 30000; i++) {
  manyA.push("line " + i);
  manyB.push(i % 3 === 0 ? "changed " + i : "line " + i);
}

// Each case: the files, and the blocks' headings and rows, the folds'
// controls and the summary the DOM must hold.
const cases = {
  readme: {
    ...readme,
    blocks: [
      ["#1 mismatch: filea, Lines 3 thru 4 not equal to fileb, Lines 3 thru 4",
        [["3", "Butter", "|", "3", "Butter[milk]"], ["4", "Che[ese]", "|", "4", "Che[ddar]"]]],
      ["#2 extra text: on fileb, between lines 6 and 7 of filea", [["", "", ">", "7", "Honey"]]],
      ["#3 mismatch: filea, Line 10 (before eof) not equal to fileb, Lines 11 thru 12 (before eof)",
        [["10", "R[ice]", "|", "11", "R[ye]"], ["", "", ">", "12", "Salt"]]],
    ],
    folds: ["2 equal lines", "2 equal lines", "3 equal lines"],
    summary: "3 blocks: 3 lines of filea and 5 lines of fileb differ.",
  },
  uneven: {
    // The line of file a stands beside the one of file b it shares most with.
    a: "1\n2\nxv\n3\n4\n", b: "1\n2\ny\nz\nxw\n3\n4\n", options: ["/L:2"],
    blocks: [["#1 mismatch: filea, Line 3 not equal to fileb, Lines 3 thru 5",
      [["", "", ">", "3", "y"], ["", "", ">", "4", "z"], ["3", "x[v]", "|", "5", "x[w]"]]]],
    folds: ["2 equal lines", "2 equal lines"],
    summary: "1 block: 1 line of filea and 3 lines of fileb differ.",
  },
  tabs: {
    a: "p\t\na\tx\n", b: "\tqq\nab\tx\n",
    blocks: [["#1 mismatch: filea, Lines 1 thru 2 (before eof) not equal to fileb, Lines 1 thru 2 (before eof)",
      [["1", "[p]\t", "|", "1", "[\tqq]"], ["2", "a[\t]x", "|", "2", "a[b]\tx"]]]],
    folds: [],
    summary: "1 block: 2 lines of filea and 2 lines of fileb differ.",
  },
  wide: {
    a: "\u65e5\u672c\u8a9e\ne\u0301x\n", b: "\u65e5\u672c\u4eba\nex\n",
    blocks: [["#1 mismatch: filea, Lines 1 thru 2 (before eof) not equal to fileb, Lines 1 thru 2 (before eof)",
      [["1", "\u65e5\u672c[\u8a9e]", "|", "1", "\u65e5\u672c[\u4eba]"], ["2", "[e\u0301]x", "|", "2", "[e]x"]]]],
    folds: [],
    summary: "1 block: 2 lines of filea and 2 lines of fileb differ.",
  },
  script: {
    a: "same\nx\n", b: "same\n<script>alert(1)</script>\n", options: ["/L:1"],
    blocks: [["#1 mismatch: filea, Line 2 (before eof) not equal to fileb, Line 2 (before eof)",
      [["2", "[x]", "|", "2", "[<script>alert(1)</script>]"]]]],
    folds: ["1 equal line"],
    summary: "1 block: 1 line of filea and 1 line of fileb differ.",
  },
  name: {
    nameA: "\"><img src=x onerror=alert(1)>.txt", nameB: "b\x1b[31m&amp;.txt",
    a: "one\n\"quoted\" & 'single'\n", b: "one\n\"quoted\" &amp; 'single'\n", options: ["/L:1"],
    names: ["\"><img src=x onerror=alert(1)>.txt", "b^[[31m&amp;.txt"],
    blocks: [["#1 mismatch: filea, Line 2 (before eof) not equal to fileb, Line 2 (before eof)",
      [["2", "\"quoted\" &[ 'single']", "|", "2", "\"quoted\" &[amp; 'single']"]]]],
    folds: ["1 equal line"],
    summary: "1 block: 1 line of filea and 1 line of fileb differ.",
  },
  invalid: {
    a: Buffer.from("caf\xe9 \x1b[2J\x7f\xc2\x9b\n", "latin1"), b: Buffer.from("caf\xc3\xa9 \x1b[2J\x7f\xc2\x9b\n", "latin1"),
    blocks: [["#1 mismatch: filea, Line 1 (before eof) not equal to fileb, Line 1 (before eof)",
      [["1", "caf[\\xe9] ^[[2J^?\\x9b", "|", "1", "caf[\u00e9] ^[[2J^?\\x9b"]]]],
    folds: [],
    summary: "1 block: 1 line of filea and 1 line of fileb differ.",
  },
  empty: {
    a: "", b: "one\ntwo\n",
    blocks: [["#1 extra text: on fileb, Before eof on filea", [["", "", ">", "1", "one"], ["", "", ">", "2", "two"]]]],
    folds: [],
    summary: "Filea is Empty. 1 block: 0 lines of filea and 2 lines of fileb differ.",
  },
  long: {
    a: "x".repeat(400) + "\n", b: "x".repeat(399) + "y\n", options: ["/W:0"],
    blocks: [["#1 mismatch: filea, Line 1 (before eof) not equal to fileb, Line 1 (before eof)",
      [["1", "x".repeat(399) + "[x]", "|", "1", "x".repeat(399) + "[y]"]]]],
    folds: [],
    summary: "1 block: 1 line of filea and 1 line of fileb differ.",
  },
  bothEmpty: { a: "", b: "", blocks: [], folds: [], summary: "Filea is Empty. Fileb is Empty." },
  // One or two equal lines stand as they are, even with no block beside them.
  equal: { a: "same\n", b: "same\n", blocks: [], folds: ["1 equal line"], summary: "No Differences." },
  binary: { a: "\0abc", b: "\0abd", blocks: [], folds: [], summary: "Binary files differ at byte 4." },
  many: {
    a: manyA.join("\n") + "\n", b: manyB.join("\n") + "\n", options: ["/L:2"], sample: true,
    summary: "10000 blocks: 10000 lines of filea and 10000 lines of fileb differ.",
  },
};

// Every case, scripts on and off: what the DOM holds, and that nothing
// ran, loaded or broke the policy.
for (const [name, c] of Object.entries(cases)) {
  const file = makePage(name, c);
  c.file = file;
  for (const scripts of [true, false]) {
    const label = name + (scripts ? "" : " (scripts off)");
    const { tab, seen } = await open(file, { scripts });
    const dom = await tab.evaluate(readPage);
    if (c.sample) {
      check(label + ": 10000 blocks", dom.blocks.length === 10000, dom.blocks.length);
      same(label + ": a block's rows", [["7", "[line 6]", "|", "7", "[changed 6]"]],
           dom.blocks[2].rows);
      same(label + ": the last block's anchor", "b10000", dom.blocks[9999].id);
    } else {
      same(label + ": blocks", c.blocks, dom.blocks.map((b) => [b.heading, b.rows]));
      same(label + ": folds", c.folds, dom.folds);
    }
    same(label + ": summary", c.summary, dom.summary);
    check(label + ": the page's one script", dom.scripts === 1 && dom.images === 0, JSON.stringify(dom));
    same(label + ": no dialog", [], seen.dialogs);
    same(label + ": no request but the page", [pathToFileURL(file).href], seen.requests);
    same(label + ": no error", [], seen.errors);
    same(label + ": no policy violation", [], await tab.evaluate(() => window.__violations));
    if (c.names) {
      same(label + ": names", c.names, dom.names);
      same(label + ": title", "duotext: " + c.names[0] + " and " + c.names[1], dom.title);
    }
    const folds = await tab.evaluate(() => [...document.querySelectorAll("main details")].map((d) => d.open));
    check(label + ": folds " + (scripts ? "closed by the script" : "open"), folds.every((open) => open === !scripts),
          JSON.stringify(folds));
    if (!scripts && !c.sample) {
      // Everything is on the screen: each row of each fold and block.
      const hidden = await tab.evaluate(() =>
        [...document.querySelectorAll("main td")].filter((td) => td.getClientRects().length === 0).length);
      same(label + ": every cell shown", 0, hidden);
    }
    await tab.close();
  }
}

// The keys move from block to block, and the view switch lays a block
// out unified: file a's lines, then file b's, in one column of text.
{
  const { tab } = await open(cases.readme.file);
  const current = () => tab.evaluate(() => {
    const cur = document.querySelectorAll("h2.cur");
    return cur.length === 1 && document.activeElement === cur[0].querySelector("a") ? cur[0].id : "none";
  });
  const moves = [];
  for (const key of ["n", "n", "j", "n", "p", "k", "k"]) {
    await tab.keyboard.press(key);
    moves.push(await current());
  }
  same("keys move between blocks", ["b1", "b2", "b3", "b3", "b2", "b1", "b1"], moves);
  const layout = () => tab.evaluate(() => {
    const table = document.getElementById("b1").nextElementSibling;
    return [...table.querySelectorAll("td")].filter((td) => td.getClientRects().length > 0)
      .map((td) => ({ text: td.textContent, box: td.getBoundingClientRect() }))
      .sort((x, y) => x.box.top - y.box.top || x.box.left - y.box.left).map((c) => c.text);
  });
  same("side by side", ["3", "Butter", "|", "3", "Buttermilk", "4", "Cheese", "|", "4", "Cheddar"], await layout());
  await tab.click("label[for=vu]");
  same("unified", ["3", "Butter", "4", "Cheese", "3", "Buttermilk", "4", "Cheddar"], await layout());
  const signs = await tab.evaluate(() => [...document.getElementById("b1").nextElementSibling.querySelectorAll("td")]
    .map((td) => getComputedStyle(td, "::before").content).filter((c) => c !== "none"));
  same("unified signs", ['"-"', '"+"', '"-"', '"+"'], signs);
  await tab.click("label[for=vs]");
  same("side by side again", ["3", "Butter", "|", "3", "Buttermilk", "4", "Cheese", "|", "4", "Cheddar"], await layout());
  await tab.click("#fold");
  check("the fold button opens every fold",
        await tab.evaluate(() => [...document.querySelectorAll("main details")].every((d) => d.open)));
  same("the header's summary", cases.readme.summary, await tab.evaluate(() => document.getElementById("sum").textContent));
  await tab.close();
}

// A long line wraps in its own half, in a monospace font with tabs at
// every eighth column.
{
  const { tab } = await open(cases.long.file);
  const cells = await tab.evaluate(() => [...document.querySelectorAll("h2.k + table td")].map((td) => {
    const box = td.getBoundingClientRect();
    const style = getComputedStyle(td);
    return { left: box.left, right: box.right, height: box.height, line: parseFloat(style.lineHeight),
             tab: style.tabSize, font: style.fontFamily };
  }));
  const [, a, , , b] = cells;
  check("a long line wraps in its half", a.right <= b.left && b.right <= 1280 && a.height > 3 * a.line,
        JSON.stringify(cells));
  check("tabs at every 8th column, monospace", a.tab === "8" && /monospace/.test(a.font), JSON.stringify(a));
  await tab.close();
}

// Many blocks: from the end of the page, "p" goes to the block above
// the view, and "n" on to the last block.
{
  const { tab } = await open(cases.many.file);
  await tab.keyboard.press("n");
  await tab.keyboard.press("n");
  same("keys on 10000 blocks", "b2", await tab.evaluate(() => document.querySelector("h2.cur").id));
  await tab.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
  await tab.keyboard.press("p");
  // One of the blocks just above the last screen (their heights settle as
  // they are laid out near the view).
  const back = Number((await tab.evaluate(() => document.querySelector("h2.cur").id)).slice(1));
  check("back from the end", back >= 9985 && back < 10000, back);
  for (let i = 0; i < 40; i++) {
    await tab.keyboard.press("n");
  }
  same("on to the last block", "b10000", await tab.evaluate(() => document.querySelector("h2.cur").id));
  await tab.close();
}

// Light and dark, the print style, and an accessibility check of both
// schemes (contrast, landmarks and the rest of axe's WCAG A and AA rules).
for (const dark of [false, true]) {
  for (const name of ["readme", "name", "invalid"]) {
    const { tab } = await open(cases[name].file, { dark });
    await tab.evaluate(axeSource);
    const result = await tab.evaluate(async () => {
      // The folds open, so that their rows are checked too.
      document.querySelectorAll("details").forEach((d) => { d.open = true; });
      const r = await window.axe.run(document, {
        runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"] },
      });
      return r.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).slice(0, 3).join(", "));
    });
    same("axe, " + name + (dark ? ", dark" : ", light"), [], result);
    const background = await tab.evaluate(() => getComputedStyle(document.body).backgroundColor);
    same(name + ": the scheme's background", dark ? "rgb(13, 17, 23)" : "rgb(255, 255, 255)", background);
    await tab.close();
  }
}
{
  const { tab } = await open(cases.readme.file);
  await tab.emulateMediaType("print");
  same("print hides the controls", "none", await tab.evaluate(() => getComputedStyle(document.querySelector("nav")).display));
  await tab.close();
}

// The screenshot of the README's example at 1280x800, kept, and its
// colours at the marked characters: each mark's background where no
// glyph is drawn (the top of its box), in light and dark.
for (const dark of [false, true]) {
  const { tab } = await open(cases.readme.file, { dark });
  await tab.click("#fold");
  const marks = await tab.evaluate(() => [...document.querySelectorAll("h2.k + table u")].map((u) => {
    const box = u.getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + 1), side: u.parentElement.cellIndex === 1 ? "a" : "b" };
  }));
  const shot = path.join(artifacts, "readme-example" + (dark ? "-dark" : "") + ".png");
  fs.mkdirSync(artifacts, { recursive: true });
  const png = await tab.screenshot({ path: shot, type: "png" });
  // The pixels are read in a blank tab, where images may load.
  const reader = await browser.newPage();
  const colours = await reader.evaluate(async (data, points) => {
    const image = new Image();
    image.src = "data:image/png;base64," + data;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    return [image.width + "x" + image.height].concat(points.map((p) => {
      const d = context.getImageData(p.x, p.y, 1, 1).data;
      return p.side + " #" + [d[0], d[1], d[2]].map((v) => v.toString(16).padStart(2, "0")).join("");
    }));
  }, Buffer.from(png).toString("base64"), marks);
  await reader.close();
  const a = dark ? "a #8e2a30" : "a #ffb3ab";
  const b = dark ? "b #1b6532" : "b #95e6a8";
  same("screenshot colours at the marks" + (dark ? ", dark" : ""), ["1280x800", b, a, b, a, b], colours);
  await tab.close();
}

await browser.close();
fs.rmSync(profile, { recursive: true, force: true });
fs.rmSync(work, { recursive: true, force: true });
console.log("screenshots in " + artifacts);
console.log(passed + " passed, " + failed + " failed");
process.exit(failed === 0 ? 0 : 1);
