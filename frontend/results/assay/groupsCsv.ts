// The groups CSV, "maculon-groups.csv": one line per replicate group. Its rules, for every writer:
// - UTF-8 with a byte-order mark, comma-separated, lines separated by a line feed, none after the last;
// - the header, the same in every language:
//   Group,n,Mean,SD,CV%,Concentration,Unit,PercentOfControl,PercentOfControlSE,FoldChange,FoldChangeSE,Flags
// - groups in the order their first ROI has in the ROI list; Mean, SD and CV% of the background-
//   corrected signals (SD the sample form, n − 1); Concentration read off the standard curve at the
//   group's mean signal, in the unit of the Unit field; the four normalised fields relative to the
//   control group, their SE propagated as `normalisedToControl` documents;
// - numbers written as in the results CSV (`formatNumber`); a value that does not apply (no curve, no
//   control, fewer than two replicates, not invertible) is an empty field;
// - Flags: the applying ones of high-cv (the %CV above the limit), below-standards, above-standards,
//   not-invertible (the concentration's), joined by ";";
// - a text field holding a comma, a double quote or a line break is quoted, its quotes doubled.
import { formatNumber } from "../formatNumber";
import type { GroupRow } from "./assaySummary";

export const GROUPS_CSV_FILE_NAME = "maculon-groups.csv";

const HEADER = [
  "Group",
  "n",
  "Mean",
  "SD",
  "CV%",
  "Concentration",
  "Unit",
  "PercentOfControl",
  "PercentOfControlSE",
  "FoldChange",
  "FoldChangeSE",
  "Flags",
].join(",");

/** A number as the results CSV writes it; nothing for a value that does not apply. */
function numberField(value: number | undefined): string {
  return value === undefined || !Number.isFinite(value) ? "" : formatNumber(value);
}

function textField(value: string): string {
  return /[",\r\n]/.test(value) ? `"${value.replaceAll('"', '""')}"` : value;
}

/** The flags of a group, in a fixed order. */
export function groupFlags(group: GroupRow): string[] {
  const { reading } = group;
  return [
    ...(group.highCv ? ["high-cv"] : []),
    ...(reading?.belowStandards ? ["below-standards"] : []),
    ...(reading?.aboveStandards ? ["above-standards"] : []),
    ...(reading?.notInvertible ? ["not-invertible"] : []),
  ];
}

export function groupsCsvText(groups: readonly GroupRow[], unit: string): string {
  const rows = groups.map((group) =>
    [
      textField(group.name),
      String(group.n),
      numberField(group.mean),
      numberField(group.sd),
      numberField(group.cvPercent),
      numberField(group.reading?.concentration),
      group.reading === null ? "" : textField(unit),
      numberField(group.normalised?.percentOfControl),
      numberField(group.normalised?.percentOfControlSe),
      numberField(group.normalised?.foldChange),
      numberField(group.normalised?.foldChangeSe),
      groupFlags(group).join(";"),
    ].join(","),
  );
  return [HEADER, ...rows].join("\n");
}
