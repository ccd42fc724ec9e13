// The page's inline style and script. Their digests name them in the
// page's Content-Security-Policy, so that no other style or script runs:
// every byte here counts for the digest, and the page writes them as
// they stand.
#include <string_view>

#include "reports/html_page.h"

namespace duotext {
namespace {

// A block's table (the one after its heading) has rows of five cells:
// file a's number and line, the marker, file b's number and line; a
// stretch of equal lines (in a fold) has rows of four, without the
// marker. The rows are laid out as one grid, so that the unified view
// can put the same cells in three columns and, in a block, file b's
// cells after file a's. The view's radio buttons stand in the header, so
// that their state reaches the rows through the header, whose few
// elements are all that the browser checks when anything changes. A
// block or a fold off the screen is laid out only when it comes near it,
// so that a page of many blocks opens, folds and scrolls at once.
constexpr std::string_view kStyle = R"css(
:root{color-scheme:light dark;--fg:#1b1f24;--bg:#fff;--dim:#57606a;--rule:#d0d7de;--a:#ffebe9;--am:#ffb3ab;--b:#dafbe1;--bm:#95e6a8;--x:#eef1f4;--cur:#0550ae}
@media (prefers-color-scheme:dark){:root{--fg:#e6edf3;--bg:#0d1117;--dim:#9ea7b3;--rule:#3d444d;--a:#3c1619;--am:#8e2a30;--b:#0f2d1a;--bm:#1b6532;--x:#1c2128;--cur:#79c0ff}}
*{box-sizing:border-box}
body{margin:0;padding:0 1rem 2rem;background:var(--bg);color:var(--fg);font:15px/1.45 system-ui,sans-serif}
header{border-bottom:1px solid var(--rule);padding:.4rem 0 .6rem}
h1{font-size:1.25rem;margin:.3rem 0}
h1 span{font-weight:normal;color:var(--dim);font-size:1rem}
h2{font-size:1rem;margin:1rem 0 .3rem;scroll-margin-top:.5rem}
a{color:var(--cur)}
h2 a{font-family:ui-monospace,monospace}
dl{display:grid;grid-template-columns:max-content minmax(0,1fr);gap:.1rem 1rem;margin:.4rem 0}
dt{font-weight:bold}
dd{margin:0;overflow-wrap:anywhere}
.name,.c,kbd,table{font-family:ui-monospace,'DejaVu Sans Mono',monospace}
.c{border:1px dotted currentColor;border-radius:3px}
nav{display:flex;flex-wrap:wrap;align-items:center;gap:.4rem 1rem}
fieldset{display:inline-flex;gap:.4rem;align-items:center;border:1px solid var(--rule);margin:0;padding:.15rem .6rem}
fieldset label{cursor:pointer}
legend{float:left;margin-right:.4rem;font-weight:bold}
button{font:inherit;padding:.15rem .6rem}
#keys{margin:0;color:var(--dim)}
kbd{border:1px solid var(--rule);border-radius:3px;padding:0 .3ch;color:var(--fg)}
h2.cur{outline:2px solid var(--cur);outline-offset:2px}
details>summary{cursor:pointer;color:var(--dim);padding:.15rem 0;margin-top:.4rem}
table{display:block;font-size:13px;line-height:1.45;border:1px solid var(--rule);margin:0 0 .2rem}
tbody{display:grid;grid-template-columns:minmax(5ch,max-content) minmax(0,1fr) 2ch minmax(5ch,max-content) minmax(0,1fr)}
tr{display:contents}
h2+table,main details{content-visibility:auto;contain-intrinsic-size:auto 4em}
td{padding:0 .5ch;white-space:pre-wrap;overflow-wrap:anywhere;tab-size:8;min-width:0}
h2+table td:nth-child(3n+1),details td:nth-child(odd){color:var(--dim);text-align:right;user-select:none}
h2+table td:nth-child(3){text-align:center;font-weight:bold;padding:0}
details td:nth-child(3){grid-column:4}
h2+table td:nth-child(2){background:var(--a)}
h2+table td:nth-child(5){background:var(--b)}
h2+table td.x{background:repeating-linear-gradient(135deg,var(--x) 0 4px,var(--bg) 4px 8px)}
tr.h td{grid-column:1/-1;border-top:1px dashed var(--rule);padding:0}
u{text-decoration:underline 2px;text-underline-offset:3px}
td:nth-child(2)>u{background:var(--am)}
td:nth-child(5)>u{background:var(--bm)}
.bin{font-weight:bold}
footer{border-top:1px solid var(--rule);margin-top:1rem}
header:has(#vu:checked)~main tbody{grid-template-columns:minmax(5ch,max-content) minmax(5ch,max-content) minmax(0,1fr)}
header:has(#vu:checked)~main h2+table td:nth-child(3),header:has(#vu:checked)~main td.x,header:has(#vu:checked)~main h2+table td:nth-child(3n+1):empty,header:has(#vu:checked)~main details td:nth-child(2){display:none}
header:has(#vu:checked)~main td:nth-child(1){grid-column:1}
header:has(#vu:checked)~main h2+table td:nth-child(4),header:has(#vu:checked)~main details td:nth-child(3){grid-column:2}
header:has(#vu:checked)~main h2+table td:nth-child(3n+2),header:has(#vu:checked)~main details td:nth-child(4){grid-column:3;position:relative;padding-left:2.5ch}
header:has(#vu:checked)~main h2+table td:nth-child(n+4){order:1}
header:has(#vu:checked)~main h2+table td:nth-child(3n+2)::before,header:has(#vu:checked)~main details td:nth-child(4)::before{position:absolute;left:.5ch;content:" "}
header:has(#vu:checked)~main h2+table td:nth-child(2)::before{content:"-"}
header:has(#vu:checked)~main h2+table td:nth-child(5)::before{content:"+"}
@media print{nav{display:none}body{padding:0;font-size:11px;background:#fff;color:#000}table{font-size:10px}u{text-decoration:underline 2px}}
)css";

constexpr std::string_view kScript = R"js(
(function () {
  "use strict";
  var doc = document;
  var blocks = doc.querySelectorAll("h2.k");
  var folds = doc.querySelectorAll("main details");
  var foldButton = doc.getElementById("fold");
  var foldsOpen = true;
  var current = -1;

  function setFolds(open) {
    for (var i = 0; i < folds.length; i++) {
      folds[i].open = open;
    }
    foldsOpen = open;
    foldButton.textContent = open ? "Fold the equal lines" : "Show the equal lines";
    foldButton.setAttribute("aria-pressed", open ? "true" : "false");
  }

  // The first block whose top lies below "edge", the view's top being 0.
  function firstBelow(edge) {
    var low = 0, high = blocks.length;
    while (low < high) {
      var middle = (low + high) >> 1;
      if (blocks[middle].getBoundingClientRect().top > edge) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return low;
  }

  function go(index) {
    if (index < 0 || index >= blocks.length) {
      return;
    }
    if (current >= 0) {
      blocks[current].classList.remove("cur");
    }
    current = index;
    var block = blocks[index];
    block.classList.add("cur");
    block.scrollIntoView({block: "start"});
    var link = block.querySelector("a");
    if (link) {
      link.focus({preventScroll: true});
    }
  }

  doc.addEventListener("keydown", function (event) {
    if (event.altKey || event.ctrlKey || event.metaKey || event.defaultPrevented) {
      return;
    }
    var target = event.target;
    if (target && (target.isContentEditable || target.tagName === "TEXTAREA" ||
        target.tagName === "SELECT" || (target.tagName === "INPUT" && target.type !== "radio"))) {
      return;
    }
    var forward = event.key === "n" || event.key === "j";
    if (!forward && event.key !== "p" && event.key !== "k") {
      return;
    }
    event.preventDefault();
    if (current >= 0) {
      // Where the reader scrolled the current block out of the view, the
      // next and the previous are those of what the view shows.
      var box = blocks[current].getBoundingClientRect();
      if (box.bottom < 0 || box.top > window.innerHeight) {
        blocks[current].classList.remove("cur");
        current = -1;
      }
    }
    if (current >= 0) {
      go(forward ? current + 1 : current - 1);
    } else {
      go(forward ? firstBelow(1) : firstBelow(-1) - 1);
    }
  });

  foldButton.addEventListener("click", function () {
    setFolds(!foldsOpen);
  });
  window.addEventListener("beforeprint", function () {
    for (var i = 0; i < folds.length; i++) {
      folds[i].open = true;
    }
  });
  window.addEventListener("afterprint", function () {
    setFolds(foldsOpen);
  });

  var top = doc.getElementById("sum");
  var end = doc.getElementById("summary-text");
  if (top && end) {
    top.textContent = end.textContent;
  }
  foldButton.hidden = false;
  doc.getElementById("keys").hidden = false;
  setFolds(false);
  for (var i = 0; i < blocks.length; i++) {
    if ("#" + blocks[i].id === location.hash) {
      current = i;
      blocks[i].classList.add("cur");
    }
  }
})();
)js";

}  // namespace

std::string_view PageStyle() { return kStyle; }
std::string_view PageScript() { return kScript; }

}  // namespace duotext
