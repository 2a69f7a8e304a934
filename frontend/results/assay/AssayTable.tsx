// The tables of the assay section: a header row, then one row per item headed by its name.
import type { ReactNode } from "react";

export interface AssayCell {
  content: ReactNode;
  /** Drawn as a warning (a flag, a %CV above its limit). */
  flagged?: boolean;
}

export interface AssayRow {
  key: string | number;
  name: string;
  nameClass?: string;
  /** Marks the control group's row. */
  highlighted?: boolean;
  cells: AssayCell[];
}

export function AssayTable({ headers, rows }: { headers: readonly string[]; rows: readonly AssayRow[] }) {
  return (
    <div className="results-table-scroll">
      <table className="assay-table">
        <thead>
          <tr>
            {headers.map((header, index) => (
              <th key={index} scope="col">
                {header}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={row.key} className={row.highlighted ? "assay-table__control" : undefined}>
              <th scope="row" className={row.nameClass}>
                {row.name}
              </th>
              {row.cells.map((cell, index) => (
                <td key={index} className={cell.flagged ? "assay-flag" : undefined}>
                  {cell.content}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
