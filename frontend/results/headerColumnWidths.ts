// The results table's body rows are tables of their own on fixed column widths, so that a row
// whose values change during a drag is laid out alone instead of with every other row. The header
// is one table that sizes the columns to their headers and widest cells; its widths are copied to
// the table here, and style/results.css gives each body cell the width of its column.
import { useLayoutEffect, type RefObject } from "react";

/**
 * Copies the width of each column header (`th[scope=col]` in document order: the first header row,
 * then the technical group's) to the table as `--results-column-width-<n>`, n counted from 1: when
 * the header's contents change (`headerContents` names them: columns, language, widest cells),
 * before the frame is drawn, and whenever a header changes size later (fonts loaded, the column
 * resized).
 */
export function useHeaderColumnWidths(tableRef: RefObject<HTMLTableElement | null>, headerContents: string): void {
  useLayoutEffect(() => {
    const table = tableRef.current;
    if (table === null) return;
    const headers = [...table.querySelectorAll<HTMLTableCellElement>(":scope > thead th[scope=col]")];
    const copyWidths = () => {
      // Every width is read before any is written: a read after a write lays the page out again.
      const widths = headers.map((header) => `${header.getBoundingClientRect().width}px`);
      widths.forEach((width, index) => {
        const property = `--results-column-width-${index + 1}`;
        if (table.style.getPropertyValue(property) !== width) table.style.setProperty(property, width);
      });
    };
    copyWidths();
    const observer = new ResizeObserver(copyWidths);
    headers.forEach((header) => observer.observe(header));
    return () => observer.disconnect();
  }, [tableRef, headerContents]);
}
