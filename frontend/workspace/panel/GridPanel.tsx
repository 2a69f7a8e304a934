// The grid panel: rows and columns, Set 2 Points with the grid status, the guide-line bar with
// Apply Points, the spacing and Generate Grid.
import { text } from "../../text/catalogue";
import type { ToolTextKey } from "../../text/toolTexts";
import type { Language } from "../../text/language";
import { MAX_GRID_COLS, MAX_GRID_ROWS, gridPointsSet } from "../placement/gridGeneration";
import { applyGuidePoints, generateGrid, toggleGridPoints, typeGridCount } from "../actions/placementActions";
import type { Dispatch } from "../workspaceStore";
import type { WorkspaceState } from "../workspaceState";
import { generateGridText, gridSkippedText, gridSpacingText, gridStatusText } from "./gridPanelTexts";
import { HintBadge } from "../../ui/HintBadge";
import { ToolButton } from "./ToolButton";

interface CountFieldProps {
  lang: Language;
  label: ToolTextKey;
  hint: ToolTextKey;
  max: number;
  value: number;
  onChange: (typed: string) => void;
}

function CountField({ lang, label, hint, max, value, onChange }: CountFieldProps) {
  const name = text("tool", lang, label);
  return (
    <div className="grid-panel__count">
      <span className="view-row__label">{name}</span>
      <HintBadge lang={lang} label={name} hint={text("tool", lang, hint)} />
      <input
        type="number"
        className="panel-field grid-panel__count-field"
        min={1}
        max={max}
        step={1}
        value={value}
        aria-label={name}
        onChange={(event) => onChange(event.currentTarget.value)}
      />
    </div>
  );
}

export function GridPanel({ lang, state, dispatch }: { lang: Language; state: WorkspaceState; dispatch: Dispatch }) {
  const { gridConfig: config, mode } = state;
  const placingPoints = mode === "grid-origin" || mode === "grid-end";
  const spacing = gridSpacingText(config, lang);
  const skipped = gridSkippedText(state.gridSkipped, lang);
  return (
    <div className="grid-panel">
      <div className="grid-panel__counts">
        <CountField lang={lang} label="gridRows" hint="gridRowsHint" max={MAX_GRID_ROWS} value={config.rows} onChange={(typed) => dispatch(typeGridCount, "rows", typed)} />
        <CountField lang={lang} label="gridCols" hint="gridColsHint" max={MAX_GRID_COLS} value={config.cols} onChange={(typed) => dispatch(typeGridCount, "cols", typed)} />
      </div>
      <div className="grid-panel__points">
        <ToolButton marked={placingPoints} onClick={() => dispatch(toggleGridPoints)}>
          {`🎯 ${text("tool", lang, "gridSetPoints")}`}
        </ToolButton>
        <span className="grid-panel__status" role="status">
          {gridStatusText(mode, config, lang)}
        </span>
      </div>
      {placingPoints && state.guideLines !== null && (
        <div className="grid-panel__guides">
          <span>{text("tool", lang, "gridGuidesHint")}</span>
          <ToolButton className="tool-btn--primary" onClick={() => dispatch(applyGuidePoints)}>
            {text("tool", lang, "gridGuidesApply")}
          </ToolButton>
        </div>
      )}
      {spacing !== null && <p className="grid-panel__spacing">{spacing}</p>}
      <ToolButton className="tool-btn--primary grid-panel__generate" disabled={!gridPointsSet(config)} onClick={() => dispatch(generateGrid)}>
        {generateGridText(config, lang)}
      </ToolButton>
      <p className="grid-panel__skipped" role="status">
        {skipped}
      </p>
    </div>
  );
}
