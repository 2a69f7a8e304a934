// The view controls: rotation, then zoom, contrast and brightness (display only) with Reset View.
import type { Dispatch, SetStateAction } from "react";
import { text } from "../../text/catalogue";
import type { ToolTextKey } from "../../text/toolTexts";
import type { Language } from "../../text/language";
import type { ImageIntake } from "../intake/useImageIntake";
import type { WorkspaceState } from "../workspaceState";
import { HintBadge } from "./HintBadge";
import { RotationRow } from "./RotationRow";

type ViewValue = "viewZoom" | "viewContrast" | "viewBrightness";

const VIEW_SLIDERS: { value: ViewValue; label: ToolTextKey; hint: ToolTextKey; min: number; max: number }[] = [
  { value: "viewZoom", label: "zoom", hint: "zoomHint", min: 0.25, max: 4 },
  { value: "viewContrast", label: "contrast", hint: "contrastHint", min: 0.5, max: 2.5 },
  { value: "viewBrightness", label: "brightness", hint: "brightnessHint", min: 0.5, max: 2 },
];

interface ViewControlsProps {
  lang: Language;
  state: WorkspaceState;
  setState: Dispatch<SetStateAction<WorkspaceState>>;
  intake: ImageIntake;
}

export function ViewControls({ lang, state, setState, intake }: ViewControlsProps) {
  const untouched = state.viewZoom === 1 && state.viewContrast === 1 && state.viewBrightness === 1;
  return (
    <div className="view-controls">
      <RotationRow lang={lang} state={state} intake={intake} />
      <div className="view-row">
        {VIEW_SLIDERS.map(({ value, label, hint, min, max }) => (
          <div key={value} className="view-slider">
            <span className="view-row__label">{text("tool", lang, label)}</span>
            <HintBadge lang={lang} label={text("tool", lang, label)} hint={text("tool", lang, hint)} />
            <span className="view-row__value">{`${Math.round(state[value] * 100)}%`}</span>
            <input
              type="range"
              min={min}
              max={max}
              step={0.05}
              value={state[value]}
              aria-label={text("tool", lang, label)}
              onChange={(event) => {
                const next = Number(event.currentTarget.value);
                setState((current) => ({ ...current, [value]: next }));
              }}
            />
          </div>
        ))}
        <button
          type="button"
          className="tool-btn"
          disabled={untouched}
          onClick={() => setState((current) => ({ ...current, viewZoom: 1, viewContrast: 1, viewBrightness: 1 }))}
        >
          {text("tool", lang, "viewReset")}
        </button>
      </div>
      <p className="view-note">{text("tool", lang, "viewNote")}</p>
    </div>
  );
}
