// The toolbar's ROI tools, history buttons and crop buttons.
import type { ReactNode } from "react";
import { text } from "../../text/catalogue";
import type { Language } from "../../text/language";
import type { ImageIntake } from "../intake/useImageIntake";
import type { WorkspaceModel } from "../useWorkspace";
import type { WorkspaceMode } from "../workspaceState";

function ToolButton({ marked = false, disabled = false, onClick, children }: { marked?: boolean; disabled?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className={`tool-btn${marked ? " is-active" : ""}`} aria-pressed={marked} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

export function Toolbar({ lang, workspace, intake }: { lang: Language; workspace: WorkspaceModel; intake: ImageIntake }) {
  const { state, setState, rois } = workspace;
  const toggleMode = (mode: WorkspaceMode) =>
    setState((current) => ({ ...current, mode: current.mode === mode ? "select" : mode }));
  const cropping = state.mode === "crop";
  return (
    <div className="toolbar">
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
      <ToolButton onClick={() => rois.reset([])}>{text("tool", lang, "reset")}</ToolButton>
      <ToolButton marked={cropping} onClick={cropping ? intake.cancelCrop : intake.startCrop}>
        {`✂️ ${text("tool", lang, "crop")}`}
      </ToolButton>
      {state.preCropImage !== null && !cropping && (
        <ToolButton onClick={() => void intake.resetCrop()}>{`↺ ${text("tool", lang, "cropReset")}`}</ToolButton>
      )}
    </div>
  );
}
