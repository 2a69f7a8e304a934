// The rows of a long results table that are drawn: those in view and a view's height of rows on either
// side. A thousand rows in the page make every frame of a drag lay out, paint and hit-test them all;
// the rows around the view are all anyone sees, and scrolling brings the others in before they show.
import { useLayoutEffect, useState, type RefObject } from "react";

/** Tables with fewer rows draw them all. */
export const WINDOWED_FROM = 200;
/** The window's ends move in steps of this many rows, so that scrolling redraws the table rarely. */
const STEP = 32;

export interface RowWindow {
  /** The first row drawn. */
  first: number;
  /** One past the last row drawn. */
  end: number;
}

/** The window drawn, with the height of one row as measured (0 before any row was). */
export interface DrawnRows extends RowWindow {
  rowHeight: number;
}

/** Where the rows can be seen, in the same coordinates as `bodyTop`; rows have one height. */
export interface RowView {
  visibleTop: number;
  visibleBottom: number;
  /** The top of the first row. */
  bodyTop: number;
  rowHeight: number;
}

/**
 * The rows of `count` to draw for `view`: those visible, a view's height of rows before and after,
 * widened to whole steps, and the row at `keep` (the focused row) whatever the view.
 */
export function rowWindow(count: number, view: RowView, keep: number | null): RowWindow {
  const { visibleTop, visibleBottom, bodyTop, rowHeight } = view;
  const height = Math.max(0, visibleBottom - visibleTop);
  const from = Math.floor((visibleTop - height - bodyTop) / rowHeight);
  const to = Math.ceil((visibleBottom + height - bodyTop) / rowHeight);
  let first = Math.min(count, Math.max(0, Math.floor(from / STEP) * STEP));
  let end = Math.max(first, Math.min(count, Math.ceil(to / STEP) * STEP));
  if (keep !== null && keep < count) {
    first = Math.min(first, keep);
    end = Math.max(end, keep + 1);
  }
  return { first, end };
}


/** The nearest ancestor that scrolls vertically; null when only the page does. */
function scrollingAncestor(element: Element): Element | null {
  for (let at = element.parentElement; at !== null; at = at.parentElement) {
    const overflow = getComputedStyle(at).overflowY;
    if (overflow === "auto" || overflow === "scroll") return at;
  }
  return null;
}

/**
 * The window of rows to draw in the body `body` of a table of `count` rows, following scrolling and
 * resizing; every row below WINDOWED_FROM rows. `focused` is the row holding the keyboard focus.
 */
export function useRowWindow(count: number, body: RefObject<HTMLTableSectionElement | null>, focused: RefObject<number | null>): DrawnRows {
  const windowed = count >= WINDOWED_FROM;
  // Until a row has been measured, the first steps of rows.
  const [shown, setShown] = useState<DrawnRows>({ first: 0, end: 2 * STEP, rowHeight: 0 });

  useLayoutEffect(() => {
    const element = body.current;
    if (!windowed || element === null) return;
    const scroller = scrollingAncestor(element);
    let rowHeight = 0;
    const update = () => {
      // The pitch of the rows drawn: with collapsed borders a row's box is not its share of the table.
      const rows = element.querySelectorAll("tr[aria-rowindex]");
      if (rows.length > 1) {
        const top = (rows[0] as Element).getBoundingClientRect().top;
        rowHeight = ((rows[rows.length - 1] as Element).getBoundingClientRect().top - top) / (rows.length - 1);
      }
      if (rowHeight === 0) return;
      const frame = scroller?.getBoundingClientRect();
      const view: RowView = {
        visibleTop: Math.max(0, frame?.top ?? 0),
        visibleBottom: Math.min(innerHeight, frame?.bottom ?? innerHeight),
        // The top spacer row stands for the rows before the window.
        bodyTop: element.getBoundingClientRect().top,
        rowHeight,
      };
      const next = { ...rowWindow(count, view, focused.current), rowHeight };
      setShown((current) =>
        current.first === next.first && current.end === next.end && current.rowHeight === next.rowHeight ? current : next,
      );
    };
    update();
    addEventListener("scroll", update, { capture: true, passive: true });
    addEventListener("resize", update);
    return () => {
      removeEventListener("scroll", update, { capture: true });
      removeEventListener("resize", update);
    };
  }, [windowed, count, body, focused]);

  if (!windowed) return { first: 0, end: count, rowHeight: shown.rowHeight };
  return { first: Math.min(shown.first, count), end: Math.min(shown.end, count), rowHeight: shown.rowHeight };
}
