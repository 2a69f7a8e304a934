// A box laid out like any other part of the page but never seen, read out or hit: for work the web
// view does the first time it lays something out, done ahead of need.

/** A new out-of-sight box, appended to the page's body. */
export function outOfSightBox(): HTMLDivElement {
  const box = document.createElement("div");
  box.setAttribute("aria-hidden", "true");
  Object.assign(box.style, { position: "absolute", top: "0", left: "-10000px", visibility: "hidden" });
  document.body.append(box);
  return box;
}
