// The toolbar: auto-detection with faint-dot enhancement, the ROI tools, the history buttons,
// Reset, the polarity switch, the grid panel, crop and the batch mode still to come.
import type { Polarity } from "../../engine-adapter/types";
import { text } from "../../text/catalogue";
import type { Language } from "../../text/language";
import type { ImageIntake } from "../intake/useImageIntake";
import type { Placement } from "../placement/usePlacement";
import type { WorkspaceModel } from "../useWorkspace";
import type { WorkspaceMode } from "../workspaceState";
import { HintBadge } from "./HintBadge";
import { ToolButton } from "./ToolButton";

const POLARITY_NAME = { "dark-on-light": "polarityDark", "light-on-dark": "polarityLight" } as const;
const OTHER_POLARITY: Record<Polarity, Polarity> = { "dark-on-light": "light-on-dark", "light-on-dark": "dark-on-light" };

interface ToolbarProps {
  lang: Language;
  workspace: WorkspaceModel;
  intake: ImageIntake;
  placement: Placement;
  gridPanelOpen: boolean;
  onToggleGridPanel: () => void;
}

export function Toolbar({ lang, workspace, intake, placement, gridPanelOpen, onToggleGridPanel }: ToolbarProps) {
  const { state, setState, rois } = workspace;
  const toggleMode = (mode: WorkspaceMode) =>
    setState((current) => ({ ...current, mode: current.mode === mode ? "select" : mode }));
  const cropping = state.mode === "crop";
  const polarityName = text("tool", lang, POLARITY_NAME[state.polarity]);
  const otherPolarity = OTHER_POLARITY[state.polarity];
  return (
    <div className="toolbar">
      <ToolButton
        className={`tool-btn--primary${state.detecting ? " is-detecting" : ""}`}
        disabled={state.detecting}
        onClick={() => void placement.autoDetect()}
      >
        {text("tool", lang, state.detecting ? "detecting" : "autoDetect")}
      </ToolButton>
      <span className="toolbar__assist">{text("tool", lang, "autoDetectAssist")}</span>
      <span className="toolbar__option">
        <label className="toolbar__check">
          <input
            type="checkbox"
            checked={state.enhanceFaint}
            onChange={(event) => {
              const enhanceFaint = event.currentTarget.checked;
              setState((current) => ({ ...current, enhanceFaint }));
            }}
          />
          {text("tool", lang, "enhanceFaint")}
        </label>
        <HintBadge lang={lang} label={text("tool", lang, "enhanceFaint")} hint={text("tool", lang, "enhanceFaintHint")} />
      </span>
      <ToolButton marked={state.mode === "add"} onClick={() => toggleMode("add")}>
        {text("tool", lang, "addRoi")}
      </ToolButton>
      <ToolButton marked={state.mode === "delete"} onClick={() => toggleMode("delete")}>
        {text("tool", lang, "deleteRoi")}
      </ToolButton>
      <ToolButton disabled={!rois.canUndo} onClick={rois.undo}>
        {text("tool", lang, "undo")}
      </ToolButton>
      <ToolButton disabled={!rois.canRedo} onClick={rois.redo}>
        {text("tool", lang, "redo")}
      </ToolButton>
      <ToolButton onClick={placement.clearRois}>{text("tool", lang, "reset")}</ToolButton>
      <span className="toolbar__option">
        <ToolButton
          title={`${text("tool", lang, "polaritySwitchTo")} ${text("tool", lang, POLARITY_NAME[otherPolarity])}`}
          onClick={() => setState((current) => ({ ...current, polarity: OTHER_POLARITY[current.polarity] }))}
        >
          {`⇄ ${text("tool", lang, "polarityCurrent")}: ${polarityName}`}
        </ToolButton>
        <HintBadge lang={lang} label={polarityName} hint={text("tool", lang, "polarityHint")} />
      </span>
      <ToolButton marked={gridPanelOpen} onClick={onToggleGridPanel}>
        {`📐 ${text("tool", lang, "grid")}`}
      </ToolButton>
      <ToolButton marked={cropping} onClick={cropping ? intake.cancelCrop : intake.startCrop}>
        {`✂️ ${text("tool", lang, "crop")}`}
      </ToolButton>
      {state.preCropImage !== null && !cropping && (
        <ToolButton onClick={() => void intake.resetCrop()}>{`↺ ${text("tool", lang, "cropReset")}`}</ToolButton>
      )}
      <ToolButton disabled title={text("tool", lang, "batchTooltip")}>
        {text("tool", lang, "batch")}
      </ToolButton>
    </div>
  );
}
