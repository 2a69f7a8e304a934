// The results table: one row per result, the technical columns behind a toggle, every header with
// its hint, and rows that select their ROI.
import { memo, useMemo, useRef, type CSSProperties, type KeyboardEvent, type ReactNode } from "react";
import type { QuantMode, RoiResult } from "../engine-adapter/types";
import { text } from "../text/catalogue";
import type { Language } from "../text/language";
import type { ToolTextKey } from "../text/toolTexts";
import { HintBadge } from "../ui/HintBadge";
import { WarningSign } from "../ui/WarningSign";
import { formatNumber } from "./formatNumber";
import { useHeaderColumnWidths } from "./headerColumnWidths";
import { rowAccessibleName, saturationTooltip, spacerWidth, type RowType } from "./resultRows";

export const TECHNICAL_GROUP_ID = "maculon-technical-columns";
const NO_VALUE = "—";
const SATURATION_MARK = "⚠️";
const STANDARD_STAR = "★";

interface RowValues {
  result: RoiResult;
  type: RowType;
  label: string | undefined;
  lang: Language;
}

interface Column {
  /** The header text: a catalogue key, or the fixed "#" of the ROI number. */
  header: ToolTextKey | "#";
  hint: ToolTextKey;
  /** The header text is a warning symbol, shown as the drawn warning sign. */
  warningHeader?: true;
  cellClass: string;
  /** A cell that is a measured value: its text, which follows a drag. */
  value?(result: RoiResult): string;
  /** A cell of plain text. */
  text?(row: RowValues): string;
  /** Any other cell, never wider than its header. */
  cell?(row: RowValues): ReactNode;
}

type ValueColumn = Column & Required<Pick<Column, "value">>;
const isValueColumn = (column: Column): column is ValueColumn => column.value !== undefined;

/** The texts of the value cells, kept with their record: a run keeps the records of unmoved ROIs. */
const valueTexts = new WeakMap<RoiResult, Map<Column, string>>();

function valueText(column: ValueColumn, result: RoiResult): string {
  let texts = valueTexts.get(result);
  if (texts === undefined) valueTexts.set(result, (texts = new Map()));
  let value = texts.get(column);
  if (value === undefined) texts.set(column, (value = column.value(result)));
  return value;
}

/**
 * Each value sits in a box as wide as the longest value of its column among all rows, in characters
 * of the monospace font (the table sets the widths), so that a value that changes during a drag does
 * not widen its column and move the others.
 */
const widthProperty = (index: number) => `--results-value-width-${index}`;
const valueBoxStyles: CSSProperties[] = [];
const valueBoxStyle = (index: number) => (valueBoxStyles[index] ??= { width: `var(${widthProperty(index)})` });

/** The table's style: the width of each value column's boxes. */
function valueWidths(columns: readonly Column[], results: readonly RoiResult[]): CSSProperties {
  const widths: Record<string, string> = {};
  columns.forEach((column, index) => {
    if (!isValueColumn(column)) return;
    let longest = 0;
    for (const result of results) longest = Math.max(longest, valueText(column, result).length);
    widths[widthProperty(index)] = `${longest}ch`;
  });
  return widths;
}

const ROI_NUMBER: Column = {
  header: "#",
  hint: "roiHeaderHint",
  cellClass: "results-table__id",
  text: ({ result, type }) => (type === "standard" ? `${result.id} ${STANDARD_STAR}` : String(result.id)),
};

const LABEL: Column = {
  header: "label",
  hint: "labelHint",
  cellClass: "results-table__label",
  text: ({ label }) => label ?? NO_VALUE,
};

const SIGNAL_TO_RAW: Column[] = [
  {
    header: "signal",
    hint: "signalHint",
    cellClass: "results-table__signal",
    value: (result) => formatNumber(result.corrected),
  },
  {
    header: "relative",
    hint: "relativeHint",
    cellClass: "",
    value: (result) => `${formatNumber(result.relativePercent)}%`,
  },
  {
    header: "saturated",
    hint: "saturatedHint",
    warningHeader: true,
    cellClass: "",
    cell: ({ result, lang }) =>
      result.saturated ? (
        <span className="saturation-mark" title={saturationTooltip(result.saturatedPercent, lang)}>
          <WarningSign symbol={SATURATION_MARK} />
        </span>
      ) : null,
  },
  {
    header: "rawIntDen",
    hint: "rawIntDenHint",
    cellClass: "",
    value: (result) => formatNumber(result.rawIntDen),
  },
];

const OPTICAL_DENSITY: Column = {
  header: "od",
  hint: "odHint",
  cellClass: "",
  value: (result) => (result.od === null ? NO_VALUE : formatNumber(result.od)),
};

const TECHNICAL: Column[] = [
  { header: "mean", hint: "meanHint", cellClass: "results-table__technical", value: (result) => formatNumber(result.mean) },
  {
    header: "background",
    hint: "backgroundHint",
    cellClass: "results-table__technical",
    value: (result) => formatNumber(result.background),
  },
  {
    header: "intDen",
    hint: "intDenHint",
    cellClass: "results-table__technical",
    value: (result) => formatNumber(result.integratedDensity),
  },
  { header: "ctcf", hint: "ctcfHint", cellClass: "results-table__technical", value: (result) => formatNumber(result.ctcf) },
];

/** The columns left of the technical group, in order. */
function leadingColumns(showsLabels: boolean, quantMode: QuantMode): Column[] {
  return [
    ROI_NUMBER,
    ...(showsLabels ? [LABEL] : []),
    ...SIGNAL_TO_RAW,
    ...(quantMode === "od" ? [OPTICAL_DENSITY] : []),
  ];
}

/** The longest text of each text column, to widen its header to. */
function widestTexts(columns: readonly Column[], rows: readonly RowValues[]): Array<string | undefined> {
  return columns.map((column) => {
    if (column.text === undefined) return undefined;
    let widest = "";
    for (const row of rows) {
      const cellText = column.text(row);
      if (cellText.length > widest.length) widest = cellText;
    }
    return widest;
  });
}

interface HeaderCellProps {
  column: Column;
  index: number;
  lang: Language;
  widestText: string | undefined;
}

/**
 * A column header. Under its text an invisible line in the body cells' font is as wide as the
 * column's widest cell, so that the header table sizes every column for the body too.
 */
function HeaderCell({ column, index, lang, widestText }: HeaderCellProps) {
  const header = column.header === "#" ? "#" : text("tool", lang, column.header);
  const sizerClass = `results-table__sizer ${column.cellClass}`;
  return (
    <th scope="col" className={column.cellClass}>
      {column.warningHeader ? <WarningSign symbol={header} /> : header}
      <HintBadge lang={lang} label={header} hint={text("tool", lang, column.hint)} />
      {isValueColumn(column) && <span className={sizerClass} style={valueBoxStyle(index)} aria-hidden="true" />}
      {widestText !== undefined && <span className={sizerClass} data-text={widestText} aria-hidden="true" />}
    </th>
  );
}

interface ResultRowProps extends RowValues {
  columns: readonly Column[];
  onSelect(id: number): void;
}

function ResultRow({ columns, onSelect, ...values }: ResultRowProps) {
  const id = values.result.id;
  const selectOnKey = (event: KeyboardEvent) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    // Space would scroll the column.
    event.preventDefault();
    onSelect(id);
  };
  return (
    <tr
      className={`results-table__row results-table__row--${values.type}`}
      tabIndex={0}
      aria-label={rowAccessibleName(values.type, id)}
      onClick={() => onSelect(id)}
      onKeyDown={selectOnKey}
    >
      {columns.map((column, index) => (
        <td key={index} className={column.cellClass}>
          {isValueColumn(column) ? (
            <span className="results-table__value" style={valueBoxStyle(index)}>
              {valueText(column, values.result)}
            </span>
          ) : (
            (column.text ?? column.cell)?.(values)
          )}
        </td>
      ))}
    </tr>
  );
}

function sameResult(a: RoiResult, b: RoiResult): boolean {
  return (Object.keys(a) as Array<keyof RoiResult>).every((field) => Object.is(a[field], b[field]));
}

const sameRowValues = (a: RowValues, b: RowValues) =>
  a.type === b.type && a.label === b.label && a.lang === b.lang && (a.result === b.result || sameResult(a.result, b.result));

/**
 * Every run yields new records, but while an ROI is dragged most rows keep their numbers: those
 * rows are not drawn again.
 */
const MemoResultRow = memo(
  ResultRow,
  (before, after) => before.columns === after.columns && before.onSelect === after.onSelect && sameRowValues(before, after),
);

/**
 * Rows come in blocks, each a body of the table: a drag among a thousand ROIs then compares, lays
 * out and paints a few dozen blocks and the rows of one, not every row, and blocks out of view are
 * skipped whole.
 */
const ROWS_PER_BLOCK = 32;

/** A block's height until it has been shown, then its own: about a row's height per row. */
const blockStyles: CSSProperties[] = [];
const blockStyle = (rows: number) => (blockStyles[rows] ??= { containIntrinsicBlockSize: `auto ${(rows * 1.86).toFixed(2)}rem` });

interface RowBlockProps {
  rows: readonly RowValues[];
  columns: readonly Column[];
  onSelect(id: number): void;
}

function RowBlock({ rows, columns, onSelect }: RowBlockProps) {
  // Ids should be unique, but a disagreeing list must not break the table.
  return (
    <tbody style={blockStyle(rows.length)}>
      {rows.map((row, index) => (
        <MemoResultRow key={index} columns={columns} onSelect={onSelect} {...row} />
      ))}
    </tbody>
  );
}

const MemoRowBlock = memo(
  RowBlock,
  (before, after) =>
    before.columns === after.columns &&
    before.onSelect === after.onSelect &&
    before.rows.length === after.rows.length &&
    before.rows.every((row, index) => sameRowValues(row, after.rows[index] as RowValues)),
);

function blocksOf(rows: readonly RowValues[]): RowValues[][] {
  const blocks: RowValues[][] = [];
  for (let start = 0; start < rows.length; start += ROWS_PER_BLOCK) blocks.push(rows.slice(start, start + ROWS_PER_BLOCK));
  return blocks;
}

export interface ResultsTableProps {
  lang: Language;
  results: readonly RoiResult[];
  types: readonly RowType[];
  labels: ReadonlyMap<number, string>;
  quantMode: QuantMode;
  technicalExpanded: boolean;
  /** Must keep its identity between draws, or every row is drawn again. */
  onSelect(id: number): void;
}

export function ResultsTable({ lang, results, types, labels, quantMode, technicalExpanded, onSelect }: ResultsTableProps) {
  const showsLabels = labels.size > 0;
  const leading = useMemo(() => leadingColumns(showsLabels, quantMode), [showsLabels, quantMode]);
  const columns = useMemo(() => (technicalExpanded ? [...leading, ...TECHNICAL] : leading), [leading, technicalExpanded]);
  const widths = useMemo(() => valueWidths(columns, results), [columns, results]);
  const rows = useMemo(
    () => results.map((result, index) => ({ result, type: types[index] ?? result.type, label: labels.get(result.id), lang })),
    [results, types, labels, lang],
  );
  const widest = useMemo(() => widestTexts(columns, rows), [columns, rows]);
  const tableRef = useRef<HTMLTableElement>(null);
  // What the header's column widths follow: its columns and language, and the widest body cells.
  const headerContents = [lang, ...columns.map((column) => column.header), ...Object.values(widths), ...widest].join("|");
  useHeaderColumnWidths(tableRef, headerContents);
  const headerCell = (column: Column, index: number) => (
    <HeaderCell key={index} column={column} index={index} lang={lang} widestText={widest[index]} />
  );
  return (
    <table className="results-table" style={widths} ref={tableRef}>
      <thead>
        <tr>
          {leading.map(headerCell)}
          {technicalExpanded && (
            <th scope="colgroup" colSpan={TECHNICAL.length} id={TECHNICAL_GROUP_ID} className="results-table__group">
              {text("tool", lang, "technicalColumns")}
              <HintBadge
                lang={lang}
                label={text("tool", lang, "technicalColumns")}
                hint={text("tool", lang, "technicalColumnsHint")}
              />
            </th>
          )}
        </tr>
        {technicalExpanded && (
          <tr>
            <td colSpan={spacerWidth(showsLabels, quantMode)} aria-hidden="true" />
            {TECHNICAL.map((column, index) => headerCell(column, leading.length + index))}
          </tr>
        )}
      </thead>
      {blocksOf(rows).map((block, index) => (
        <MemoRowBlock key={index} rows={block} columns={columns} onSelect={onSelect} />
      ))}
    </table>
  );
}
