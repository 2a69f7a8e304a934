// The results table's body rows are tables of their own on fixed column widths, so that a row
// whose values change during a drag is laid out alone instead of with every other row. The header
// is one table that sizes the columns to their headers and widest cells; its widths are copied to
// the table here, and style/results.css gives each body cell the width of its column.
import { useLayoutEffect, type RefObject } from "react";

/**
 * Copies the width of each column header (`th[scope=col]` in document order: the first header row,
 * then the technical group's) to the table as `--results-column-width-<n>`, n counted from 1,
 * whenever one changes size: a new column set, another language, a longer value, fonts loaded or
 * the column resized. The copies are made before the frame is drawn, so the body never shows other
 * widths than the header's.
 */
export function useHeaderColumnWidths(tableRef: RefObject<HTMLTableElement | null>, columnSet: unknown): void {
  useLayoutEffect(() => {
    const table = tableRef.current;
    if (table === null) return;
    const headers = [...table.querySelectorAll<HTMLTableCellElement>(":scope > thead th[scope=col]")];
    const copyWidths = () =>
      headers.forEach((header, index) =>
        table.style.setProperty(`--results-column-width-${index + 1}`, `${header.getBoundingClientRect().width}px`),
      );
    const observer = new ResizeObserver(copyWidths);
    headers.forEach((header) => observer.observe(header));
    return () => observer.disconnect();
  }, [tableRef, columnSet]);
}
