// The replicate-groups panel: ROIs picked and grouped (or grouped by label), the %CV limit and the
// control group, one row per group, and the groups CSV.
import { memo, useCallback, useState } from "react";
import type { Roi } from "../../model/roi";
import type { Language } from "../../text/language";
import { csvBlob } from "../csvExport";
import { saveFile } from "../saveFile";
import { assayTextOf, shownNumber, withUncertainty, withUnit } from "./assayFormat";
import { AssayTable } from "./AssayTable";
import type { AssayEdits } from "./assayEdits";
import type { AssaySummary } from "./assaySummary";
import { readingFlags } from "./CurvePanel";
import { GROUPS_CSV_FILE_NAME, groupsCsvText } from "./groupsCsv";
import { gridLines, idsMatching } from "./labelPattern";

interface GroupsPanelProps {
  lang: Language;
  rois: readonly Roi[];
  labels: ReadonlyMap<number, string>;
  summary: AssaySummary;
  unit: string;
  cvLimitPercent: number;
  controlGroup: string | null;
  edits: AssayEdits;
}

/** The lines of the grid as groups named by their row letters or column numbers. */
function lineChoices(rois: readonly Roi[], by: "row" | "column") {
  return [...gridLines(rois, by)].map(([name, ids]) => ({ name, ids }));
}

/** What a chip of the ROI picker shows: an ROI's label (or number) and group. */
interface RoiChip {
  id: number;
  text: string;
  group: string | undefined;
}

interface RoiPickerProps {
  chips: readonly RoiChip[];
  picked: ReadonlySet<number>;
  onPick(id: number): void;
}

function RoiPicker({ chips, picked, onPick }: RoiPickerProps) {
  return (
    <div className="roi-picker">
      {chips.map((chip) => (
        <button
          key={chip.id}
          type="button"
          className="roi-chip"
          aria-pressed={picked.has(chip.id)}
          title={chip.group}
          onClick={() => onPick(chip.id)}
        >
          {chip.text}
          {chip.group !== undefined && <span className="roi-chip__group">{chip.group}</span>}
        </button>
      ))}
    </div>
  );
}

const sameChip = (a: RoiChip, b: RoiChip) => a.id === b.id && a.text === b.text && a.group === b.group;

/** A drag changes the ROI list on every frame but none of the chips: the picker is then not drawn again. */
const MemoRoiPicker = memo(
  RoiPicker,
  (before, after) =>
    before.picked === after.picked &&
    before.onPick === after.onPick &&
    before.chips.length === after.chips.length &&
    before.chips.every((chip, index) => sameChip(chip, after.chips[index] as RoiChip)),
);

export function GroupsPanel({ lang, rois, labels, summary, unit, cvLimitPercent, controlGroup, edits }: GroupsPanelProps) {
  const t = assayTextOf(lang);
  const [picked, setPicked] = useState<ReadonlySet<number>>(new Set());
  const [name, setName] = useState("");
  const [pattern, setPattern] = useState("");
  const pick = useCallback(
    (id: number) =>
      setPicked((before) => {
        const after = new Set(before);
        if (!after.delete(id)) after.add(id);
        return after;
      }),
    [],
  );
  const pickedIds = rois.filter((roi) => picked.has(roi.id)).map((roi) => roi.id);
  const groupPicked = () => {
    edits.group([{ name, ids: pickedIds }]);
    setPicked(new Set());
  };
  const hasLabels = labels.size > 0;
  const groupNames = summary.groups.map((group) => group.name);
  return (
    <div className="assay-panel">
      <h3 className="assay-panel__title">{t("groupsHeading")}</h3>
      <p className="assay-note">{t("pickRois")}</p>
      <MemoRoiPicker
        chips={rois.map((roi) => ({ id: roi.id, text: labels.get(roi.id) ?? `#${roi.id}`, group: roi.group }))}
        picked={picked}
        onPick={pick}
      />
      <div className="assay-row">
        <input className="assay-input" aria-label={t("groupName")} placeholder={t("groupName")} value={name} onChange={(event) => setName(event.target.value)} />
        <button type="button" className="export-button" disabled={pickedIds.length === 0 || name.trim() === ""} onClick={groupPicked}>
          {t("groupSelected")}
        </button>
        <button type="button" className="export-button" disabled={pickedIds.length === 0} onClick={() => { edits.ungroup(pickedIds); setPicked(new Set()); }}>
          {t("ungroupSelected")}
        </button>
      </div>
      {hasLabels && (
        <>
          <div className="assay-row">
            <input
              className="assay-input"
              aria-label={t("pattern")}
              placeholder={t("pattern")}
              title={t("patternHint")}
              value={pattern}
              onChange={(event) => setPattern(event.target.value)}
            />
            <button
              type="button"
              className="export-button"
              disabled={idsMatching(rois, pattern).length === 0}
              onClick={() => edits.group([{ name: pattern, ids: idsMatching(rois, pattern) }])}
            >
              {t("groupByPattern")}
            </button>
            <button type="button" className="export-button" onClick={() => edits.group(lineChoices(rois, "row"))}>
              {t("groupRows")}
            </button>
            <button type="button" className="export-button" onClick={() => edits.group(lineChoices(rois, "column"))}>
              {t("groupColumns")}
            </button>
          </div>
          <p className="assay-note">{t("patternHint")}</p>
        </>
      )}
      <div className="assay-row">
        <label className="assay-field">
          <span>{t("cvLimit")}</span>
          <input
            className="assay-input assay-input--short"
            type="number"
            min={0}
            step="any"
            value={cvLimitPercent}
            onChange={(event) => {
              const limit = event.target.valueAsNumber;
              if (Number.isFinite(limit) && limit >= 0) edits.settings({ cvLimitPercent: limit });
            }}
          />
        </label>
        <label className="assay-field">
          <span>{t("control")}</span>
          <select
            className="assay-input"
            value={controlGroup !== null && groupNames.includes(controlGroup) ? controlGroup : ""}
            onChange={(event) => edits.settings({ controlGroup: event.target.value === "" ? null : event.target.value })}
          >
            <option value="">{t("noControl")}</option>
            {groupNames.map((group) => (
              <option key={group} value={group}>
                {group}
              </option>
            ))}
          </select>
        </label>
      </div>
      {summary.groups.length === 0 ? (
        <p className="assay-note">{t("noGroups")}</p>
      ) : (
        <>
          <AssayTable
            headers={[t("group"), "n", t("mean"), t("sd"), t("cv"), ""]}
            rows={summary.groups.map((group) => ({
              key: group.name,
              name: group.name,
              highlighted: group.name === summary.control?.name,
              cells: [
                { content: group.n },
                { content: shownNumber(group.mean) },
                { content: shownNumber(group.sd) },
                { content: shownNumber(group.cvPercent), flagged: group.highCv },
                { content: group.highCv ? t("highCv") : "", flagged: true },
              ],
            }))}
          />
          <AssayTable
            headers={[t("group"), withUnit(t("groupConcentration"), unit), t("percentOfControl"), t("foldChange"), ""]}
            rows={summary.groups.map((group) => ({
              key: group.name,
              name: group.name,
              highlighted: group.name === summary.control?.name,
              cells: [
                { content: shownNumber(group.reading?.concentration) },
                { content: withUncertainty(group.normalised?.percentOfControl, group.normalised?.percentOfControlSe) },
                { content: withUncertainty(group.normalised?.foldChange, group.normalised?.foldChangeSe) },
                { content: group.reading === null ? "" : readingFlags(group.reading, lang).join("; "), flagged: true },
              ],
            }))}
          />
          <p className="assay-note">{t("groupsNote")}</p>
          <div className="export-bar">
            <button
              type="button"
              className="export-button"
              onClick={() => saveFile(csvBlob(groupsCsvText(summary.groups, unit)), GROUPS_CSV_FILE_NAME)}
            >
              {t("groupsCsv")}
            </button>
          </div>
        </>
      )}
    </div>
  );
}
