// The view controls: rotation, then zoom, contrast and brightness (display only) with Reset View.
import { text } from "../../text/catalogue";
import type { ToolTextKey } from "../../text/toolTexts";
import type { Language } from "../../text/language";
import { resetView, setViewValue, type ViewValue } from "../actions/settingsActions";
import type { ImageIntake } from "../intake/useImageIntake";
import type { Dispatch } from "../workspaceStore";
import type { WorkspaceState } from "../workspaceState";
import { HintBadge } from "../../ui/HintBadge";
import { RotationRow } from "./RotationRow";

const VIEW_SLIDERS: { value: ViewValue; label: ToolTextKey; hint: ToolTextKey; min: number; max: number }[] = [
  { value: "viewZoom", label: "zoom", hint: "zoomHint", min: 0.25, max: 4 },
  { value: "viewContrast", label: "contrast", hint: "contrastHint", min: 0.5, max: 2.5 },
  { value: "viewBrightness", label: "brightness", hint: "brightnessHint", min: 0.5, max: 2 },
];

interface ViewControlsProps {
  lang: Language;
  state: WorkspaceState;
  dispatch: Dispatch;
  intake: ImageIntake;
}

export function ViewControls({ lang, state, dispatch, intake }: ViewControlsProps) {
  const untouched = state.viewZoom === 1 && state.viewContrast === 1 && state.viewBrightness === 1;
  return (
    <div className="view-controls">
      <RotationRow lang={lang} state={state} intake={intake} dispatch={dispatch} />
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
              onChange={(event) => dispatch(setViewValue, value, Number(event.currentTarget.value))}
            />
          </div>
        ))}
        <button
          type="button"
          className="tool-btn"
          disabled={untouched}
          onClick={() => dispatch(resetView)}
        >
          {text("tool", lang, "viewReset")}
        </button>
      </div>
      <p className="view-note">{text("tool", lang, "viewNote")}</p>
    </div>
  );
}
