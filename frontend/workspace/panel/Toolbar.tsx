// The toolbar: auto-detection with faint-dot enhancement, the ROI tools, the history buttons,
// Reset, the polarity switch, the grid panel, crop and batch mode.
import { text } from "../../text/catalogue";
import type { Language } from "../../text/language";
import type { ImageIntake } from "../intake/useImageIntake";
import type { Placement } from "../placement/usePlacement";
import type { PanelModel } from "../useWorkspace";
import { clearRois } from "../actions/roiActions";
import { startCrop, endCrop } from "../actions/intakeActions";
import { setEnhanceFaint, toggleMode, togglePolarity } from "../actions/settingsActions";
import { POLARITY_WEAK_EVIDENCE } from "../../text/placeTexts";
import { HintBadge } from "../../ui/HintBadge";
import { ToolButton } from "./ToolButton";

const POLARITY_NAME = { "dark-on-light": "polarityDark", "light-on-dark": "polarityLight" } as const;
const POLARITY_NAME_AFTER_SWITCH = { "dark-on-light": "polarityLight", "light-on-dark": "polarityDark" } as const;

interface ToolbarProps {
  lang: Language;
  workspace: PanelModel;
  intake: ImageIntake;
  placement: Placement;
  gridPanelOpen: boolean;
  onToggleGridPanel: () => void;
  onOpenBatch: () => void;
}

export function Toolbar({ lang, workspace, intake, placement, gridPanelOpen, onToggleGridPanel, onOpenBatch }: ToolbarProps) {
  const { state, dispatch } = workspace;
  const cropping = state.mode === "crop";
  const polarityName = text("tool", lang, POLARITY_NAME[state.polarity]);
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
            onChange={(event) => dispatch(setEnhanceFaint, event.currentTarget.checked)}
          />
          {text("tool", lang, "enhanceFaint")}
        </label>
        <HintBadge lang={lang} label={text("tool", lang, "enhanceFaint")} hint={text("tool", lang, "enhanceFaintHint")} />
      </span>
      <ToolButton marked={state.mode === "add"} onClick={() => dispatch(toggleMode, "add")}>
        {text("tool", lang, "addRoi")}
      </ToolButton>
      <ToolButton marked={state.mode === "delete"} onClick={() => dispatch(toggleMode, "delete")}>
        {text("tool", lang, "deleteRoi")}
      </ToolButton>
      <ToolButton disabled={!workspace.canUndo} onClick={workspace.undo}>
        {text("tool", lang, "undo")}
      </ToolButton>
      <ToolButton disabled={!workspace.canRedo} onClick={workspace.redo}>
        {text("tool", lang, "redo")}
      </ToolButton>
      <ToolButton onClick={() => dispatch(clearRois)}>{text("tool", lang, "reset")}</ToolButton>
      <span className="toolbar__option">
        <ToolButton
          title={`${text("tool", lang, "polaritySwitchTo")} ${text("tool", lang, POLARITY_NAME_AFTER_SWITCH[state.polarity])}`}
          onClick={() => dispatch(togglePolarity)}
        >
          {`⇄ ${text("tool", lang, "polarityCurrent")}: ${polarityName}`}
        </ToolButton>
        <HintBadge lang={lang} label={polarityName} hint={text("tool", lang, "polarityHint")} />
        <span className="toolbar__note" role="status">
          {state.polarityWeak ? POLARITY_WEAK_EVIDENCE[lang] : ""}
        </span>
      </span>
      <ToolButton marked={gridPanelOpen} onClick={onToggleGridPanel}>
        {`📐 ${text("tool", lang, "grid")}`}
      </ToolButton>
      <ToolButton marked={cropping} onClick={() => dispatch(cropping ? endCrop : startCrop)}>
        {`✂️ ${text("tool", lang, "crop")}`}
      </ToolButton>
      {state.preCropImage !== null && !cropping && (
        <ToolButton onClick={() => void intake.resetCrop()}>{`↺ ${text("tool", lang, "cropReset")}`}</ToolButton>
      )}
      <ToolButton onClick={onOpenBatch}>{text("tool", lang, "batch")}</ToolButton>
    </div>
  );
}
